// The Win32 layer when memory runs out, linked in here with allocations that
// fail on request: every allocation an open makes, the device name's and the
// address text's included, fails in turn, and each time the open answers 48,
// writes -1 and leaves its slot empty.
#include <gtest/gtest.h>

#include <ostream>
#include <thread>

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
    // A thread's first failure allocates its error detail record; that is
    // no allocation of the open, so a failing open makes it first.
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

// What a thread without any memory saw; plain values, since a text of the
// test's own would need memory too.
struct Seen {
    int version = 0;
    int badHandle = -1;
    int osError = -1;
    char detail[256] = "unwritten";
    int open = -1;
    int openHandle = 0;
    int trace = -1;
    int afterSuccess = -1;
    char detailAfterSuccess[256] = "unwritten";
    int refusedOnSuccess = -1;
};

TEST(NoMemoryThread, ANewThreadWithoutMemoryGetsEveryOrdinaryResult)
{
    Seen seen;
    std::thread caller([&seen] {
        FailEveryAllocation(true);
        seen.version = GetLibraryVersion();
        seen.trace = SetTraceFunction(nullptr, nullptr);
        seen.refusedOnSuccess = AllocationsRefused();
        unsigned char address = 0x00;
        unsigned char flags = 0;
        seen.badHandle = SetRelay(&address, 1, &flags, 0);
        seen.osError = GetLastErrorDetail(seen.detail, sizeof seen.detail);
        seen.open = OpenNetPort(1, "127.0.0.1", &address, &seen.openHandle);
        GetLibraryVersion();
        seen.afterSuccess =
            GetLastErrorDetail(seen.detailAfterSuccess, sizeof seen.detailAfterSuccess);
        FailEveryAllocation(false);
    });
    caller.join();

    EXPECT_EQ(seen.version, TALVEX_VERSION_NUMBER);
    EXPECT_EQ(seen.trace, RESULT_OK);
    EXPECT_EQ(seen.refusedOnSuccess, 0) << "a call that succeeded asked for memory";
    EXPECT_EQ(seen.badHandle, ERR_INVALID_HANDLE);
    EXPECT_STREQ(seen.detail, "the call failed; no memory was left to say why");
    EXPECT_EQ(seen.osError, 0);
    EXPECT_EQ(seen.open, ERR_COMM);
    EXPECT_EQ(seen.openHandle, -1);
    EXPECT_EQ(seen.afterSuccess, 0);
    EXPECT_STREQ(seen.detailAfterSuccess, "");
}

}  // namespace
}  // namespace talvex::test
