/*
 * Checks the rule that decides whether an event counts as a person in, a person out, an alarm or
 * nothing. CountOf takes either the kind, raw bytes and redelivery flag, or the CloudEvents JSON
 * made from them. The table puts each case through both forms, which must agree. A last test then
 * spoils a valid JSON event in one place at a time and expects nothing to be counted.
 */
#include <gtest/gtest.h>

#include "counts/count_rule.h"

namespace talvex::gateway {
namespace {

// A tag or channel reply frame: length, address, status, then the head
// (channel, direction, pass number low and high, item index, item count).
std::vector<std::uint8_t> Frame(std::uint8_t direction, std::uint8_t item)
{
    // Direction sits at index 4 and item index at 7. The first byte, 0x0C, is 12, the number of
    // bytes in the frame.
    return {0x0C, 0x00, 0x00, 0x01, direction, 0x07, 0x00, item, 0x02, 0x00, 0xAA, 0xBB};
}

struct RuleCase {
    const char* name;
    EventKind kind;
    std::vector<std::uint8_t> raw;
    bool redelivery;
    Counted counted;
};

// Makes GoogleTest print the case name when a row fails.
void PrintTo(const RuleCase& c, std::ostream* os)
{
    *os << c.name;
}

// A person needs item index 0 and direction 1 or 2. The cut frame has seven bytes, so index 7 is
// missing and it counts nothing. Alarms of kind kEas do not need a complete frame: six bytes count
// although the length byte says 14. The last row has a frame that would be a person under kTag, so
// the kind alone rules it out.
const RuleCase kRuleCases[] = {
    {"person_walking_in", EventKind::kTag, Frame(1, 0), false, Counted::kPersonIn},
    {"person_walking_out", EventKind::kTag, Frame(2, 0), false, Counted::kPersonOut},
    {"person_on_a_channel_message", EventKind::kChannel, Frame(1, 0), false, Counted::kPersonIn},
    {"an_item_not_a_person", EventKind::kTag, Frame(1, 1), false, Counted::kNothing},
    {"no_direction", EventKind::kTag, Frame(0, 0), false, Counted::kNothing},
    {"an_unknown_direction", EventKind::kTag, Frame(3, 0), false, Counted::kNothing},
    {"suspected_redelivery", EventKind::kTag, Frame(1, 0), true, Counted::kNothing},
    {"frame_ending_before_the_item_index",
     EventKind::kTag,
     {0x0C, 0x00, 0x00, 0x01, 0x01, 0x07, 0x00},
     false,
     Counted::kNothing},
    {"eas_alarm", EventKind::kEas, {0x0E, 0x00, 0x00, 0x02, 0x07, 0x00}, false, Counted::kEasAlarm},
    {"eas_alarm_redelivered", EventKind::kEas, {0x0E, 0x00, 0x00}, true, Counted::kNothing},
    {"link_change", EventKind::kLink, {}, false, Counted::kNothing},
    {"alarm", EventKind::kAlarm, Frame(1, 0), false, Counted::kNothing},
};

class CountRuleTest : public ::testing::TestWithParam<RuleCase> {};

// The stored event and its CloudEvents body count alike.
TEST_P(CountRuleTest, StoredEventAndItsCloudEventCountAlike)
{
    const RuleCase& c = GetParam();
    EXPECT_EQ(CountOf(c.kind, c.raw, c.redelivery), c.counted);
    Event event;
    event.portal = "p1";
    event.kind = c.kind;
    event.raw = c.raw;
    event.redeliverySuspected = c.redelivery;
    // Here the bytes pass through the JSON form and are read back from it, so writer and reader
    // must agree on the format.
    EXPECT_EQ(CountOf(ToCloudEvent(event, {"lib-04", "3f2a"}, true)), c.counted);
}

INSTANTIATE_TEST_SUITE_P(Events,
                         CountRuleTest,
                         ::testing::ValuesIn(kRuleCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CountRule, CloudEventsThatAreNotWhatTheGatewayWritesCountNothing)
{
    const nlohmann::json person = {{"type", "io.talvex.portal.tag.v1"},
                                   {"data", {{"raw", "0C 00 00 01 01 07 00 00 02 00"}}}};
    // The unchanged event must count, or the cases below could yield nothing for some other reason
    // than their one change.
    ASSERT_EQ(CountOf(person), Counted::kPersonIn);
    const auto with = [&](const nlohmann::json::json_pointer& at, const nlohmann::json& value) {
        nlohmann::json changed = person;
        // Writing through a pointer adds the field if it is absent, as with redelivery_suspected,
        // which the base event lacks.
        changed[at] = value;
        return changed;
    };
    using Pointer = nlohmann::json::json_pointer;
    // Wrong types must be handled as well as wrong values: a number as type, an array as raw, a
    // string as flag or data. None of them may throw or count.
    for (const nlohmann::json& event : {
             with(Pointer("/type"), "io.talvex.portal.tag.v2"),
             with(Pointer("/type"), "io.talvex.portal.people.v1"),
             with(Pointer("/type"), 7),
             with(Pointer("/data/raw"), "0C 00 00 01 01 07 00"),  // ends before the item index
             with(Pointer("/data/raw"), "0C0000010107000002"),
             with(Pointer("/data/raw"), nlohmann::json::array()),
             with(Pointer("/data/redelivery_suspected"), true),
             with(Pointer("/data/redelivery_suspected"), "no"),
             with(Pointer("/data"), "0C 00 00 01 01 07 00 00 02 00"),
             nlohmann::json::array(),
         }) {
        EXPECT_EQ(CountOf(event), Counted::kNothing) << event.dump();
    }
    // Lower-case hex is hex.
    EXPECT_EQ(CountOf(with(Pointer("/data/raw"), "0c 00 00 01 02 07 00 00 02 00")),
              Counted::kPersonOut);
}

}  // namespace
}  // namespace talvex::gateway
