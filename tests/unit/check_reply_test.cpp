/*
 * Puts complete reply frames into a link's receive buffer and checks what link::CheckReply returns
 * and which of its outputs, the address, the flags and a field read by a callback, it writes.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "bytes.h"
#include "frames.h"
#include "link/reply.h"

namespace talvex::test {
namespace {

class CheckReplyTest : public ::testing::Test {
protected:
    int Check(const Bytes& reply)
    {
        std::memcpy(link_.receiveBuffer, reply.data(), reply.size());
        link_.receiveCount = static_cast<int>(reply.size());
        // Byte 0 is the length, 1 the address, 2 the status, so byte 3 is the first data byte.
        return link::CheckReply(link_, &address_, &flags_,
                                [&](const link::Reply& r) { field_ = r.Byte(3); });
    }

    link::Link link_{};
    std::uint8_t address_ = kUnwritten;
    std::uint8_t flags_ = kUnwritten;
    std::uint8_t field_ = kUnwritten;
};

TEST_F(CheckReplyTest, FlagNibbleWithStatusZeroWritesEverything)
{
    // 0x10 splits into flags 1 and status 0.
    EXPECT_EQ(Check(Reply(0x07, 0x10, {0x42})), 0);
    EXPECT_EQ(address_, 0x07) << "the answering controller's address";
    EXPECT_EQ(field_, 0x42);
    EXPECT_EQ(flags_, 1);
}

TEST_F(CheckReplyTest, ControllerStatusIsReturnedAndWritesNothing)
{
    // The low nibble of 0x35 comes back as 5; its flag nibble 3 must not reach flags_.
    EXPECT_EQ(Check(Reply(0x07, 0x35, {0x42})), 5);
    EXPECT_EQ(address_, kUnwritten);
    EXPECT_EQ(field_, kUnwritten);
    EXPECT_EQ(flags_, kUnwritten);
}

TEST_F(CheckReplyTest, AnyFlippedBitIsACrcErrorAndWritesNothing)
{
    const Bytes reply = Reply(0x07, 0x00, {0x42, 0x43});
    for (std::size_t byte = 0; byte < reply.size(); ++byte) {
        for (int bit = 0; bit < 8; ++bit) {
            SCOPED_TRACE(::testing::Message() << "byte " << byte << " bit " << bit);
            // Clears what the previous round left, so no stale bytes follow the frame.
            std::memset(link_.receiveBuffer, 0, sizeof link_.receiveBuffer);
            EXPECT_EQ(Check(WithBitFlipped(reply, byte, bit)), link::kErrCrc);
            EXPECT_EQ(address_, kUnwritten);
            EXPECT_EQ(field_, kUnwritten);
            EXPECT_EQ(flags_, kUnwritten);
        }
    }
}

}  // namespace
}  // namespace talvex::test
