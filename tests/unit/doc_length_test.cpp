// SetDocAndNum: a document that would not fit the transmit area is refused
// before anything is sent; the longest one that fits goes out whole.
#include <gtest/gtest.h>

#include "crc16.h"
#include "fake_test.h"

namespace talvex::test {
namespace {

class DocLengthTest : public FakeTest {
protected:
    unsigned char address_ = 0x00;
    unsigned short docNum_ = 0x1234;
    unsigned char doc_[256] = {};
    unsigned char flags_ = kUnwritten;
};

TEST_F(DocLengthTest, LowByteAbove181IsRefusedBeforeAnythingIsSent)
{
    const int handle = OpenSerial();
    for (const int docLen : {182, 255, 0x1B6, -1}) {
        SCOPED_TRACE(docLen);
        EXPECT_EQ(SetDocAndNum(&address_, &docNum_, docLen, doc_, &flags_, handle),
                  ERR_INVALID_ARGUMENT);
        EXPECT_EQ(address_, 0x00);
        EXPECT_EQ(flags_, kUnwritten);
    }
    EXPECT_TRUE(fake::Log().empty());
}

TEST_F(DocLengthTest, LongestDocumentFillsTheTransmitAreaExactly)
{
    const int handle = OpenSerial();
    SetDocAndNum(&address_, &docNum_, TALVEX_MAX_DOC_LEN, doc_, &flags_, handle);
    const auto frames = fake::Frames();
    ASSERT_EQ(frames.size(), 1U);
    Bytes frame = frames[0];
    ASSERT_EQ(frame.size(), 190U);
    EXPECT_EQ(frame[0], 190);
    EXPECT_EQ(frame[6], TALVEX_MAX_DOC_LEN);
    frame.resize(frame.size() + 2);
    protocol::StoreCrc16(frame.data(), 190);
    EXPECT_EQ(frame[190], 0x00) << "a correct CRC";
    EXPECT_EQ(frame[191], 0x00);
}

}  // namespace
}  // namespace talvex::test
