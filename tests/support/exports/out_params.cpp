/*
 * Gives an export call pointers to preset memory and afterwards turns what that memory holds into
 * text or a list of changed names. Each accessor has Add store a block beside a copy of its
 * preset, then passes the pointer through nulls_, which may replace it. Shown and Changed read the
 * stored blocks, not the pointers handed out, so a parameter passed as NULL still appears with its
 * preset. Both are meant for after the call under test.
 */
#include "out_params.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace talvex::test {
namespace {

constexpr std::size_t kShortestRunShown = 4;

std::string ShowBytes(const Bytes& bytes)
{
    // Trims from the end alone: kUnwritten bytes in the middle stay visible, so the offsets of
    // later bytes can still be worked out.
    std::size_t end = bytes.size();
    while (end > 0 && bytes[end - 1] == kUnwritten) {
        --end;
    }
    if (end == 0) {
        return "-";
    }
    std::string text;
    for (std::size_t i = 0; i < end;) {
        std::size_t run = 1;
        while (i + run < end && bytes[i + run] == bytes[i]) {
            ++run;
        }
        if (!text.empty()) {
            text += ' ';
        }
        if (run >= kShortestRunShown) {
            text += ToHex({bytes[i]}) + "*" + std::to_string(run);
        } else {
            // Too short to abbreviate: show one byte and let the loop count the rest again. 00 00
            // 00 00 05 becomes "00*4 05", while 00 00 00 05 stays four separate bytes.
            run = 1;
            text += ToHex({bytes[i]});
        }
        i += run;
    }
    return text;
}

template <class T>
Bytes BytesOf(const T& value)
{
    Bytes bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

// Copies the value out instead of reading a T through a byte pointer; `bytes` must hold at least
// sizeof(T) bytes.
template <class T>
T ValueOf(const Bytes& bytes)
{
    T value;
    std::memcpy(&value, bytes.data(), sizeof value);
    return value;
}

}  // namespace

unsigned char* OutParams::Add(const std::string& name, Kind kind, const Bytes& preset)
{
    auto block = std::make_unique<unsigned char[]>(preset.size());
    std::copy(preset.begin(), preset.end(), block.get());
    outs_.push_back({name, kind, preset, std::move(block)});
    return outs_.back().block.get();
}

unsigned char* OutParams::Byte(const std::string& name, std::uint8_t preset)
{
    return nulls_.P(Add(name, Kind::kBytes, {preset}));
}

unsigned char* OutParams::Buffer(const std::string& name, std::size_t size)
{
    return nulls_.P(Add(name, Kind::kBytes, Bytes(size, kUnwritten)));
}

unsigned char* OutParams::Buffer(const std::string& name, const Bytes& contents)
{
    return nulls_.P(Add(name, Kind::kBytes, contents));
}

StatRecord* OutParams::Stat(const std::string& name)
{
    // NOLINTNEXTLINE(*-reinterpret-cast): the block is the record's own storage.
    return nulls_.P(reinterpret_cast<StatRecord*>(
        Add(name, Kind::kStat, Bytes(sizeof(StatRecord), kUnwritten))));
}

int* OutParams::Int(const std::string& name, int preset)
{
    // NOLINTNEXTLINE(*-reinterpret-cast): the block is the int's own storage.
    return nulls_.P(reinterpret_cast<int*>(Add(name, Kind::kInt, BytesOf(preset))));
}

// Byte and int parameters are shown without a look at their preset, so an untouched address byte
// preset to 0x00 reads "00", not "-".
std::string OutParams::Show(const Out& out)
{
    switch (out.kind) {
        case Kind::kBytes:
            return ShowBytes(out.Held());
        case Kind::kStat: {
            if (Unchanged(out)) {
                return "-";
            }
            const auto stat = ValueOf<StatRecord>(out.Held());
            char text[16];
            std::snprintf(text, sizeof text, "%04X:%02X", stat.Value16, stat.Value8);
            return text;
        }
        case Kind::kInt:
            return std::to_string(ValueOf<int>(out.Held()));
    }
    return {};
}

// A call that writes the preset value back counts as not having written.
bool OutParams::Unchanged(const Out& out)
{
    if (out.kind != Kind::kStat) {
        return out.Held() == out.preset;
    }
    // The fields alone: a record copied whole may carry any padding.
    const auto stat = ValueOf<StatRecord>(out.Held());
    const auto preset = ValueOf<StatRecord>(out.preset);
    return stat.Value16 == preset.Value16 && stat.Value8 == preset.Value8;
}

std::map<std::string, std::string> OutParams::Shown() const
{
    std::map<std::string, std::string> shown;
    for (const Out& out : outs_) {
        // Of two parameters with the same name, the later one is shown.
        shown[out.name] = Show(out);
    }
    return shown;
}

std::vector<std::string> OutParams::Changed() const
{
    std::vector<std::string> changed;
    for (const Out& out : outs_) {
        if (!Unchanged(out)) {
            changed.push_back(out.name);
        }
    }
    return changed;
}

}  // namespace talvex::test
