// Allocations that fail on request, in a program linked with the
// talvex_failing_allocation library.
#pragma once

namespace talvex::test {

// The `nth` malloc or calloc from now (1 is the next one) returns NULL; every
// other allocation goes through.
void FailAllocation(int nth);

// Whether the failure asked for has happened; stops it from happening later.
bool AllocationFailed();

// While on, every malloc and calloc returns NULL, on every thread; the count
// of those refused since the last call that turned it on.
void FailEveryAllocation(bool on);
int AllocationsRefused();

}  // namespace talvex::test
