// The exchanges a command export is made of: one command frame out, one reply
// in. The handle-level calls enter the call frame (EnterCall) and hold the
// link until they return: ERR_INVALID_HANDLE for a handle without a link,
// then ERR_INVALID_ARGUMENT, sending and writing nothing, when any of the
// export's pointer arguments (`pointers`, every one of them) is NULL.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>

#include "link/call_frame.h"
#include "link/link.h"
#include "link/pointer_args.h"
#include "link/reply.h"
#include "link/reply_assembly.h"
#include "link/results.h"

namespace talvex::link {

using Bytes = std::span<const std::uint8_t>;

// One piece of a frame's data: bytes, or a 16-bit number that travels low
// byte first. Either names the caller's memory and is read only when the
// frame is built, after the call frame has passed: a call refused for its
// handle or a NULL pointer touches no argument.
class Segment {
public:
    // NOLINTNEXTLINE(google-explicit-constructor): bytes are the usual segment.
    Segment(Bytes bytes) : bytes_(bytes) {}
    template <std::size_t N>
    // NOLINTNEXTLINE(google-explicit-constructor,*-avoid-c-arrays)
    Segment(const std::uint8_t (&bytes)[N]) : bytes_(bytes)
    {
    }
    static Segment LowByteFirst(const std::uint16_t* number)
    {
        Segment segment(Bytes{});
        segment.number_ = number;
        return segment;
    }

    std::size_t Size() const { return number_ != nullptr ? 2 : bytes_.size(); }
    // Lays the segment down at `to`, which has room for Size() bytes.
    void CopyTo(std::uint8_t* to) const;

private:
    Bytes bytes_;
    const std::uint16_t* number_ = nullptr;
};

// A frame's data, laid down segment after segment.
using Segments = std::initializer_list<Segment>;

// The low 8 bits of a value argument, as they travel.
inline std::uint8_t LowByte(int value)
{
    return static_cast<std::uint8_t>(value & 0xFF);
}
inline std::uint8_t HighByte(unsigned value)
{
    return static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

// The one place where a frame goes out, on the link's medium. The medium
// clears the receive buffer first.
int SendFrame(Link& link, const std::uint8_t* frame, int length);

// Builds the frame in the transmit area (Len, address, command, data, CRC)
// and returns Len; 0 when the data does not fit the transmit area.
int BuildFrame(Link& link, std::uint8_t address, std::uint8_t command, Segments data);

// What one exchange sends and takes back: the command byte, its data, and
// the reply's length: by its length byte unless a fixed one is given.
struct Request {
    std::uint8_t command;
    Segments data;
    int replyLength = kByLengthByte;
};

// Who a command export runs for: the handle, and the address and flags that
// every reply carries. The exchanges below check both pointers themselves,
// beside the export's other pointer arguments (`outputs`).
struct Caller {
    int linkHandle;
    std::uint8_t* controllerAddr;
    std::uint8_t* statusFlags;
};

// Builds, sends (its result is not looked at: the receive step decides) and
// receives the reply to `request`. 0 with the reply in the receive buffer,
// ERR_INVALID_ARGUMENT for data that does not fit a frame (nothing is sent),
// else the receive result.
int SendAndReceive(Link& link, std::uint8_t address, const Request& request);

// Builds and sends a frame that gets no reply; the result of SendFrame.
int SendCommand(int linkHandle, std::uint8_t* controllerAddr, const Request& request);

// Enters the call frame for `caller` and `outputs`, runs `request` and,
// when a reply came, returns `finish(link)`; else the refusal or the receive
// result.
template <class Finish>
int Exchange(const Caller& caller, Pointers outputs, const Request& request, Finish&& finish)
{
    int refusal = kResultOk;
    const LinkUse use = EnterCall(caller.linkHandle, {caller.controllerAddr, caller.statusFlags},
                                  &refusal, outputs);
    if (use.Get() == nullptr) {
        return refusal;
    }
    Link& link = *use.Get();
    const int received = SendAndReceive(link, *caller.controllerAddr, request);
    return received == kResultOk ? finish(link) : received;
}

// The standard exchange: then CheckReply with `writeFields`. Only status
// code 0 writes the address, the fields and the flags.
template <class WriteFields>
int ExchangeWithOkStatus(const Caller& caller,
                         Pointers outputs,
                         const Request& request,
                         WriteFields&& writeFields)
{
    return Exchange(caller, outputs, request, [&](const Link& link) {
        return CheckReply(link, caller.controllerAddr, caller.statusFlags, writeFields);
    });
}

// For commands that take a reply of any status: `handleReply` on a reply
// whose CRC is good; ERR_CRC otherwise.
template <class HandleReply>
int ExchangeWithAnyStatus(const Caller& caller,
                          Pointers outputs,
                          const Request& request,
                          HandleReply&& handleReply)
{
    return Exchange(caller, outputs, request, [&](const Link& link) {
        if (!CrcIsGood(link)) {
            return CrcFailed(link);
        }
        const int handled = handleReply(Reply(link));
        return handled == kResultOk ? handled : StatusFailed(link, handled);
    });
}

}  // namespace talvex::link
