#include "failing_allocation.h"

#include <atomic>
#include <cstddef>

// The linker's names for the C library's own functions and for their
// wrappers (--wrap=malloc, --wrap=calloc).
extern "C" void* __real_malloc(std::size_t size);
extern "C" void* __real_calloc(std::size_t count, std::size_t size);

namespace talvex::test {
namespace {

// Allocations left before the one that fails; 0 when none is to fail. Plain
// globals: a thread-local may itself be allocated by malloc.
int gCountdown = 0;
bool gFailed = false;
std::atomic<bool> gFailEvery{false};
std::atomic<int> gRefused{0};

bool FailThisOne()
{
    if (gFailEvery.load()) {
        gRefused.fetch_add(1);
        return true;
    }
    if (gCountdown == 0 || --gCountdown != 0) {
        return false;
    }
    gFailed = true;
    return true;
}

}  // namespace

void FailAllocation(int nth)
{
    gCountdown = nth;
    gFailed = false;
}

bool AllocationFailed()
{
    gCountdown = 0;
    return gFailed;
}

void FailEveryAllocation(bool on)
{
    if (on) {
        gRefused.store(0);
    }
    gFailEvery.store(on);
}

int AllocationsRefused()
{
    return gRefused.load();
}

}  // namespace talvex::test

extern "C" void* __wrap_malloc(std::size_t size)
{
    return talvex::test::FailThisOne() ? nullptr : __real_malloc(size);
}

extern "C" void* __wrap_calloc(std::size_t count, std::size_t size)
{
    return talvex::test::FailThisOne() ? nullptr : __real_calloc(count, size);
}
