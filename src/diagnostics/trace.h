// The host's trace function, if any, and the one call that feeds it. With no
// function set a trace point costs one load and a branch.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Talvex.h"

namespace talvex::diagnostics {

// The function set last, NULL for none: only the fast test of a trace point
// reads it; the call itself takes the function and its context together.
extern std::atomic<TalvexTraceFunction*> traceFunctionSet;

// Calls the trace function set, with its own context, on this thread.
void CallTraceFunction(int linkHandle, int event, const std::uint8_t* bytes, std::size_t length);

// Passes `length` bytes that moved on the link in slot `linkHandle` to the
// trace function; `event` is one of the TALVEX_TRACE_* values.
inline void Trace(int linkHandle, int event, const std::uint8_t* bytes, std::size_t length)
{
    if (traceFunctionSet.load(std::memory_order_relaxed) != nullptr) {
        CallTraceFunction(linkHandle, event, bytes, length);
    }
}

// Passes a line of text as a TALVEX_TRACE_NOTE.
void TraceNote(int linkHandle, const char* text);

// True while this thread runs the host's trace function: the library's calls
// are then refused.
bool InsideTraceFunction();

}  // namespace talvex::diagnostics
