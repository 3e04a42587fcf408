// The calls of the shared export table that send a command and read its
// reply, each with out-parameters of exactly their documented sizes.
#pragma once

#include <vector>

#include "export_cases.h"

namespace talvex::fuzz {

// The rows of test::ExportCalls() with a request, in the table's order.
const std::vector<const test::ExportCall*>& ReplyCalls();

// The command byte of a row's request.
inline std::uint8_t CommandOf(const test::ExportCall& call)
{
    return call.request[2];
}

// True for the result codes the header documents.
bool DocumentedResult(int result);

}  // namespace talvex::fuzz
