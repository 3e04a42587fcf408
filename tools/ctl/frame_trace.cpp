#include "ctl/frame_trace.h"

#include <Talvex.h>

#include <cstdint>
#include <cstdio>
#include <iostream>
#include <span>
#include <string>

#include "common/hex.h"
#include "ctl/clock_text.h"
#include "link/crc16.h"
#include "sim/command_table.h"

namespace talvex::ctl {
namespace {

constexpr std::size_t kSmallestFrame = 4;
constexpr std::size_t kCommandByte = 2;

std::string CommandName(int command)
{
    const sim::CommandShape* shape =
        command < 0 ? nullptr : sim::FindCommand(static_cast<std::uint8_t>(command));
    if (shape != nullptr) {
        return shape->name;
    }
    char text[24];
    std::snprintf(text, sizeof text, "command 0x%02X", static_cast<unsigned>(command & 0xFF));
    return text;
}

// What one traced piece of bytes is: "identity, CRC ok" for a request, "reply
// to identity, status 0x00, CRC bad" for a whole reply, "part of a reply" for
// a chunk that is not a whole frame. `lastCommand` is the command byte of the
// request sent last.
std::string DescribeTraced(std::span<const std::uint8_t> bytes, bool sent, int lastCommand)
{
    if (bytes.size() < kSmallestFrame || bytes[0] != bytes.size()) {
        return sent ? "not a whole frame" : "part of a reply";
    }
    const std::string crc = link::Crc16(bytes) == 0 ? "CRC ok" : "CRC bad";
    if (sent) {
        return CommandName(bytes[kCommandByte]) + ", " + crc;
    }
    char status[16];
    std::snprintf(status, sizeof status, "status 0x%02X", static_cast<unsigned>(bytes[2]));
    return "reply to " + CommandName(lastCommand) + ", " + status + ", " + crc;
}

// The command byte of the last request, so that its reply can be named.
struct TraceState {
    int lastCommand = -1;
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
                DescribeTraced(piece, sent, state.lastCommand);
        if (sent && piece.size() > kCommandByte) {
            state.lastCommand = piece[kCommandByte];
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
