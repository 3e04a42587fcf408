#include "diagnostics/trace.h"

#include <cstring>

#include "diagnostics/error_detail.h"

namespace talvex::diagnostics {

TraceSink traceSink = {nullptr, nullptr};

void TraceNote(int portHandle, const char* text)
{
    Trace(portHandle, TALVEX_TRACE_NOTE, reinterpret_cast<const std::uint8_t*>(text),
          std::strlen(text));
}

}  // namespace talvex::diagnostics

int SetTraceFunction(TalvexTraceFunction* Function, void* Context)
{
    talvex::diagnostics::ClearErrorDetail();
    talvex::diagnostics::traceSink = {Function, Function == nullptr ? nullptr : Context};
    return 0;
}
