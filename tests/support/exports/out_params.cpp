#include "out_params.h"

#include <cstdio>
#include <cstring>

namespace talvex::test {
namespace {

constexpr std::size_t kShortestRunShown = 4;

std::string ShowBytes(const Bytes& bytes)
{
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
            run = 1;
            text += ToHex({bytes[i]});
        }
        i += run;
    }
    return text;
}

StatRecord UntouchedStat()
{
    StatRecord stat;
    std::memset(&stat, kUnwritten, sizeof stat);
    return stat;
}

}  // namespace

OutParams::Out& OutParams::Add(const std::string& name, Kind kind, Bytes preset)
{
    Bytes bytes = preset;
    outs_.push_back({name, kind, std::move(preset), std::move(bytes), UntouchedStat(), 0, 0});
    return outs_.back();
}

unsigned char* OutParams::Byte(const std::string& name, std::uint8_t preset)
{
    return nulls_.P(Add(name, Kind::kBytes, {preset}).bytes.data());
}

unsigned char* OutParams::Buffer(const std::string& name, std::size_t size)
{
    return nulls_.P(Add(name, Kind::kBytes, Bytes(size, kUnwritten)).bytes.data());
}

unsigned char* OutParams::Buffer(const std::string& name, const Bytes& contents)
{
    return nulls_.P(Add(name, Kind::kBytes, contents).bytes.data());
}

StatRecord* OutParams::Stat(const std::string& name)
{
    return nulls_.P(&Add(name, Kind::kStat, {}).stat);
}

int* OutParams::Int(const std::string& name, int preset)
{
    Out& out = Add(name, Kind::kInt, {});
    out.number = preset;
    out.presetNumber = preset;
    return nulls_.P(&out.number);
}

std::string OutParams::Show(const Out& out)
{
    switch (out.kind) {
        case Kind::kBytes:
            return ShowBytes(out.bytes);
        case Kind::kStat: {
            if (Unchanged(out)) {
                return "-";
            }
            char text[16];
            std::snprintf(text, sizeof text, "%04X:%02X", out.stat.Value16, out.stat.Value8);
            return text;
        }
        case Kind::kInt:
            return std::to_string(out.number);
    }
    return {};
}

bool OutParams::Unchanged(const Out& out)
{
    switch (out.kind) {
        case Kind::kBytes:
            return out.bytes == out.preset;
        case Kind::kStat: {
            const StatRecord untouched = UntouchedStat();
            return out.stat.Value16 == untouched.Value16 && out.stat.Value8 == untouched.Value8;
        }
        case Kind::kInt:
            return out.number == out.presetNumber;
    }
    return false;
}

std::map<std::string, std::string> OutParams::Shown() const
{
    std::map<std::string, std::string> shown;
    for (const Out& out : outs_) {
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
