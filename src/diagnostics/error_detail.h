// Why the running export failed, kept per thread for GetLastErrorDetail. The
// library starts no thread and takes no lock, so a thread-local record is all
// it takes; the sentence is formatted only when a failure is recorded.
#pragma once

namespace talvex::diagnostics {

// Forgets the last failure; every export calls it as it starts.
void ClearErrorDetail();

// Records why the running export fails, replacing any earlier record.
// `step`, never empty, says in lower case what was being done ("reading the
// reply"); `limitMs` is the time limit that ran out (0 when none did);
// `osError` the system's error number behind it (0 when there is none).
void RecordFailure(const char* step, int limitMs, int osError);

}  // namespace talvex::diagnostics
