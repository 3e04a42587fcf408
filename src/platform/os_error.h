// How the platform implementations leave the system's error number for
// LastOsError: at the place where a call fails, before anything else runs.
#pragma once

namespace talvex::platform {

// Sets what LastOsError returns on this thread.
void SetLastOsError(int osError);

}  // namespace talvex::platform
