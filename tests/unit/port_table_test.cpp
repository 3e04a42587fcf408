// The table of links: lowest slot first, re-use, and a full table.
#include <gtest/gtest.h>

#include <string>

#include "fake_test.h"

namespace talvex::test {
namespace {

using PortTableTest = FakeTest;

// Fills and frees slots through the open and close calls and reads the returned handles to see
// which slot was taken. Serial and network links share one table, whose slots run from 1 to 255.
TEST_F(PortTableTest, LowestEmptySlotIsTakenFirst)
{
    EXPECT_EQ(OpenSerial(1), 1);
    EXPECT_EQ(OpenSerial(2), 2);
    EXPECT_EQ(OpenSerial(3), 3);
    ASSERT_EQ(CloseSpecComPort(2), RESULT_OK);
    EXPECT_EQ(OpenNet(), 2);
    EXPECT_EQ(OpenSerial(4), 4);
}

TEST_F(PortTableTest, FullTableRefusesAnOpenAndTouchesNothing)
{
    for (int port = 1; port <= 255; ++port) {
        ASSERT_EQ(OpenSerial(port), port);
    }
    // Both peers would answer, so the refusals below can come only from the full table.
    fake::NamedDevice("extra").Answer({fake::Data(IdentityReply())});
    fake::NetPeer(kPeerAddress, kPeerPort).Answer({fake::Data(IdentityReply())});
    unsigned char address = 0x5A;
    int handle = 7;
    EXPECT_EQ(OpenComPortByName("extra", &address, &handle), ERR_COMM);
    EXPECT_EQ(handle, -1);
    handle = 7;
    EXPECT_EQ(OpenNetPort(kPeerPort, kPeerAddress, &address, &handle), ERR_COMM);
    EXPECT_EQ(handle, -1);
    EXPECT_EQ(address, 0x5A);
    // OpenSerial clears the log, so it covers just the two refused opens.
    for (const std::string& text : fake::LogTexts()) {
        EXPECT_FALSE(text.starts_with("Serial") || text.starts_with("Socket")) << text;
    }
    EXPECT_EQ(fake::OpenSerialHandles(), 255);

    fake::ComPort(255).Answer({fake::Data(Reply(0x01, 0x00))});
    unsigned char flags = 0;
    EXPECT_EQ(ClearControllerBuffer(&address, &flags, 255), RESULT_OK) << "255 is a slot";
}

}  // namespace
}  // namespace talvex::test
