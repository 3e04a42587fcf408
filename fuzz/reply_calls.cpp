/*
 * Filters the shared export table down to the rows that have a request, and sorts result codes
 * into documented and not.
 */
#include "reply_calls.h"

#include "Talvex.h"

namespace talvex::fuzz {

const std::vector<const test::ExportCall*>& ReplyCalls()
{
    // Built once, on first use. The pointers refer to the table's own rows, so that table must
    // stay in place.
    static const std::vector<const test::ExportCall*> calls = [] {
        std::vector<const test::ExportCall*> withRequest;
        for (const test::ExportCall& call : test::ExportCalls()) {
            if (!call.request.empty()) {
                withRequest.push_back(&call);
            }
        }
        return withRequest;
    }();
    return calls;
}

bool DocumentedResult(int result)
{
    return (result >= RESULT_OK && result <= 15) || result == ERR_COMM || result == ERR_CRC ||
           result == ERR_INVALID_HANDLE || result == ERR_NO_DATA || result == ERR_INVALID_ARGUMENT;
}

}  // namespace talvex::fuzz
