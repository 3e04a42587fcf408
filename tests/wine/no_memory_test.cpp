// The Win32 layer when memory runs out, linked in here with allocations that
// fail on request: every allocation an open makes, the device name's and the
// address text's included, fails in turn, and each time the open answers 48,
// writes -1 and leaves its slot empty.
#include <gtest/gtest.h>

#include <ostream>

#include "Talvex.h"
#include "failing_allocation.h"

namespace talvex::test {
namespace {

struct OpenCall {
    const char* name;
    int (*open)(unsigned char* address, int* handle);
    // At least this many allocations: the link, and the texts of the name.
    int allocations;
    friend void PrintTo(const OpenCall& row, std::ostream* out) { *out << row.name; }
};

// Nothing answers at any of these, so an open that gets all its memory
// still fails, at the device or at the connect.
const OpenCall kOpens[] = {
    {"OpenComPort", [](unsigned char* a, int* h) { return OpenComPort(200, a, h); }, 1},
    {"OpenComPortByName",
     [](unsigned char* a, int* h) { return OpenComPortByName("COM200", a, h); }, 3},
    {"OpenNetPort", [](unsigned char* a, int* h) { return OpenNetPort(1, "127.0.0.1", a, h); }, 2},
};

class NoMemory : public ::testing::TestWithParam<OpenCall> {
protected:
    // The first use of each per-thread record (the error detail, the last
    // system error) allocates it on this thread; those are not allocations
    // of the open, so a failing open uses both once first.
    void SetUp() override
    {
        unsigned char address = 0x00;
        int handle = 0;
        OpenComPort(200, &address, &handle);
    }
};

TEST_P(NoMemory, EveryAllocationOfAnOpenMayFail)
{
    int failures = 0;
    for (int nth = 1;; ++nth) {
        SCOPED_TRACE(::testing::Message() << "allocation " << nth << " fails");
        unsigned char address = 0x5A;
        int handle = 7;
        FailAllocation(nth);
        const int result = GetParam().open(&address, &handle);
        const bool failed = AllocationFailed();
        EXPECT_EQ(result, ERR_COMM);
        EXPECT_EQ(handle, -1);
        EXPECT_EQ(address, 0x5A);
        unsigned char flags = 0;
        EXPECT_EQ(ClearControllerBuffer(&address, &flags, 1), ERR_INVALID_HANDLE)
            << "the slot is empty";
        if (!failed) {
            break;
        }
        ++failures;
    }
    EXPECT_GE(failures, GetParam().allocations);
}

INSTANTIATE_TEST_SUITE_P(Opens, NoMemory, ::testing::ValuesIn(kOpens), [](const auto& info) {
    return info.param.name;
});

}  // namespace
}  // namespace talvex::test
