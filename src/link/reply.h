// Reading a reply where it was assembled, and the standard reply check.
#pragma once

#include <cstdint>
#include <cstring>

#include "link/link.h"
#include "link/protocol.h"
#include "link/results.h"

namespace talvex::link {

// A view of the reply in a link's receive buffer. Positions beyond
// the reply read its CRC bytes and then zeros: the buffer is cleared before
// every exchange.
class Reply {
public:
    explicit Reply(const Link& link) : bytes_(link.receiveBuffer), length_(link.receiveCount) {}

    int Length() const { return length_; }
    std::uint8_t Byte(int position) const { return bytes_[position]; }
    const std::uint8_t* At(int position) const { return bytes_ + position; }
    std::uint8_t Address() const { return bytes_[kAddressByte]; }
    // Low nibble of the status byte: 0 or the controller's status 1..15.
    std::uint8_t StatusCode() const { return bytes_[kStatusByte] & 0x0F; }
    // High nibble of the status byte, shifted down to 0..15.
    std::uint8_t Flags() const { return static_cast<std::uint8_t>(bytes_[kStatusByte] >> 4); }
    // 16-bit value stored low byte first.
    std::uint16_t Word(int position) const
    {
        return static_cast<std::uint16_t>(bytes_[position] | (bytes_[position + 1] << 8));
    }
    // Copies `count` bytes from `position` on; a count of 0 touches nothing.
    void CopyBytes(int position, int count, std::uint8_t* destination) const
    {
        if (count > 0) {
            std::memcpy(destination, bytes_ + position, static_cast<std::size_t>(count));
        }
    }
    // Bytes from `position` up to the CRC; 0 when the reply ends before them.
    int CountFrom(int position) const
    {
        const int count = length_ - 2 - position;
        return count > 0 ? count : 0;
    }

private:
    const std::uint8_t* bytes_;
    int length_;
};

// True when the link holds a reply whose CRC is good.
bool CrcIsGood(const Link& link);

// A reply whose CRC does not check, and a reply with the controller's status
// 1..15: each records why the call fails and returns its result (ERR_CRC,
// the status).
int CrcFailed(const Link& link);
int StatusFailed(const Link& link, int status);

// The standard reply check. A bad CRC returns ERR_CRC and a non-zero status code
// is returned as it stands, both writing nothing. Status code 0 writes the
// answering address, the command's fields (`writeFields`) and the flags,
// and returns 0.
template <class WriteFields>
int CheckReply(const Link& link,
               std::uint8_t* controllerAddr,
               std::uint8_t* statusFlags,
               WriteFields&& writeFields)
{
    if (!CrcIsGood(link)) {
        return CrcFailed(link);
    }
    const Reply reply(link);
    if (reply.StatusCode() != 0) {
        return StatusFailed(link, reply.StatusCode());
    }
    *controllerAddr = reply.Address();
    writeFields(reply);
    *statusFlags = reply.Flags();
    return kResultOk;
}

// For replies that carry nothing but address and status.
inline constexpr auto kNoFields = [](const Reply&) {};

}  // namespace talvex::link
