// Allocations that fail on request, in a program linked with the
// talvex_failing_allocation library.
#pragma once

namespace talvex::test {

// The `nth` malloc or calloc from now (1 is the next one) returns NULL; every
// other allocation goes through.
void FailAllocation(int nth);

// Whether the failure asked for has happened; stops it from happening later.
bool AllocationFailed();

}  // namespace talvex::test
