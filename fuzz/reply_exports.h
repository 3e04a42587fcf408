// Every export that sends a command and reads its reply, called with fixed
// inputs and out-parameters of exactly their documented sizes.
#pragma once

#include <cstdint>
#include <span>

#include "heap_outs.h"

namespace talvex::fuzz {

struct ReplyExport {
    const char* name;
    std::uint8_t command;  // the command byte of its request
    int (*call)(HeapOuts& outs, int handle);
};

std::span<const ReplyExport> ReplyExports();

// True for the result codes the header documents.
bool DocumentedResult(int result);

}  // namespace talvex::fuzz
