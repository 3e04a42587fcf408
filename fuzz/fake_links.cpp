/*
 * Scripts, opens and tears down links to one fake serial device and one fake network peer, so that
 * a fuzz run can end with a fresh platform.
 */
#include "fake_links.h"

#include "Talvex.h"

namespace talvex::fuzz {
namespace {

constexpr int kComPort = 3;
constexpr const char* kAddressText = "127.0.0.1";
constexpr std::uint16_t kTcpPort = 4001;
// Controller 0x01 answers 'G' with the information bytes 1, 4, 2.
const std::vector<std::uint8_t> kIdentityReply{0x08, 0x01, 0x00, 0x01, 0x04, 0x02, 0xC2, 0x3C};

}  // namespace

Medium MediumOf(std::uint8_t selector)
{
    return (selector & 0x40) != 0 ? Medium::kNet : Medium::kSerial;
}

fake::Endpoint& Controller(Medium medium)
{
    return medium == Medium::kSerial ? fake::ComPort(kComPort)
                                     : fake::NetPeer(kAddressText, kTcpPort);
}

int OpenAnswered(Medium medium)
{
    // The answer is scripted before the open, because the open itself sends the probe and needs a
    // reply waiting.
    Controller(medium).Answer({fake::Data(kIdentityReply)});
    unsigned char address = 0x00;
    int handle = -1;
    const int result = medium == Medium::kSerial
                           ? OpenComPort(kComPort, &address, &handle)
                           : OpenNetPort(kTcpPort, kAddressText, &address, &handle);
    return result == RESULT_OK ? handle : -1;
}

void CloseAllAndReset()
{
    fake::ClearResults();
    CloseComPort();
    // No record is kept of open handles, so each number from 1 to 255 is closed, and only then is
    // the fake reset.
    for (int handle = 1; handle <= 255; ++handle) {
        CloseNetPort(handle);
    }
    fake::Reset();
}

}  // namespace talvex::fuzz
