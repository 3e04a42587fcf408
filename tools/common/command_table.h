// The command bytes a controller knows and the data length each one takes.
#pragma once

#include <cstdint>
#include <span>

namespace talvex::tools {

struct CommandShape {
    std::uint8_t command;
    const char* name;
    // The data length that the command takes, judged from the data itself
    // for the commands whose length varies.
    std::size_t (*expectedLength)(std::span<const std::uint8_t> data);
};

// The shape of `command`, or nullptr for a byte the controller does not know.
const CommandShape* FindCommand(std::uint8_t command);

}  // namespace talvex::tools
