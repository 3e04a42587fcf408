// What only a network link does: one link per address text, the port's low
// 16 bits, a connection the controller ends, and bytes that wait before a
// command.
#include <gtest/gtest.h>

#include <chrono>

#include "Talvex.h"
#include "controller.h"
#include "frames.h"
#include "out_params.h"
#include "stopwatch.h"

namespace talvex::test {
namespace {

using std::chrono_literals::operator""ms;

// Drives network links against a scripted TCP peer, first through opens that meet an earlier link
// to the same address text, then through commands on a connection that breaks or carries stray
// bytes. The commands are SetRelay calls whose request is spelled out here byte by byte, with
// device address 0x00 as the second byte. Finish serves as a meeting point: once it returns, the
// peer has closed or sent what the script says, so the next call finds the connection in a known
// state.
const Bytes kRelayRequest = Hex("06 00 4F 01 9C 9C");

TEST(NetPort, SameAddressTextReplacesTheEarlierLink)
{
    Controller controller(Medium::kTcp);
    ASSERT_EQ(controller.OpenAnswered(), 1);

    // One peer plays both connections, and it accepts the second only after the first has ended.
    // That makes the library close the old link before it waits for the new probe's answer.
    controller.Peer().Run(Script().AwaitEnd().Accept().AnswerProbe());
    unsigned char address = 0x00;
    int handle = -1;
    EXPECT_EQ(controller.Open(&address, &handle), RESULT_OK);
    EXPECT_EQ(handle, 1) << "the replaced link's slot is the lowest free one";
    EXPECT_EQ(controller.Peer().Finish(), "") << "the first connection must be ended";
    controller.ExpectWorks();
}

TEST(NetPort, SameAddressTextOnAnotherPortReplacesTheEarlierLink)
{
    Controller first(Medium::kTcp);
    Controller second(Medium::kTcp);
    ASSERT_EQ(first.OpenAnswered(), 1);

    first.Peer().Run(Script().AwaitEnd());
    // This listener is on another port, yet the open still gets slot 1, because OpenNetPort
    // compares the address text and not the port.
    EXPECT_EQ(second.OpenAnswered(), 1);
    EXPECT_EQ(first.Peer().Finish(), "");
    first.Forget();
    second.ExpectWorks();
}

TEST(NetPort, EarlierLinkIsGoneEvenWhenTheNewOneFails)
{
    Controller controller(Medium::kTcp);
    const int handle = controller.OpenAnswered();

    controller.Peer().Run(Script().AwaitEnd());
    unsigned char address = 0x00;
    int newHandle = 7;
    // Nothing listens on this port, so the open fails at connecting, and by then the earlier link
    // is already closed. A caller cannot fall back on the old handle after a failed reopen.
    EXPECT_EQ(OpenNetPort(ClosedLoopbackPort(), "127.0.0.1", &address, &newHandle), ERR_COMM);
    EXPECT_EQ(newHandle, -1);
    EXPECT_EQ(controller.Peer().Finish(), "");
    controller.Forget();
    unsigned char flags = kUnwritten;
    EXPECT_EQ(SetRelay(&address, 1, &flags, handle), ERR_INVALID_HANDLE);
}

TEST(NetPort, AddressTextsThatDifferInAnyCharacterAreDifferentAddresses)
{
    Controller controller(Medium::kTcp);
    ASSERT_EQ(controller.OpenAnswered(), 1);
    // None of these reaches the controller; a match by prefix would close
    // the open link.
    for (const char* text : {"127.0.0.", "127.0.0.1x", "127.0.0.10"}) {
        unsigned char address = 0x00;
        int handle = 7;
        EXPECT_EQ(OpenNetPort(controller.Tcp().Port(), text, &address, &handle), ERR_COMM) << text;
        EXPECT_EQ(handle, -1) << text;
    }
    controller.ExpectWorks();
}

TEST(NetPort, PortNumberTravelsAsItsLow16Bits)
{
    Controller controller(Medium::kTcp);
    controller.Peer().Run(Script().AnswerProbe());
    unsigned char address = 0x00;
    int handle = -1;
    // Port 40000 would go in as 105536 and come out as 40000 in the low 16 bits, so the connection
    // still reaches this listener.
    EXPECT_EQ(OpenNetPort(0x10000 + controller.Tcp().Port(), "127.0.0.1", &address, &handle),
              RESULT_OK);
    EXPECT_EQ(controller.Peer().Finish(), "");
    ASSERT_EQ(handle, 1);
    // The link was opened by a direct call and not through the Controller, so the test closes it
    // itself.
    EXPECT_EQ(CloseNetPort(handle), RESULT_OK);
}

TEST(NetPort, ConnectionEndedByTheControllerEndsTheCommandAtOnce)
{
    struct Ending {
        const char* name;
        bool beforeTheCommand;
    };
    for (const Ending ending :
         {Ending{"after_reading_the_request", false}, Ending{"before_the_command", true}}) {
        SCOPED_TRACE(ending.name);
        Controller controller(Medium::kTcp);
        const int handle = controller.OpenAnswered();
        if (ending.beforeTheCommand) {
            controller.Peer().Run(Script().Close());
            // Waiting here makes sure that the peer has closed before the command starts;
            // otherwise this case could turn into the other one.
            EXPECT_EQ(controller.Peer().Finish(), "");
        } else {
            controller.Peer().Run(Script().Expect(kRelayRequest).Close());
        }
        unsigned char address = 0x00;
        unsigned char flags = kUnwritten;
        const Stopwatch stopwatch;
        EXPECT_EQ(SetRelay(&address, 1, &flags, handle), ERR_COMM);
        // The bound lies below the reply limit, so the call must notice the closed connection
        // itself instead of waiting for bytes that cannot come.
        EXPECT_LT(stopwatch.Elapsed(), 1500ms) << "not after the 2 s reply limit";
        EXPECT_EQ(address, 0x00);
        EXPECT_EQ(flags, kUnwritten);
        EXPECT_EQ(controller.Peer().Finish(), "");
    }
}

TEST(NetPort, BytesWaitingBeforeACommandAreDiscarded)
{
    Controller controller(Medium::kTcp);
    const int handle = controller.OpenAnswered();
    // A well-formed reply from address 0x09, sent before any request. Its address differs from the
    // 0x01 of the real reply, so the value written back shows which frame the command took.
    controller.Peer().Run(Script().Send(Reply(0x09, 0x10)));
    EXPECT_EQ(controller.Peer().Finish(), "");

    controller.Peer().Run(Script().Exchange(kRelayRequest, Reply(0x01, 0x00)));
    unsigned char address = 0x00;
    unsigned char flags = kUnwritten;
    EXPECT_EQ(SetRelay(&address, 1, &flags, handle), RESULT_OK);
    EXPECT_EQ(address, 0x01) << "the command's own reply, not the frame that waited";
    EXPECT_EQ(flags, 0x00);
    EXPECT_EQ(controller.Peer().Finish(), "");
}

TEST(NetPort, ReplyAfterTheCallGaveUpIsNotTheNextCommandsReply)
{
    Controller controller(Medium::kTcp);
    const int handle = controller.OpenAnswered();
    // The pause outlasts the 2 s reply limit, so the frame is sent only after the call has
    // returned ERR_COMM.
    controller.Peer().Run(Script().Expect(kRelayRequest).Pause(2500ms).Send(Reply(0x09, 0x10)));
    unsigned char address = 0x00;
    unsigned char flags = kUnwritten;
    EXPECT_EQ(SetRelay(&address, 1, &flags, handle), ERR_COMM);
    // Without this wait the second command could start before the late frame was sent, and there
    // would be nothing to discard.
    EXPECT_EQ(controller.Peer().Finish(), "") << "the late reply has been sent";

    controller.Peer().Run(Script().Exchange(kRelayRequest, Reply(0x01, 0x00)));
    // The link survives the timeout, so the same handle works again. `address` is passed on as the
    // failed call left it: it must still be 0x00, or the request would not match the one the peer
    // expects.
    EXPECT_EQ(SetRelay(&address, 1, &flags, handle), RESULT_OK);
    EXPECT_EQ(address, 0x01);
    EXPECT_EQ(flags, 0x00);
    EXPECT_EQ(controller.Peer().Finish(), "");
}

}  // namespace
}  // namespace talvex::test
