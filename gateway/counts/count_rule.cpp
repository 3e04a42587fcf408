#include "counts/count_rule.h"

#include <string>
#include <string_view>

namespace talvex::gateway {
namespace {

// The head of a tag or channel message, in its reply frame: length, address
// and status come first, then channel, direction, pass number low and high,
// item index, item count.
constexpr std::size_t kDirectionByte = 4;
constexpr std::size_t kItemIndexByte = 7;
constexpr std::uint8_t kDirectionIn = 1;
constexpr std::uint8_t kDirectionOut = 2;

constexpr std::string_view kTypePrefix = "io.talvex.portal.";
constexpr std::string_view kTypeSuffix = ".v1";

std::optional<EventKind> KindOfType(std::string_view type)
{
    if (!type.starts_with(kTypePrefix) || !type.ends_with(kTypeSuffix) ||
        type.size() < kTypePrefix.size() + kTypeSuffix.size()) {
        return std::nullopt;
    }
    return KindFromName(
        type.substr(kTypePrefix.size(), type.size() - kTypePrefix.size() - kTypeSuffix.size()));
}

}  // namespace

Counted CountOf(EventKind kind, std::span<const std::uint8_t> raw, bool redeliverySuspected)
{
    if (redeliverySuspected) {
        return Counted::kNothing;
    }
    if (kind == EventKind::kEas) {
        return Counted::kEasAlarm;
    }
    if ((kind != EventKind::kTag && kind != EventKind::kChannel) || raw.size() <= kItemIndexByte ||
        raw[kItemIndexByte] != 0) {
        return Counted::kNothing;
    }
    switch (raw[kDirectionByte]) {
        case kDirectionIn:
            return Counted::kPersonIn;
        case kDirectionOut:
            return Counted::kPersonOut;
        default:
            return Counted::kNothing;
    }
}

Counted CountOf(const nlohmann::json& cloudEvent)
{
    if (!cloudEvent.is_object()) {
        return Counted::kNothing;
    }
    const auto type = cloudEvent.find("type");
    const auto data = cloudEvent.find("data");
    if (type == cloudEvent.end() || !type->is_string() || data == cloudEvent.end() ||
        !data->is_object()) {
        return Counted::kNothing;
    }
    const std::optional<EventKind> kind = KindOfType(type->get_ref<const std::string&>());
    if (!kind) {
        return Counted::kNothing;
    }
    // Anything but an explicit false is taken as suspected: a count errs
    // towards leaving a pass out rather than counting it twice.
    const bool redelivery =
        data->value("redelivery_suspected", nlohmann::json(false)) != nlohmann::json(false);
    const auto raw = data->find("raw");
    const std::optional<std::vector<std::uint8_t>> bytes =
        raw != data->end() && raw->is_string() ? ParseHexBytes(raw->get<std::string>())
                                               : std::vector<std::uint8_t>();
    return CountOf(*kind, bytes.value_or(std::vector<std::uint8_t>()), redelivery);
}

}  // namespace talvex::gateway
