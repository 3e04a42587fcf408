// The first step of every export but the boilerplate, GetResultText and
// GetLastErrorDetail, before anything else is read or written.
#pragma once

namespace talvex::diagnostics {

// False when this thread runs inside the host's trace function: the export
// then returns ERR_INVALID_ARGUMENT at once, sending, writing and recording
// nothing, so the call that is tracing keeps its frame, result and detail.
// Otherwise forgets the thread's last failure and returns true.
bool StartCall();

}  // namespace talvex::diagnostics
