// Why the running export failed, kept per thread for GetLastErrorDetail. The
// library starts no thread and takes no lock, so a thread-local record is all
// it takes; a sentence is formatted only when a failure is recorded.
#pragma once

namespace talvex::diagnostics {

// Forgets the last failure: one thread-local store, made as every export starts.
void ClearErrorDetail();

// Records the sentence that `format` makes, with `osError` (0 when none) as
// the system's error number behind it, and passes the sentence to the trace
// function as a note on `slot`. The first failure of a call decides: a
// failure already recorded since ClearErrorDetail stays as it is.
void RecordFailure(int slot, int osError, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

}  // namespace talvex::diagnostics
