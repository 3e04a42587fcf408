#include "diagnostics/trace.h"

#include <cstring>

#include "diagnostics/call_start.h"
#include "platform/platform.h"

namespace talvex::diagnostics {
namespace {

struct TraceSink {
    TalvexTraceFunction* function;
    void* context;
};

// SetTraceFunction writes the sink of the next generation, whose parity no
// running call reads, then moves the generation on and waits until every call
// that took the sink of the old one has left it. So a trace function always
// gets its own context, and once SetTraceFunction returns the old function
// is never called again.
std::atomic<unsigned> generation{0};
TraceSink sinks[2] = {};
std::atomic<int> callsInSink[2] = {};
std::atomic_flag settingSink = ATOMIC_FLAG_INIT;

void* const kInside = &generation;

}  // namespace

std::atomic<TalvexTraceFunction*> traceFunctionSet{nullptr};

void CallTraceFunction(int linkHandle, int event, const std::uint8_t* bytes, std::size_t length)
{
    unsigned taken = generation.load();
    for (;;) {
        callsInSink[taken & 1U].fetch_add(1);
        const unsigned now = generation.load();
        if (now == taken) {
            break;
        }
        callsInSink[taken & 1U].fetch_sub(1);
        taken = now;
    }
    const TraceSink sink = sinks[taken & 1U];
    if (sink.function != nullptr) {
        platform::SetThreadValue(platform::ThreadValue::kInTrace, kInside);
        sink.function(sink.context, linkHandle, event, bytes, static_cast<int>(length));
        platform::SetThreadValue(platform::ThreadValue::kInTrace, nullptr);
    }
    callsInSink[taken & 1U].fetch_sub(1);
}

void TraceNote(int linkHandle, const char* text)
{
    Trace(linkHandle, TALVEX_TRACE_NOTE, reinterpret_cast<const std::uint8_t*>(text),
          std::strlen(text));
}

bool InsideTraceFunction()
{
    return platform::GetThreadValue(platform::ThreadValue::kInTrace) != nullptr;
}

}  // namespace talvex::diagnostics

using namespace talvex;

int SetTraceFunction(TalvexTraceFunction* Function, void* Context)
{
    if (!diagnostics::StartCall()) {
        return ERR_INVALID_ARGUMENT;
    }
    using diagnostics::callsInSink;
    using diagnostics::generation;
    while (diagnostics::settingSink.test_and_set(std::memory_order_acquire)) {
        platform::YieldTimeSlice();
    }
    const unsigned old = generation.load();
    diagnostics::sinks[(old + 1) & 1U] = {Function, Function == nullptr ? nullptr : Context};
    diagnostics::traceFunctionSet.store(Function, std::memory_order_relaxed);
    generation.store(old + 1);
    while (callsInSink[old & 1U].load() != 0) {
        platform::YieldTimeSlice();
    }
    diagnostics::settingSink.clear(std::memory_order_release);
    return RESULT_OK;
}
