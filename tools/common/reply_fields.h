// The data layouts of the replies, by the command that asked for them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/frame_description.h"

namespace talvex::tools {

// Adds the fields of `data`, the data of a reply to `command` sent with
// `requestData`, to `description`; leaves a note where the data is shorter
// or longer than the layout. Nothing for a command whose reply carries no
// data and got none.
void AddReplyFields(std::uint8_t command,
                    std::span<const std::uint8_t> requestData,
                    std::span<const std::uint8_t> data,
                    FrameDescription& description);

// Adds a field of bytes.
void AddBytesField(FrameDescription& description,
                   std::string name,
                   std::span<const std::uint8_t> bytes);

}  // namespace talvex::tools
