/*
 * Builds a command frame in the link's transmit area, sends it through the medium and, in
 * SendAndReceive, takes in the reply. SendCommand enters the call frame itself, while
 * SendAndReceive relies on its caller to hold the link. Both reuse the link's own buffers, so a
 * new frame overwrites the last one.
 */
#include "link/exchange.h"

#include <cstring>

#include "crc16.h"
#include "diagnostics/failure_sentences.h"

namespace talvex::link {

int SendFrame(Link& link, const std::uint8_t* frame, int length)
{
    return link.medium->sendFrame(link, frame, length);
}

void Segment::CopyTo(std::uint8_t* to) const
{
    if (number_ != nullptr) {
        // The low byte goes first: 0x1234 is laid down as 0x34, 0x12.
        const std::uint16_t number = *number_;
        to[0] = LowByte(number);
        to[1] = HighByte(number);
    } else if (!bytes_.empty()) {
        std::memcpy(to, bytes_.data(), bytes_.size());
    }
}

int BuildFrame(Link& link, std::uint8_t address, std::uint8_t command, Segments data)
{
    std::size_t dataLength = 0;
    for (const Segment& segment : data) {
        dataLength += segment.Size();
    }
    // Tested before anything is copied, so refused data leaves the transmit area as it was. A
    // built frame is at least two bytes long, so 0 can only mean refusal.
    if (dataLength > static_cast<std::size_t>(kMaxCommandData)) {
        diagnostics::DataTooLong(link.slot, static_cast<int>(dataLength), kMaxCommandData);
        return 0;
    }
    std::uint8_t* frame = link.transmitArea;
    int at = kDataStart;
    for (const Segment& segment : data) {
        segment.CopyTo(frame + at);
        at += static_cast<int>(segment.Size());
    }
    // Len includes the two CRC bytes: three data bytes give kDataStart + 5. The header is filled
    // in before StoreCrc16 runs over everything ahead of the CRC.
    const int length = at + 2;
    frame[kLenByte] = static_cast<std::uint8_t>(length);
    frame[kAddressByte] = address;
    frame[kStatusByte] = command;
    StoreCrc16(frame, length - 2);
    return length;
}

int SendAndReceive(Link& link, std::uint8_t address, const Request& request)
{
    const int length = BuildFrame(link, address, request.command, request.data);
    if (length == 0) {
        return kErrInvalidArgument;
    }
    SendFrame(link, link.transmitArea, length);
    return request.replyLength == kByLengthByte ? ReceiveReply(link)
                                                : ReceiveFixedReply(link, request.replyLength);
}

int SendCommand(int linkHandle, std::uint8_t* controllerAddr, const Request& request)
{
    int refusal = kResultOk;
    const LinkUse use = EnterCall(linkHandle, {controllerAddr}, &refusal);
    if (use.Get() == nullptr) {
        return refusal;
    }
    Link& link = *use.Get();
    const int length = BuildFrame(link, *controllerAddr, request.command, request.data);
    return SendFrame(link, link.transmitArea, length);
}

}  // namespace talvex::link
