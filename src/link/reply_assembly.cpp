#include "link/reply_assembly.h"

#include <cstring>

#include "crc16.h"
#include "diagnostics/failure_sentences.h"
#include "diagnostics/trace.h"
#include "link/medium.h"
#include "link/protocol.h"
#include "link/results.h"

namespace talvex::link {
namespace {

// The one read of the medium for a reply, into the receive buffer behind the
// bytes held. A closed connection or a vanished device would otherwise make
// every pass fail at once and spin to the time limit.
int ReadChunk(Link& link)
{
    std::uint8_t* chunk = link.receiveBuffer + link.receiveCount;
    const int count = link.medium->readChunk(link, chunk);
    if (count > 0) {
        diagnostics::Trace(link.slot, TALVEX_TRACE_RECEIVED, chunk,
                           static_cast<std::size_t>(count));
    }
    return count;
}

// How the assembly ended without a reply, for the failure's sentence; the
// result is ERR_COMM.
enum class NoReply { kMediumGone, kTooLong, kLimit };

int Failed(const Link& link, NoReply end, int fixedLength, int received)
{
    const bool byLengthByte = fixedLength == kByLengthByte;
    diagnostics::ReplyFailure failure{};
    failure.probe = !link.inTable;
    failure.received = received;
    failure.held = link.receiveCount;
    failure.bytes = link.receiveBuffer;
    failure.expected = byLengthByte ? link.receiveBuffer[kLenByte] : fixedLength;
    failure.fixed = !byLengthByte;
    switch (end) {
        case NoReply::kMediumGone:
            diagnostics::MediumGone(failure, link.slot, link.kind == LinkKind::kNet,
                                    platform::LastOsError());
            break;
        case NoReply::kTooLong:
            diagnostics::ReplyTooLong(failure, link.slot);
            break;
        case NoReply::kLimit:
            if (received == 0) {
                failure.limitMs = kNoByteLimitMs;
                diagnostics::NoByteInTime(failure, link.slot);
            } else {
                failure.limitMs = byLengthByte ? kReplyTotalLimitMs : kFixedReplyTotalLimitMs;
                diagnostics::ReplyNotCompleteInTime(failure, link.slot);
            }
            break;
    }
    return kErrComm;
}

// The end of every pass: true when a limit has struck. Elapsed time is an
// unsigned 32-bit difference, so the tick counter's wrap does not disturb it.
bool LimitStruck(std::uint32_t startTick, int received, std::uint32_t totalLimitMs)
{
    const std::uint32_t elapsed = platform::TickCount() - startTick;
    if (elapsed > kNoByteLimitMs && received == 0) {
        return true;
    }
    platform::YieldTimeSlice();
    return elapsed > totalLimitMs;
}

// Whether the `held` bytes at `frame` can still be the start of a frame of
// `length` bytes with status byte 0x00 and a good CRC: each test waits until
// its bytes are in, so a frame split over reads is kept for the next one.
bool CanStartFrame(const std::uint8_t* frame, int held, int length)
{
    return frame[kLenByte] == length && (held <= kStatusByte || frame[kStatusByte] == 0) &&
           (held < length || Crc16({frame, static_cast<std::size_t>(length)}) == 0);
}

// Drops the first `count` bytes: the rest moves to the start of the buffer
// and everything behind it is 0 again.
void DropFront(Link& link, int count)
{
    const int kept = link.receiveCount - count;
    std::memmove(link.receiveBuffer, link.receiveBuffer + count, static_cast<std::size_t>(kept));
    std::memset(link.receiveBuffer + kept, 0, static_cast<std::size_t>(count));
    link.receiveCount = kept;
}

// Completion by length byte: the bytes held are exactly as many as the first
// byte says.
bool CompleteByLengthByte(const Link& link)
{
    const int lengthByte = link.receiveBuffer[kLenByte];
    return lengthByte == link.receiveCount && lengthByte >= kSmallestLengthByte;
}

// Completion by fixed length: every byte that cannot start the frame is
// noise and dropped; the bytes from the first one that can are kept until
// the frame is whole.
bool CompleteFixed(Link& link, int length)
{
    int start = 0;
    while (start < link.receiveCount &&
           !CanStartFrame(link.receiveBuffer + start, link.receiveCount - start, length)) {
        ++start;
    }
    DropFront(link, start);
    const bool whole = link.receiveCount > 0 && link.receiveCount >= length;
    if (whole) {
        link.receiveCount = length;
    }
    return whole;
}

// The assembly loop of both rules; `fixedLength` is kByLengthByte or the
// length of the frame searched for.
int Assemble(Link& link, int fixedLength)
{
    const bool byLengthByte = fixedLength == kByLengthByte;
    const std::uint32_t totalLimitMs = byLengthByte ? kReplyTotalLimitMs : kFixedReplyTotalLimitMs;
    link.receiveCount = 0;
    const std::uint32_t startTick = platform::TickCount();
    int received = 0;
    for (;;) {
        const int count = ReadChunk(link);
        if (count == kMediumGone) {
            return Failed(link, NoReply::kMediumGone, fixedLength, received);
        }
        if (count != kNoChunk) {
            if (byLengthByte && link.receiveCount > kOverflowGuard) {
                return Failed(link, NoReply::kTooLong, fixedLength, received);
            }
            link.receiveCount += count;
            received += count;
            if (byLengthByte ? CompleteByLengthByte(link) : CompleteFixed(link, fixedLength)) {
                return kResultOk;
            }
        }
        if (LimitStruck(startTick, received, totalLimitMs)) {
            return Failed(link, NoReply::kLimit, fixedLength, received);
        }
    }
}

}  // namespace

int ReceiveReply(Link& link)
{
    return Assemble(link, kByLengthByte);
}

int ReceiveFixedReply(Link& link, int length)
{
    return Assemble(link, length);
}

}  // namespace talvex::link
