// The forwarder on a real store file with an output that acknowledges only
// when the test says so: a live EAS alarm goes ahead of its portal's
// backlog, and the delivered mark, on disk too, never passes an event the
// output did not acknowledge.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "forward/forwarder.h"
#include "scratch_directory.h"
#include "store/sqlite_store.h"

namespace talvex::gateway {
namespace {

constexpr const char* kOutput = "held";
constexpr const char* kPortal = "p1";
constexpr std::size_t kWindow = 4;

struct Handed {
    std::int64_t seq = 0;
    bool historical = false;
    bool ahead = false;
};

// Takes what it is handed and acknowledges only on the test's word.
class HeldOutput final : public Output {
public:
    const std::string& Name() const override { return name_; }
    std::size_t Window() const override { return kWindow; }
    void Send(const std::string& portal, const std::vector<OutgoingEvent>& events) override
    {
        EXPECT_EQ(portal, kPortal);
        for (const OutgoingEvent& event : events) {
            EXPECT_TRUE(!event.ahead || events.size() == 1) << "an event ahead comes alone";
            EXPECT_EQ(event.body["data"]["historical"], event.historical);
            handed.push_back({event.stored.event.seq, event.historical, event.ahead});
        }
    }
    void Ack(std::int64_t seq) { Acknowledge(kPortal, seq); }

    // Everything handed since the last call.
    std::vector<Handed> Take() { return std::exchange(handed, {}); }

    std::vector<Handed> handed;

private:
    std::string name_ = kOutput;
};

std::vector<std::int64_t> Seqs(const std::vector<Handed>& handed)
{
    std::vector<std::int64_t> seqs;
    seqs.reserve(handed.size());
    for (const Handed& one : handed) {
        seqs.push_back(one.seq);
    }
    return seqs;
}

class ForwarderTest : public ::testing::Test {
protected:
    ForwarderTest() { Open(); }

    void Open()
    {
        StoreOptions options;
        options.path = (dir_.Path() / "store.db").string();
        store_ = std::make_unique<SqliteStore>(options);
    }

    // `count` events stored in an earlier run, then the forwarder started
    // and pumped once.
    void StartWithBacklog(int count)
    {
        for (int i = 0; i < count; ++i) {
            Commit(EventKind::kTag, false);
        }
        Start();
        forwarder_->PumpAll();
    }

    // Starts the forwarder: what the store holds now is from an earlier run.
    void Start()
    {
        forwarder_ = std::make_unique<Forwarder>(loop_, *store_, registry_, metrics_,
                                                 EventOrigin{"site", store_->StoreId()});
        auto output = std::make_unique<HeldOutput>();
        output_ = output.get();
        forwarder_->AddOutput(std::move(output));
    }

    // Commits an event as a portal's worker does and tells the forwarder.
    std::int64_t Commit(EventKind kind, bool tell = true)
    {
        Event event;
        event.portal = kPortal;
        event.kind = kind;
        event.receivedAt = NowMillis();
        event.raw = {0x07, 0x01, 0x00, static_cast<std::uint8_t>(++made_)};
        const AppendOutcome outcome = store_->Append(event);
        EXPECT_EQ(outcome.result, AppendResult::kCommitted);
        if (tell && forwarder_) {
            forwarder_->Committed({outcome.position, event});
        }
        return event.seq;
    }

    // The first seq the store holds as not delivered by the output.
    std::optional<std::int64_t> FirstUndelivered()
    {
        const std::vector<StoredEvent> events = store_->Undelivered(kOutput, kPortal, 0, 1);
        return events.empty() ? std::nullopt : std::optional(events.front().event.seq);
    }

    // Closes and opens the store file again, as a restart would.
    std::optional<std::int64_t> FirstUndeliveredOnDisk()
    {
        forwarder_.reset();
        store_.reset();
        Open();
        return FirstUndelivered();
    }

    tools::ScratchDirectory dir_;
    EventLoop loop_;
    PortalRegistry registry_;
    MetricsRegistry metrics_;
    std::unique_ptr<SqliteStore> store_;
    std::unique_ptr<Forwarder> forwarder_;
    HeldOutput* output_ = nullptr;
    int made_ = 0;
};

TEST_F(ForwarderTest, ALiveAlarmOvertakesTheBacklogWhichKeepsItsOrderAndNeverSendsItAgain)
{
    StartWithBacklog(10);
    EXPECT_EQ(Seqs(output_->Take()), (std::vector<std::int64_t>{1, 2, 3, 4}));

    Commit(EventKind::kTag);  // 11: behind the backlog, the window is full
    EXPECT_TRUE(output_->Take().empty());
    const std::int64_t alarm = Commit(EventKind::kEas);
    const std::vector<Handed> ahead = output_->Take();
    ASSERT_EQ(ahead.size(), 1U);
    EXPECT_EQ(ahead[0].seq, alarm);
    EXPECT_TRUE(ahead[0].ahead);
    EXPECT_FALSE(ahead[0].historical);
    Commit(EventKind::kTag);  // 13

    output_->Ack(alarm);
    EXPECT_EQ(FirstUndelivered(), 1) << "the alarm's acknowledgement marks no backlog";
    output_->Ack(4);
    EXPECT_EQ(FirstUndelivered(), 5);
    output_->Ack(8);
    output_->Ack(11);
    output_->Ack(13);
    EXPECT_EQ(FirstUndelivered(), std::nullopt);

    std::vector<Handed> rest = output_->Take();
    EXPECT_EQ(Seqs(rest), (std::vector<std::int64_t>{5, 6, 7, 8, 9, 10, 11, 13}));
    for (const Handed& one : rest) {
        EXPECT_TRUE(one.historical) << "seq " << one.seq << " came behind the backlog";
        EXPECT_FALSE(one.ahead);
    }

    // Caught up: the next events are live, in order, and an alarm goes in
    // order with them.
    Commit(EventKind::kTag);
    Commit(EventKind::kEas);
    rest = output_->Take();
    ASSERT_EQ(rest.size(), 2U);
    EXPECT_FALSE(rest[0].historical);
    EXPECT_FALSE(rest[1].ahead);
    EXPECT_EQ(FirstUndeliveredOnDisk(), 14);
}

TEST_F(ForwarderTest, TheBacklogAcknowledgedPastAnUnacknowledgedAlarmIsMarkedOnlyUpToIt)
{
    StartWithBacklog(3);
    const std::int64_t alarm = Commit(EventKind::kEas);  // 4, ahead of the backlog 1..3
    Commit(EventKind::kTag);                             // 5
    EXPECT_EQ(Seqs(output_->Take()), (std::vector<std::int64_t>{1, 2, 3, alarm}));

    output_->Ack(3);
    EXPECT_EQ(Seqs(output_->Take()), std::vector<std::int64_t>{5});
    output_->Ack(5);
    EXPECT_EQ(FirstUndelivered(), alarm);
    EXPECT_EQ(FirstUndeliveredOnDisk(), alarm) << "a restart hands the alarm over again";
}

TEST_F(ForwarderTest, TheAlarmAcknowledgedAheadIsMarkedOnceTheBacklogBeforeItIs)
{
    StartWithBacklog(3);
    const std::int64_t alarm = Commit(EventKind::kEas);
    output_->Take();
    output_->Ack(alarm);
    EXPECT_EQ(FirstUndeliveredOnDisk(), 1);
}

TEST_F(ForwarderTest, AnAlarmWithNoBacklogGoesInOrder)
{
    Start();
    forwarder_->PumpAll();
    Commit(EventKind::kTag);
    const std::int64_t alarm = Commit(EventKind::kEas);
    const std::vector<Handed> handed = output_->Take();
    ASSERT_EQ(handed.size(), 2U);
    EXPECT_EQ(handed[1].seq, alarm);
    EXPECT_FALSE(handed[1].ahead);
    EXPECT_FALSE(handed[1].historical);
    output_->Ack(alarm);
    EXPECT_EQ(FirstUndelivered(), std::nullopt);
}

// Takes every portal's events at once, noting which portals it got.
class PortalsOutput final : public Output {
public:
    const std::string& Name() const override { return name_; }
    void Send(const std::string& portal, const std::vector<OutgoingEvent>& /*events*/) override
    {
        portals.insert(portal);
    }

    std::set<std::string> portals;

private:
    std::string name_ = kOutput;
};

// A sweep over many portals hands over a few of them a turn of the loop, so
// that what is committed meanwhile runs between, and it reaches them all.
TEST(ForwarderSweep, HandsOverAFewPortalsATurnAndReachesThemAll)
{
    tools::ScratchDirectory dir;
    StoreOptions options;
    options.path = (dir.Path() / "store.db").string();
    SqliteStore store(options);
    constexpr std::size_t kPortals = 40;
    for (std::size_t portal = 0; portal < kPortals; ++portal) {
        Event event;
        event.portal = "p" + std::to_string(portal);
        event.kind = EventKind::kTag;
        event.receivedAt = NowMillis();
        event.raw = {0x07, 0x01, 0x00, 0x01};
        ASSERT_EQ(store.Append(event).result, AppendResult::kCommitted);
    }
    EventLoop loop;
    PortalRegistry registry;
    MetricsRegistry metrics;
    Forwarder forwarder(loop, store, registry, metrics, EventOrigin{"site", store.StoreId()});
    auto output = std::make_unique<PortalsOutput>();
    const PortalsOutput& seen = *output;
    forwarder.AddOutput(std::move(output));
    forwarder.PumpAll();
    EXPECT_FALSE(seen.portals.empty());
    EXPECT_LT(seen.portals.size(), kPortals);
    std::function<void()> check = [&] {
        if (seen.portals.size() == kPortals) {
            loop.Stop();
        } else {
            loop.Post(check);
        }
    };
    loop.Post(check);
    const EventLoop::TimerId limit =
        loop.AddTimer(std::chrono::seconds(20), std::chrono::milliseconds(0), [&] { loop.Stop(); });
    loop.Run();
    loop.CancelTimer(limit);
    EXPECT_EQ(seen.portals.size(), kPortals);
}

}  // namespace
}  // namespace talvex::gateway
