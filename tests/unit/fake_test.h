// The fixture of every unit test: a fresh fake before, no link left open and
// no handle released twice after.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "Talvex.h"
#include "bytes.h"
#include "fake_platform.h"
#include "frames.h"

namespace talvex::test {

inline constexpr std::uint8_t kControllerAddress = 0x01;
inline constexpr const char* kPeerAddress = "127.0.0.1";
inline constexpr std::uint16_t kPeerPort = 4001;

// The answer to the identity probe.
inline Bytes IdentityReply(std::uint8_t address = kControllerAddress)
{
    return Reply(address, 0x00, {0x0A, 0x0B, 0x0C});
}

inline long CountOf(const std::string& text)
{
    const auto texts = fake::LogTexts();
    return std::count(texts.begin(), texts.end(), text);
}

class FakeTest : public ::testing::Test {
protected:
    void SetUp() override { fake::Reset(); }

    void TearDown() override
    {
        fake::ClearResults();
        CloseComPort();
        for (int handle = 1; handle <= 255; ++handle) {
            CloseNetPort(handle);
        }
        EXPECT_EQ(fake::BadReleases(), 0) << "a handle was closed that was not open";
        fake::Reset();
    }

    // A serial link to a controller on COM `port`, with the log cleared after.
    static int OpenSerial(int port = 1)
    {
        fake::ComPort(port).Answer({fake::Data(IdentityReply())});
        unsigned char address = 0x00;
        int handle = -1;
        EXPECT_EQ(OpenComPort(port, &address, &handle), RESULT_OK);
        fake::ClearLog();
        return handle;
    }

    // A network link to a controller at `addressText`, with the log cleared after.
    static int OpenNet(const std::string& addressText = kPeerAddress,
                       std::uint16_t port = kPeerPort)
    {
        fake::NetPeer(addressText, port).Answer({fake::Data(IdentityReply())});
        unsigned char address = 0x00;
        int handle = -1;
        EXPECT_EQ(OpenNetPort(port, addressText.c_str(), &address, &handle), RESULT_OK);
        fake::ClearLog();
        return handle;
    }
};

}  // namespace talvex::test
