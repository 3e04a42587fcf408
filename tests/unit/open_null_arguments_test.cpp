// The open calls given a NULL pointer: 255, nothing opened, nothing closed,
// and -1 in the handle out-parameter whenever there is one.
#include <gtest/gtest.h>

#include <ostream>

#include "fake_test.h"
#include "null_in_turn.h"

namespace talvex::test {
namespace {

// Calls the open functions with one pointer argument NULL, a different one each round, and checks
// that no platform call is made and no link changes. OpenArgs holds the out-parameters; a first
// call with nothing set to NULL leaves the number of pointer arguments in its pointers member,
// which sets how many rounds follow. Its starting values are markers that show whether an
// out-parameter was written.
struct OpenArgs : NullInTurn {
    unsigned char address = 0x5A;
    int port = 7;
    int handle = 7;
};

struct OpenCall {
    const char* name;
    int (*call)(OpenArgs& a);
    friend void PrintTo(const OpenCall& row, std::ostream* out) { *out << row.name; }
};

const OpenCall kOpens[] = {
    {"OpenComPort", [](OpenArgs& a) { return OpenComPort(1, a.P(&a.address), a.P(&a.handle)); }},
    {"AutoOpenComPort",
     [](OpenArgs& a) { return AutoOpenComPort(a.P(&a.port), a.P(&a.address), 0, a.P(&a.handle)); }},
    {"OpenComPortByName",
     [](OpenArgs& a) { return OpenComPortByName("COM1", a.P(&a.address), a.P(&a.handle)); }},
    {"OpenNetPort",
     [](OpenArgs& a) {
         return OpenNetPort(kPeerPort, kPeerAddress, a.P(&a.address), a.P(&a.handle));
     }},
    {"OpenNetEndpoint",
     [](OpenArgs& a) {
         return OpenNetEndpoint(kPeerPort, kPeerAddress, a.P(&a.address), a.P(&a.handle));
     }},
};

class OpenNullArgumentTest : public FakeTest, public ::testing::WithParamInterface<OpenCall> {};

TEST_P(OpenNullArgumentTest, NullPointerAnswers255AndOpensNothing)
{
    // The link an OpenNetPort would replace, and controllers that every open
    // would reach.
    const int earlier = OpenNet();
    fake::ComPort(1).Answer({fake::Data(IdentityReply())});
    fake::NamedDevice("COM1").Answer({fake::Data(IdentityReply())});
    fake::NetPeer(kPeerAddress, kPeerPort).Answer({fake::Data(IdentityReply())});
    OpenArgs counted;
    GetParam().call(counted);
    // The counting call may have opened a serial link or replaced the earlier network link, so
    // both kinds are closed before the rounds begin.
    ASSERT_EQ(CloseComPort(), RESULT_OK);
    ASSERT_EQ(CloseNetPort(earlier), RESULT_OK);

    for (int nullAt = 0; nullAt < counted.pointers; ++nullAt) {
        SCOPED_TRACE(::testing::Message() << "pointer argument " << nullAt << " NULL");
        // Opened afresh each round; this also clears the log, so an empty log below speaks for the
        // tested call alone.
        const int link = OpenNet();
        OpenArgs args;
        args.nullAt = nullAt;
        EXPECT_EQ(GetParam().call(args), ERR_INVALID_ARGUMENT);
        EXPECT_TRUE(fake::Log().empty()) << "no platform call at all";
        // If the handle pointer is the NULL one, the variable cannot be reached and keeps 7; in
        // the other rounds it must read -1.
        EXPECT_EQ(args.handle, args.nulled == &args.handle ? 7 : -1);
        EXPECT_EQ(args.address, 0x5A);
        EXPECT_EQ(args.port, 7);
        unsigned char address = 0x00;
        EXPECT_EQ(Acknowledge(&address, link), RESULT_OK) << "the earlier link stays";
        // The lowest empty slot is filled first, so a link opened by mistake would sit right after
        // this one.
        EXPECT_EQ(Acknowledge(&address, link + 1), ERR_INVALID_HANDLE) << "no new link";
        ASSERT_EQ(CloseNetPort(link), RESULT_OK);
    }
}

INSTANTIATE_TEST_SUITE_P(Opens,
                         OpenNullArgumentTest,
                         ::testing::ValuesIn(kOpens),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace talvex::test
