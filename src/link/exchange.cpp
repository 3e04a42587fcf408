#include "link/exchange.h"

#include <cstring>

#include "link/crc16.h"
#include "link/net_link.h"
#include "link/reply_assembly.h"
#include "link/serial_link.h"

namespace talvex::link {

int SendFrame(CPortContext& port, const std::uint8_t* frame, int length)
{
    switch (port.linkKind) {
        case LINK_SERIAL:
            return SendSerialFrame(port, frame, length);
        case LINK_NET:
            return SendNetFrame(port, frame, length);
        default:
            return kErrInvalidHandle;
    }
}

int BuildFrame(CPortContext& port, std::uint8_t address, std::uint8_t command, Segments data)
{
    std::uint8_t* frame = port.transmitArea;
    int at = kDataStart;
    for (const Bytes segment : data) {
        if (!segment.empty()) {
            std::memcpy(frame + at, segment.data(), segment.size());
            at += static_cast<int>(segment.size());
        }
    }
    const int length = at + 2;
    frame[kLenByte] = static_cast<std::uint8_t>(length);
    frame[kAddressByte] = address;
    frame[kStatusByte] = command;
    Crc16(frame, length - 2);
    return length;
}

int SendCommand(CPortContext& port, std::uint8_t address, std::uint8_t command, Segments data)
{
    const int length = BuildFrame(port, address, command, data);
    return SendFrame(port, port.transmitArea, length);
}

int Transact(
    CPortContext& port, std::uint8_t address, std::uint8_t command, Segments data, ReplyKind kind)
{
    SendCommand(port, address, command, data);
    if (kind == ReplyKind::kOfFixedLength) {
        return ReceiveReplyOfLength(port, port.receiveBuffer, &port.receiveCount, command);
    }
    return ReceiveReply(port, port.receiveBuffer, &port.receiveCount);
}

}  // namespace talvex::link
