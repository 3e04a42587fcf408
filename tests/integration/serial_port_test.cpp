// What only a serial link does: the device is held exclusively, a failed
// probe gives it back, and stray bytes are purged before every command.
#include <gtest/gtest.h>

#include <chrono>

#include "Talvex.h"
#include "controller.h"
#include "frames.h"
#include "out_params.h"

namespace talvex::test {
namespace {

using std::chrono_literals::operator""s;

TEST(SerialPort, SecondOpenOfAnOpenDeviceFailsAndTheFirstLinkKeepsWorking)
{
    Controller controller(Medium::kPty);
    ASSERT_EQ(controller.OpenAnswered(), 1);

    unsigned char address = 0x33;
    int handle = 7;
    EXPECT_EQ(OpenComPortByName(controller.Pty().DevicePath().c_str(), &address, &handle),
              ERR_COMM);
    EXPECT_EQ(handle, -1);
    EXPECT_EQ(address, 0x33);
    // The relay request must be the first thing the controller hears: the
    // failed open sent no probe.
    controller.ExpectWorks();
}

TEST(SerialPort, UnansweredProbeGivesTheDeviceBack)
{
    Controller controller(Medium::kPty);
    controller.Peer().Run(Script().Expect(Request(0x00, 'G')));
    unsigned char address = 0x00;
    int handle = 7;
    EXPECT_EQ(controller.Open(&address, &handle), ERR_COMM);
    EXPECT_EQ(handle, -1);
    EXPECT_EQ(controller.Peer().Finish(), "");

    EXPECT_EQ(controller.OpenAnswered(), 1) << "the device must be closed and free again";
}

TEST(SerialPort, BytesWaitingBeforeACommandAreNotPartOfItsReply)
{
    Controller controller(Medium::kPty);
    const int handle = controller.OpenAnswered();
    const Bytes stray = Reply(0x09, 0x10);
    controller.Peer().Run(Script().Send(stray));
    EXPECT_EQ(controller.Peer().Finish(), "");
    ASSERT_TRUE(
        controller.Pty().WaitUntilQueued(static_cast<int>(stray.size()), PeerClock::now() + 5s));

    controller.Peer().Run(Script().Exchange(Hex("06 00 4F 01 9C 9C"), Reply(0x01, 0x00)));
    unsigned char address = 0x00;
    unsigned char flags = kUnwritten;
    EXPECT_EQ(SetRelay(&address, 1, &flags, handle), RESULT_OK);
    EXPECT_EQ(address, 0x01);
    EXPECT_EQ(flags, 0x00);
    EXPECT_EQ(controller.Peer().Finish(), "");
}

}  // namespace
}  // namespace talvex::test
