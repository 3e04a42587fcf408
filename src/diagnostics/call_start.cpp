/*
 * Checks for a call from inside the trace function before it clears the thread's failure detail.
 */
#include "diagnostics/call_start.h"

#include "diagnostics/error_detail.h"
#include "diagnostics/trace.h"

namespace talvex::diagnostics {

bool StartCall()
{
    if (InsideTraceFunction()) {
        return false;
    }
    ClearErrorDetail();
    return true;
}

}  // namespace talvex::diagnostics
