// OpenNetEndpoint: one link per address text and port, beside the links of
// OpenNetPort, which keeps one per address text.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "Talvex.h"
#include "controller.h"
#include "frames.h"
#include "out_params.h"

namespace talvex::test {
namespace {

TEST(NetEndpoint, LinksToOneAddressOnOtherPortsStayOpenTogether)
{
    Controller first(Medium::kTcp, NetOpen::kEndpoint);
    Controller second(Medium::kTcp, NetOpen::kEndpoint);
    Controller third(Medium::kTcp, NetOpen::kEndpoint);
    EXPECT_EQ(first.OpenAnswered(), 1);
    EXPECT_EQ(second.OpenAnswered(), 2);
    EXPECT_EQ(third.OpenAnswered(), 3);
    first.ExpectWorks();
    second.ExpectWorks();
    third.ExpectWorks();
}

// Each row: the call that opened the earlier link, the call that opens the
// next one, whether the next one goes to the earlier link's port, and
// whether the earlier link is replaced.
struct Meeting {
    const char* name;
    NetOpen earlier;
    NetOpen next;
    bool samePort;
    // Follows from the later call alone: an endpoint open replaces on the same port only, a port
    // open on any port of that address text.
    bool replaces;
    // GoogleTest finds this through the argument's type and prints the row's name in failure
    // messages instead of its raw bytes.
    friend void PrintTo(const Meeting& row, std::ostream* out) { *out << row.name; }
};

// The two rows with different calls and other ports show whose rule counts: a port open removes
// the earlier endpoint link, while an endpoint open leaves the earlier port link alone. A port
// open after a port open is covered in net_port_test.cpp.
const Meeting kMeetings[] = {
    {"EndpointThenEndpointSamePort", NetOpen::kEndpoint, NetOpen::kEndpoint, true, true},
    {"EndpointThenEndpointOtherPort", NetOpen::kEndpoint, NetOpen::kEndpoint, false, false},
    {"PortThenEndpointSamePort", NetOpen::kPort, NetOpen::kEndpoint, true, true},
    {"PortThenEndpointOtherPort", NetOpen::kPort, NetOpen::kEndpoint, false, false},
    {"EndpointThenPortSamePort", NetOpen::kEndpoint, NetOpen::kPort, true, true},
    {"EndpointThenPortOtherPort", NetOpen::kEndpoint, NetOpen::kPort, false, true},
};

class NetEndpointMeeting : public testing::TestWithParam<Meeting> {};

TEST_P(NetEndpointMeeting, TheNextOpenReplacesByItsOwnRule)
{
    const Meeting& row = GetParam();
    Controller earlier(Medium::kTcp, row.earlier);
    ASSERT_EQ(earlier.OpenAnswered(), 1);

    // The same port means the same listener, so no second Controller is made and the earlier peer
    // plays both connections. Rows with samePort set all replace, so `replaces` is not read in
    // this branch.
    if (row.samePort) {
        // The order matters: the peer accepts the new connection only after the old one has ended,
        // so an open that kept the old link would get no answer to its probe.
        earlier.Peer().Run(Script().AwaitEnd().Accept().AnswerProbe());
        unsigned char address = 0x00;
        int handle = -1;
        const int result =
            row.next == NetOpen::kEndpoint
                ? OpenNetEndpoint(earlier.Tcp().Port(), "127.0.0.1", &address, &handle)
                : OpenNetPort(earlier.Tcp().Port(), "127.0.0.1", &address, &handle);
        EXPECT_EQ(result, RESULT_OK);
        EXPECT_EQ(handle, 1) << "the replaced link's slot is the lowest free one";
        EXPECT_EQ(earlier.Peer().Finish(), "") << "the earlier connection must be ended";
        // The new link has the same handle, 1, and the same peer, so this Controller can go on
        // using it and must not Forget it.
        earlier.ExpectWorks();
        return;
    }
    Controller next(Medium::kTcp, row.next);
    if (row.replaces) {
        // The script has to be waiting before the open, since the old connection ends during that
        // call.
        earlier.Peer().Run(Script().AwaitEnd());
        EXPECT_EQ(next.OpenAnswered(), 1);
        EXPECT_EQ(earlier.Peer().Finish(), "");
        earlier.Forget();
    } else {
        // Slot 2 shows that slot 1 was still taken, and the command after it shows that the link
        // there still works.
        EXPECT_EQ(next.OpenAnswered(), 2);
        earlier.ExpectWorks();
    }
    next.ExpectWorks();
}

INSTANTIATE_TEST_SUITE_P(Opens,
                         NetEndpointMeeting,
                         testing::ValuesIn(kMeetings),
                         [](const testing::TestParamInfo<Meeting>& info) {
                             return std::string(info.param.name);
                         });

TEST(NetEndpoint, OpenNetPortReplacesEveryEndpointLinkOfItsAddress)
{
    Controller first(Medium::kTcp, NetOpen::kEndpoint);
    Controller second(Medium::kTcp, NetOpen::kEndpoint);
    ASSERT_EQ(first.OpenAnswered(), 1);
    ASSERT_EQ(second.OpenAnswered(), 2);

    // Both peers wait for their end before the one open that has to close both links. Slot 1 for
    // the new link shows that closing came before the slot was chosen.
    first.Peer().Run(Script().AwaitEnd());
    second.Peer().Run(Script().AwaitEnd());
    Controller byAddress(Medium::kTcp, NetOpen::kPort);
    EXPECT_EQ(byAddress.OpenAnswered(), 1);
    EXPECT_EQ(first.Peer().Finish(), "");
    EXPECT_EQ(second.Peer().Finish(), "");
    first.Forget();
    second.Forget();
    byAddress.ExpectWorks();
}

TEST(NetEndpoint, TheSameEndpointIsGoneEvenWhenTheNewOpenFails)
{
    Controller controller(Medium::kTcp, NetOpen::kEndpoint);
    const int handle = controller.OpenAnswered();

    // The script stops at the end of the old connection and has no Accept, so the new open can
    // connect but gets no answer to its probe.
    controller.Peer().Run(Script().AwaitEnd());
    unsigned char address = 0x00;
    int newHandle = 7;
    // The listener takes the connection but never answers the probe.
    EXPECT_EQ(OpenNetEndpoint(controller.Tcp().Port(), "127.0.0.1", &address, &newHandle),
              ERR_COMM);
    EXPECT_EQ(newHandle, -1);
    EXPECT_EQ(controller.Peer().Finish(), "");
    controller.Forget();
    unsigned char flags = kUnwritten;
    // The old handle must be dead as well: the earlier link is closed before the outcome of the
    // new open is known, and it is not brought back when that open fails.
    EXPECT_EQ(SetRelay(&address, 1, &flags, handle), ERR_INVALID_HANDLE);
}

TEST(NetEndpoint, PortNumberComparesAsItsLow16Bits)
{
    Controller controller(Medium::kTcp, NetOpen::kEndpoint);
    ASSERT_EQ(controller.OpenAnswered(), 1);

    controller.Peer().Run(Script().AwaitEnd().Accept().AnswerProbe());
    unsigned char address = 0x00;
    int handle = -1;
    // For port 40000 this passes 105536, whose low 16 bits are 40000 again. If the whole numbers
    // were compared, the two would differ, the earlier link would stay in slot 1 and the peer
    // would wait in vain for its end.
    EXPECT_EQ(OpenNetEndpoint(controller.Tcp().Port() + 0x10000, "127.0.0.1", &address, &handle),
              RESULT_OK);
    EXPECT_EQ(handle, 1);
    EXPECT_EQ(controller.Peer().Finish(), "");
    controller.ExpectWorks();
}

}  // namespace
}  // namespace talvex::test
