#include "ctl/frame_trace.h"

#include <Talvex.h>

#include <cstdint>
#include <cstdio>
#include <iostream>
#include <span>
#include <string>
#include <vector>

#include "common/frame_description.h"
#include "common/hex.h"
#include "ctl/clock_text.h"

namespace talvex::ctl {
namespace {

constexpr std::size_t kSmallestFrame = 4;

// What one traced piece of bytes is: "identity, CRC ok" for a request, "reply
// to identity, status 0x00, CRC bad" for a whole reply, "part of a reply" for
// a chunk that is not a whole frame. `lastRequest` is the frame sent last.
std::string DescribeTraced(std::span<const std::uint8_t> bytes,
                           bool sent,
                           std::span<const std::uint8_t> lastRequest)
{
    if (bytes.size() < kSmallestFrame || bytes[0] != bytes.size()) {
        return sent ? "not a whole frame" : "part of a reply";
    }
    const tools::FrameDescription frame =
        sent ? tools::DescribeCommand(bytes) : tools::DescribeReply(bytes, lastRequest);
    std::string text = frame.name;
    if (frame.status.has_value()) {
        char status[16];
        std::snprintf(status, sizeof status, ", status 0x%02X",
                      static_cast<unsigned>(*frame.status));
        text += status;
    }
    return text + (frame.crcOk ? ", CRC ok" : ", CRC bad");
}

// The last request, so that its reply can be named.
struct TraceState {
    std::vector<std::uint8_t> lastRequest;
};

void PrintTraced(
    void* context, int /*portHandle*/, int event, const unsigned char* bytes, int length)
{
    auto& state = *static_cast<TraceState*>(context);
    const std::span<const std::uint8_t> piece(bytes, static_cast<std::size_t>(length));
    std::string line = TimestampNow();
    if (event == TALVEX_TRACE_NOTE) {
        line += " !! " + std::string(piece.begin(), piece.end());
    } else {
        const bool sent = event == TALVEX_TRACE_SENT;
        line += (sent ? " -> " : " <- ") + tools::HexBytes(piece) + "  " +
                DescribeTraced(piece, sent, state.lastRequest);
        if (sent) {
            state.lastRequest.assign(piece.begin(), piece.end());
        }
    }
    std::cerr << line << std::endl;
}

}  // namespace

void StartTrace()
{
    static TraceState state;
    SetTraceFunction(PrintTraced, &state);
}

}  // namespace talvex::ctl
