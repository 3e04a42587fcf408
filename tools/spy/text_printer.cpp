/*
 * Turns traffic records and spy events into text lines for the output queue. A record's line
 * starts with local time, session number, direction and the bytes in hex; the rest depends on
 * whether those bytes made a frame. Each line is built whole and printed in one call.
 */
#include "spy/printers.h"

#include <cstdio>

#include "common/hex.h"

namespace talvex::spy {
namespace {

std::string HexByte(std::uint8_t byte)
{
    return "0x" + tools::HexBytes(std::span(&byte, 1));
}

std::string Milliseconds(Clock::duration duration)
{
    char text[32];
    // Two decimals keep tens of microseconds: 620 us prints as "0.62 ms".
    std::snprintf(text, sizeof text, "%.2f ms",
                  std::chrono::duration<double, std::milli>(duration).count());
    return text;
}

}  // namespace

void TextPrinter::Record(const TrafficRecord& r)
{
    std::string line = base_.LocalText(r.time) + " #" + std::to_string(r.session) +
                       (r.direction == Direction::kToController ? " host>ctl " : " ctl>host ") +
                       tools::HexBytes(r.bytes) + " | ";
    // Bytes that are no frame carry a reason instead of a description, so the line ends here and
    // r.frame is not dereferenced below.
    if (!r.frame) {
        out_.Print(line + "not a frame: " + r.reason);
        return;
    }
    const tools::FrameDescription& f = *r.frame;
    line += f.name + " | address " + HexByte(f.address);
    if (f.status) {
        line.append(" status ").append(HexByte(*f.status));
    }
    if (!f.fields.empty()) {
        line.append(" ").append(tools::FieldsText(f.fields, " "));
    }
    if (!f.note.empty()) {
        line.append(" (").append(f.note).append(")");
    }
    line += f.crcOk ? " | CRC good" : " | CRC BAD";
    if (r.sinceRequest) {
        line.append(" | ").append(Milliseconds(*r.sinceRequest)).append(" after the request");
    }
    out_.Print(std::move(line));
}

void TextPrinter::Event(const SpyEvent& e)
{
    std::string words = e.what + (e.detail.empty() ? "" : " " + e.detail);
    // Session 0 has no connection to name, so its words go out without time or number.
    if (e.session == 0) {
        out_.Print(std::move(words));
        return;
    }
    out_.Print(base_.LocalText(e.time) + " #" + std::to_string(e.session) + " " + words);
}

}  // namespace talvex::spy
