// The open calls when memory runs out: each allocation an open makes fails in
// turn, and each time the open answers 48, writes -1 and leaves nothing
// behind.
#include <gtest/gtest.h>

#include <ostream>

#include "failing_allocation.h"
#include "fake_test.h"

namespace talvex::test {
namespace {

// Runs three open calls against a fake while the nth allocation fails, with n rising by one each
// round until an open gets through untouched. Rows hold the calls behind one common signature, so
// one test body serves them. The failure is armed after the answers are scripted and directly
// before the call, which keeps the scripting itself out of its reach.
struct OpenCall {
    const char* name;
    int (*open)(unsigned char* address, int* handle);
    friend void PrintTo(const OpenCall& row, std::ostream* out) { *out << row.name; }
};

const OpenCall kOpens[] = {
    {"OpenComPort", [](unsigned char* a, int* h) { return OpenComPort(1, a, h); }},
    {"OpenComPortByName", [](unsigned char* a, int* h) { return OpenComPortByName("COM1", a, h); }},
    {"OpenNetPort",
     [](unsigned char* a, int* h) { return OpenNetPort(kPeerPort, kPeerAddress, a, h); }},
};

class NoMemoryTest : public FakeTest, public ::testing::WithParamInterface<OpenCall> {};

TEST_P(NoMemoryTest, EveryAllocationOfAnOpenMayFail)
{
    int failures = 0;
    // Has no upper bound: if an open allocates three times, rounds 1 to 3 fail and round 4 leaves
    // through the break.
    for (int nth = 1;; ++nth) {
        SCOPED_TRACE(::testing::Message() << "allocation " << nth << " fails");
        fake::ComPort(1).Answer({fake::Data(IdentityReply())});
        fake::NamedDevice("COM1").Answer({fake::Data(IdentityReply())});
        fake::NetPeer(kPeerAddress, kPeerPort).Answer({fake::Data(IdentityReply())});
        unsigned char address = 0x5A;
        int handle = 7;
        FailAllocation(nth);
        const int result = GetParam().open(&address, &handle);
        if (!AllocationFailed()) {
            EXPECT_EQ(result, RESULT_OK) << "with memory enough";
            // Slot 1 can be handed out now only if no failed round kept it.
            EXPECT_EQ(handle, 1) << "every failed open left its slot empty";
            break;
        }
        ++failures;
        EXPECT_EQ(result, ERR_COMM);
        EXPECT_EQ(handle, -1);
        EXPECT_EQ(address, 0x5A);
        EXPECT_EQ(fake::OpenSerialHandles(), 0);
        EXPECT_EQ(fake::OpenSockets(), 0);
        EXPECT_EQ(fake::SocketLibraryUsers(), 0);
    }
    // Without this, a failure that never struck would let the test pass in its first round.
    EXPECT_GE(failures, 1) << "the link itself is allocated";
}

INSTANTIATE_TEST_SUITE_P(Opens, NoMemoryTest, ::testing::ValuesIn(kOpens), [](const auto& info) {
    return info.param.name;
});

}  // namespace
}  // namespace talvex::test
