/*
 * Writes the raw log and reads it back: the functions at the end parse what RawLog writes, so a
 * change to one side needs the same change in the other. Seconds and ParseSeconds are such a pair,
 * and both sides share kStartWord. Chunk times are offsets from base_.Start(), while the start
 * line alone holds wall-clock time, from which a replay works out the rest.
 */
#include "spy/raw_log.h"

#include <cstdio>
#include <sstream>

#include "common/hex.h"
#include "common/number_text.h"

namespace talvex::spy {
namespace {

using std::chrono::duration_cast;
using std::chrono::microseconds;

constexpr const char* kStartWord = "# start ";

// The fraction is padded to six digits: 5 microseconds give "0.000005", where an unpadded "0.5"
// would read as half a second.
std::string Seconds(microseconds micros)
{
    char text[40];
    std::snprintf(text, sizeof text, "%lld.%06lld",
                  static_cast<long long>(micros.count() / 1000000),
                  static_cast<long long>(micros.count() % 1000000));
    return text;
}

std::optional<microseconds> ParseSeconds(const std::string& text)
{
    const std::size_t dot = text.find('.');
    // Exactly six digits must follow the dot: "0.512345" has size 8 and its dot at 1, which leaves
    // 7, while "0.5" leaves 2 and is refused.
    if (dot == std::string::npos || text.size() - dot != 7) {
        return std::nullopt;
    }
    const auto whole = tools::ParseNumber(text.substr(0, dot), 0xFFFFFFFFUL);
    const auto fraction = tools::ParseNumber(text.substr(dot + 1), 999999);
    if (!whole || !fraction) {
        return std::nullopt;
    }
    return microseconds{static_cast<long long>(*whole) * 1000000 +
                        static_cast<long long>(*fraction)};
}

}  // namespace

RawLog::RawLog(FileWriter& file, TimeBase base) : TrafficRecorder(file), base_(base)
{
    Line("# talvex-spy raw log");
    Line(kStartWord + Seconds(duration_cast<microseconds>(base_.WallStart().time_since_epoch())));
}

std::string RawLog::Prefix(int session, Clock::time_point time) const
{
    return Seconds(duration_cast<microseconds>(time - base_.Start())) + " " +
           std::to_string(session);
}

void RawLog::Bytes(int session,
                   Direction direction,
                   std::span<const std::uint8_t> bytes,
                   Clock::time_point time)
{
    Line(Prefix(session, time) + (direction == Direction::kToController ? " > " : " < ") +
         tools::HexBytes(bytes));
}

void RawLog::End(int session, Clock::time_point time)
{
    Line(Prefix(session, time) + " end");
}

void RawLog::Line(std::string line)
{
    line.push_back('\n');
    file_.Write(line);
}

std::optional<LogEntry> ParseLogLine(const std::string& line)
{
    std::istringstream words(line);
    std::string seconds;
    std::string session;
    std::string kind;
    if (line.empty() || line[0] == '#' || !(words >> seconds >> session >> kind)) {
        return std::nullopt;
    }
    const std::optional<microseconds> offset = ParseSeconds(seconds);
    const std::optional<unsigned long> number = tools::ParseNumber(session, 1000000);
    if (!offset || !number) {
        return std::nullopt;
    }
    LogEntry entry;
    entry.offset = *offset;
    entry.session = static_cast<int>(*number);
    // Words after "end" are ignored, and the entry keeps its default direction and no bytes.
    if (kind == "end") {
        entry.end = true;
        return entry;
    }
    if (kind != ">" && kind != "<") {
        return std::nullopt;
    }
    entry.direction = kind == ">" ? Direction::kToController : Direction::kToHost;
    for (std::string hex; words >> hex;) {
        // The size test refuses "5" and "047", while "47" is parsed as 0x47. One bad word discards
        // the whole line, so no chunk comes back with bytes missing.
        const std::optional<unsigned long> byte =
            hex.size() == 2 ? tools::ParseNumber("0x" + hex, 0xFF) : std::nullopt;
        if (!byte) {
            return std::nullopt;
        }
        entry.bytes.push_back(static_cast<std::uint8_t>(*byte));
    }
    return entry;
}

std::optional<std::chrono::system_clock::time_point> ParseLogStart(const std::string& line)
{
    // A backward search from position 0 can match only at the start of the line.
    if (line.rfind(kStartWord, 0) != 0) {
        return std::nullopt;
    }
    const std::optional<microseconds> since =
        ParseSeconds(line.substr(std::string(kStartWord).size()));
    if (!since) {
        return std::nullopt;
    }
    return std::chrono::system_clock::time_point{
        duration_cast<std::chrono::system_clock::duration>(*since)};
}

}  // namespace talvex::spy
