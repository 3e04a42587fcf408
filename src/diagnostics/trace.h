// The host's trace function, if any, and the one call that feeds it. With no
// function set a trace point costs one load and a branch.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Talvex.h"

namespace talvex::diagnostics {

struct TraceSink {
    TalvexTraceFunction* function;
    void* context;
};

extern TraceSink traceSink;

// Passes `length` bytes that moved on the link in slot `portHandle` to the
// trace function; `event` is one of the TALVEX_TRACE_* values.
inline void Trace(int portHandle, int event, const std::uint8_t* bytes, std::size_t length)
{
    if (traceSink.function != nullptr) {
        traceSink.function(traceSink.context, portHandle, event, bytes, static_cast<int>(length));
    }
}

// Passes a line of text as a TALVEX_TRACE_NOTE.
void TraceNote(int portHandle, const char* text);

}  // namespace talvex::diagnostics
