// The hooks replace the C library's allocator entry points in this binary
// and hand every call on to glibc's own implementation, so the heap stays the
// one every shared library uses; only the count is added. The count is
// per thread, so the peer thread's work never shows up in the figures.
#include "allocation_counter.h"

#include <cstddef>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
}

namespace {

constinit thread_local std::uint64_t allocations = 0;

}  // namespace

extern "C" {

void* malloc(std::size_t size) noexcept
{
    ++allocations;
    return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size) noexcept
{
    ++allocations;
    return __libc_calloc(count, size);
}

void* realloc(void* block, std::size_t size) noexcept
{
    ++allocations;
    return __libc_realloc(block, size);
}

}  // extern "C"

namespace talvex::bench {

std::uint64_t AllocationsOnThisThread()
{
    return allocations;
}

void ReportAllocations(benchmark::State& state, std::uint64_t start)
{
    state.counters["allocs"] = benchmark::Counter(
        static_cast<double>(AllocationsOnThisThread() - start), benchmark::Counter::kAvgIterations);
}

}  // namespace talvex::bench
