/*
 * Checks how an Event becomes a CloudEvents JSON body: its identity, its type name for the kinds
 * listed and its UTC timestamps. The tests build events in memory and call the conversion
 * directly, with no gateway or broker running.
 */
#include <gtest/gtest.h>

#include "events/event.h"

namespace talvex::gateway {
namespace {

TEST(CloudEvent, TagEventCarriesItsIdSourceAndRawFrame)
{
    Event event;
    event.portal = "p07";
    event.seq = 1234;
    event.kind = EventKind::kTag;
    event.receivedAt = 1798193702412;  // 2026-12-25T10:15:02.412Z
    event.raw = {0x0E, 0x01, 0x00, 0x47};
    event.fields = {{"head", "01 02 03 04 05 06"}, {"tag", "AA BB"}};
    // The id joins both source strings with the portal and the sequence number, while the source
    // URI leaves out "3f2a" and 1234. The last argument comes back as data.historical.
    const nlohmann::json body = ToCloudEvent(event, {"lib-04", "3f2a"}, false);
    EXPECT_EQ(body["specversion"], "1.0");
    EXPECT_EQ(body["id"], "lib-04/p07/3f2a/1234");
    EXPECT_EQ(body["source"], "talvex://lib-04/p07");
    EXPECT_EQ(body["type"], "io.talvex.portal.tag.v1");
    EXPECT_EQ(body["time"], "2026-12-25T10:15:02.412Z");
    const nlohmann::json& data = body["data"];
    EXPECT_EQ(data["portal"], "p07");
    EXPECT_EQ(data["seq"], 1234);
    EXPECT_EQ(data["received_at"], "2026-12-25T10:15:02.412Z");
    EXPECT_EQ(data["historical"], false);
    EXPECT_EQ(data["redelivery_suspected"], false);
    EXPECT_EQ(data["raw"], "0E 01 00 47");
    EXPECT_EQ(data["head"], "01 02 03 04 05 06");
    EXPECT_EQ(data["tag"], "AA BB");
}

TEST(CloudEvent, EveryKindHasItsType)
{
    const struct {
        EventKind kind;
        const char* type;
    } kCases[] = {
        {EventKind::kTag, "io.talvex.portal.tag.v1"},
        {EventKind::kChannel, "io.talvex.portal.channel.v1"},
        {EventKind::kEas, "io.talvex.portal.eas.v1"},
        {EventKind::kLink, "io.talvex.portal.link.v1"},
        {EventKind::kAlarm, "io.talvex.portal.alarm.v1"},
    };
    for (const auto& row : kCases) {
        Event event;
        event.portal = "p1";
        event.kind = row.kind;
        EXPECT_EQ(ToCloudEvent(event, {"s", "id"}, true)["type"], row.type);
        // The kind's short name must also lead back to the same kind, so two kinds sharing a name
        // would fail here.
        EXPECT_EQ(KindFromName(KindName(row.kind)), row.kind);
    }
}

TEST(CloudEvent, TimesAreUtcWithMilliseconds)
{
    EXPECT_EQ(Rfc3339(0), "1970-01-01T00:00:00.000Z");
    // 1798166595095 ms is 20812 whole days, 9795 s and 95 ms: 9795 s is 02:43:15, and the 95 must
    // be padded to .095.
    EXPECT_EQ(Rfc3339(1798166595095), "2026-12-25T02:43:15.095Z");
}

}  // namespace
}  // namespace talvex::gateway
