// The standard exchange: one command frame out, one reply in.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>

#include "link/reply.h"
#include "ports/port_context.h"

namespace talvex::link {

using Bytes = std::span<const std::uint8_t>;
// A frame's data, laid down segment after segment.
using Segments = std::initializer_list<Bytes>;

// The low 8 bits of a value argument, as they travel.
inline std::uint8_t LowByte(int value)
{
    return static_cast<std::uint8_t>(value & 0xFF);
}
inline std::uint8_t HighByte(unsigned value)
{
    return static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

enum class ReplyKind {
    kByLengthByte,   // ReceiveReply
    kOfFixedLength,  // ReceiveReplyOfLength, for 'G' and 'M'
};

// Dispatches a frame to the medium of the link kind; 55 for link kind none.
int SendFrame(CPortContext& port, const std::uint8_t* frame, int length);

// Builds the frame in the transmit area (Len, address, command, data, CRC)
// and returns Len. The data must fit the transmit area; callers check
// lengths that come from their arguments.
int BuildFrame(CPortContext& port, std::uint8_t address, std::uint8_t command, Segments data);

// BuildFrame, then SendFrame; returns the result of SendFrame. The medium
// clears the receive buffer before the frame goes out.
int SendCommand(CPortContext& port, std::uint8_t address, std::uint8_t command, Segments data);

// Builds, sends (its result is not looked at: the receive step decides) and
// receives. 0 with the reply in the receive buffer, else the receive result.
int Transact(CPortContext& port,
             std::uint8_t address,
             std::uint8_t command,
             Segments data,
             ReplyKind kind = ReplyKind::kByLengthByte);

// Transact, then `handleReply` on a reply whose CRC is good; 49 otherwise.
// For commands that read their reply in a way of their own.
template <class HandleReply>
int ExchangeWith(CPortContext& port,
                 const std::uint8_t* controllerAddr,
                 std::uint8_t command,
                 Segments data,
                 HandleReply&& handleReply)
{
    const int received = Transact(port, *controllerAddr, command, data);
    if (received != kResultOk) {
        return received;
    }
    if (!CrcResidueIsZero(port)) {
        return kErrCrc;
    }
    return handleReply(Reply(port));
}

// The standard exchange: Transact, then CheckReply with `writeFields`.
template <class WriteFields>
int Exchange(CPortContext& port,
             std::uint8_t* controllerAddr,
             std::uint8_t command,
             Segments data,
             std::uint8_t* statusFlags,
             WriteFields&& writeFields,
             ReplyKind kind = ReplyKind::kByLengthByte)
{
    const int received = Transact(port, *controllerAddr, command, data, kind);
    if (received != kResultOk) {
        return received;
    }
    return CheckReply(port, controllerAddr, statusFlags, writeFields);
}

}  // namespace talvex::link
