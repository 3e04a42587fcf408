/*
 * Pumps stored events to the outputs on three triggers: a commit, an output's acknowledgement, and
 * a sweep over the known portals once a second. Pump first sends waiting alarms ahead, then takes
 * the committed event directly or reads from the store, records what it takes in the portal's
 * cursor and calls Send last. The output answers through the callbacks set in AddOutput, possibly
 * while Send is still running, so cursors and queues must be up to date before that call. An
 * acknowledgement can move the delivered mark in the store; a rewind only resets the cursor.
 */
#include "forward/forwarder.h"

#include <algorithm>
#include <utility>

#include "log/log.h"

namespace talvex::gateway {

namespace {

// Catches what no commit woke: outputs that became ready, portals of an
// earlier run with events still in the store.
constexpr std::chrono::milliseconds kPumpPeriod{1000};
// Portals pumped in one turn of the loop while a sweep goes over them all.
constexpr std::size_t kSweepSlice = 8;

}  // namespace

Forwarder::Forwarder(EventLoop& loop,
                     Store& store,
                     PortalRegistry& registry,
                     MetricsRegistry& metrics,
                     EventOrigin origin)
    : loop_(loop),
      store_(store),
      registry_(registry),
      metrics_(metrics),
      origin_(std::move(origin)),
      startPosition_(store_.LatestPosition())
{
    metrics_.DescribeCounter("talvexd_events_delivered_total",
                             "Events an output acknowledged, by output and portal");
    metrics_.DescribeGauge("talvexd_outbox_depth",
                           "Events not yet delivered, by output and portal");
    metrics_.DescribeGauge("talvexd_outbox_oldest_age_seconds",
                           "Age of the oldest event not yet delivered, by output and portal");
    metrics_.DescribeHistogram("talvexd_delivery_latency_seconds",
                               "From the gateway's receipt to the output's acknowledgement",
                               {0.005, 0.01, 0.025, 0.05, 0.1, 0.2, 0.5, 1, 2.5, 5, 10, 60});
    pumpTimer_ = loop_.AddTimer(kPumpPeriod, kPumpPeriod, [this] { PumpAll(); });
}

Forwarder::~Forwarder()
{
    loop_.CancelTimer(pumpTimer_);
}

void Forwarder::AddOutput(std::unique_ptr<Output> output)
{
    auto entry = std::make_unique<Entry>();
    entry->output = std::move(output);
    // The callbacks keep this pointer. It stays valid as entries_ grows, because the vector holds
    // unique_ptrs and the Entry itself does not move.
    Entry* raw = entry.get();
    raw->output->Connect([this, raw](const std::string& portal,
                                     std::int64_t seq) { OnAcknowledged(*raw, portal, seq); },
                         [this, raw](const std::string& portal) { OnRewind(*raw, portal); });
    entries_.push_back(std::move(entry));
}

std::vector<std::string> Forwarder::OutputNames() const
{
    std::vector<std::string> names;
    for (const auto& entry : entries_) {
        names.push_back(entry->output->Name());
    }
    return names;
}

// Joins both sources, so a portal that is no longer registered but still has events in the store
// is drained too.
std::set<std::string> Forwarder::KnownPortals()
{
    std::set<std::string> portals;
    for (const std::string& id : registry_.Ids()) {
        portals.insert(id);
    }
    for (const std::string& id : store_.Portals()) {
        portals.insert(id);
    }
    return portals;
}

void Forwarder::Committed(const StoredEvent& stored)
{
    const Event& event = stored.event;
    const bool alarm = event.kind == EventKind::kEas && !Old(stored, NowMillis());
    for (const auto& entry : entries_) {
        // The cursor must learn of the commit before Pump, or OnlyNew would not recognise the
        // event and the direct hand-over would be missed.
        entry->cursors[event.portal].Committed(event.seq);
        if (alarm) {
            std::deque<StoredEvent>& alarms = entry->alarms[event.portal];
            // At a full window the oldest alarm loses its place in this queue only; it is still in
            // the store and goes in order.
            if (alarms.size() >= entry->output->Window()) {
                alarms.pop_front();
            }
            alarms.push_back(stored);
        }
        Pump(*entry, event.portal, &stored);
    }
}

void Forwarder::PumpAll()
{
    // A sweep under way goes to its end first, so that no portal waits
    // behind sweeps that keep starting again; another follows it.
    if (sweepPosted_) {
        sweepAgain_ = true;
        return;
    }
    const std::set<std::string> portals = KnownPortals();
    // Stored in reverse so that pop_back takes the portals in ascending order.
    sweep_.assign(portals.rbegin(), portals.rend());
    SweepSome();
}

void Forwarder::SweepSome()
{
    // Cleared first, so that the PumpAll below starts a new sweep instead of only asking for one.
    // Twenty portals take three turns of the loop: 8, 8 and 4.
    sweepPosted_ = false;
    for (std::size_t pumped = 0; pumped < kSweepSlice && !sweep_.empty(); ++pumped) {
        const std::string portal = std::move(sweep_.back());
        sweep_.pop_back();
        for (const auto& entry : entries_) {
            Pump(*entry, portal);
            UpdateDepth(*entry, portal);
        }
    }
    if (sweep_.empty()) {
        if (std::exchange(sweepAgain_, false)) {
            PumpAll();
        }
        return;
    }
    // The weak pointer makes a continuation that runs after the forwarder is gone do nothing. If
    // Post returns false, the rest of this sweep is dropped and the next PumpAll starts from a
    // full list.
    sweepPosted_ = loop_.Post([this, alive = std::weak_ptr<char>(lifetime_)] {
        if (alive.lock()) {
            SweepSome();
        }
    });
}

// The age limit is exclusive: an event of this run is still live at 10000 ms and old at 10001 ms.
bool Forwarder::Old(const StoredEvent& stored, UnixMillis now) const
{
    return stored.position <= startPosition_ || now - stored.event.receivedAt > kLiveWindow.count();
}

void Forwarder::Pump(Entry& entry, const std::string& portal, const StoredEvent* committed)
{
    Output& output = *entry.output;
    if (!output.Ready()) {
        return;
    }
    const UnixMillis now = NowMillis();
    // Has to come before any in-order hand-over: an alarm that goes ahead must be in the cursor by
    // then, so that take passes over it instead of sending it twice.
    SendAlarmsAhead(entry, portal, now);
    DeliveryCursor& cursor = entry.cursors[portal];
    const auto window = static_cast<std::int64_t>(output.Window());
    std::vector<OutgoingEvent> outgoing;
    const auto take = [&](const StoredEvent& stored) {
        const Event& event = stored.event;
        if (cursor.WentAhead(event.seq)) {
            cursor.PassOver(event.seq);
            return;
        }
        // Asked for each event in order, since one old event makes the later ones historical until
        // the portal has caught up.
        const bool historical = cursor.Historical(Old(stored, now));
        cursor.Handed(event.seq, event.receivedAt);
        outgoing.push_back({stored, historical, ToCloudEvent(event, origin_, historical)});
    };
    if (committed != nullptr && cursor.InFlight() < window &&
        cursor.OnlyNew(committed->event.seq)) {
        take(*committed);
    }
    // A backlog is read half a window at a time: a read on every
    // acknowledgement would be a store read for each event, beside the
    // committer and the API on the store's one reader. More than once only
    // when every event read had gone ahead.
    while (outgoing.empty() &&
           (cursor.InFlight() == 0 || window - cursor.InFlight() >= (window + 1) / 2)) {
        if (!cursor.MayHaveMore()) {
            cursor.ReachedEnd();
            break;
        }
        // With a window of 256 the store is read once 128 or fewer are in flight; at 100 in flight
        // it is asked for up to 156 events. With a window of 1 it is read only when nothing is in
        // flight.
        const std::vector<StoredEvent> events =
            store_.Undelivered(output.Name(), portal, cursor.Sent(),
                               static_cast<std::size_t>(window - cursor.InFlight()));
        if (events.empty()) {
            cursor.ReachedEnd();
            break;
        }
        cursor.Reached(events.front().event.seq);
        for (const StoredEvent& stored : events) {
            take(stored);
        }
    }
    // Send may acknowledge or rewind before it returns, which re-enters Pump or resets this
    // cursor, so nothing here may touch the cursor afterwards.
    if (!outgoing.empty()) {
        output.Send(portal, outgoing);
    }
}

void Forwarder::SendAlarmsAhead(Entry& entry, const std::string& portal, UnixMillis now)
{
    const auto found = entry.alarms.find(portal);
    if (found == entry.alarms.end()) {
        return;
    }
    // Moved out and erased before sending, because an acknowledgement from within Send can lead
    // back here for the same portal.
    const std::deque<StoredEvent> alarms = std::move(found->second);
    entry.alarms.erase(found);
    DeliveryCursor& cursor = entry.cursors[portal];
    // One that does not go ahead (no backlog before it, no longer live) is
    // in the store and goes in order.
    for (const StoredEvent& stored : alarms) {
        const Event& event = stored.event;
        if (!Old(stored, now) && cursor.TakesAhead(event.seq, entry.output->Window())) {
            cursor.HandedAhead(event.seq, event.receivedAt);
            entry.output->Send(portal, {{stored, false, ToCloudEvent(event, origin_, false),
                                         /*ahead=*/true}});
        }
    }
}

// Acknowledgements that cover nothing new stop at the first check, before metrics, store or pump.
// An alarm acknowledged ahead of a backlog is counted but brings no mark, so the store is left
// alone. The pump at the end uses the room just freed in the window.
void Forwarder::OnAcknowledged(Entry& entry, const std::string& portal, std::int64_t seq)
{
    const DeliveryCursor::Acknowledgement acknowledged = entry.cursors[portal].Acknowledge(seq);
    if (acknowledged.receivedAt.empty()) {
        return;
    }
    const std::string& name = entry.output->Name();
    metrics_.Add("talvexd_events_delivered_total", {{"output", name}, {"portal", portal}},
                 static_cast<double>(acknowledged.receivedAt.size()));
    const UnixMillis now = NowMillis();
    for (const UnixMillis receivedAt : acknowledged.receivedAt) {
        metrics_.Observe("talvexd_delivery_latency_seconds", {{"output", name}},
                         static_cast<double>(now - receivedAt) / 1000.0);
    }
    if (acknowledged.mark) {
        store_.MarkDelivered(name, portal, *acknowledged.mark);
    }
    Pump(entry, portal);
}

void Forwarder::OnRewind(Entry& entry, const std::string& portal)
{
    // Does not pump: the events go out again with the next commit, acknowledgement or sweep, so a
    // failing output is not retried in a tight loop.
    entry.cursors[portal].Rewind();
}

// Runs only from the sweep, so the depth and age figures can lag behind by a sweep. The gauge is
// in seconds, the registry's copy in milliseconds, and both are 0 when nothing waits.
void Forwarder::UpdateDepth(Entry& entry, const std::string& portal)
{
    const Store::Depth depth = store_.OutboxDepth(entry.output->Name(), portal);
    const Labels labels = {{"output", entry.output->Name()}, {"portal", portal}};
    metrics_.Set("talvexd_outbox_depth", labels, static_cast<double>(depth.count));
    const double age =
        depth.oldest ? static_cast<double>(NowMillis() - *depth.oldest) / 1000.0 : 0.0;
    metrics_.Set("talvexd_outbox_oldest_age_seconds", labels, age);
    registry_.Update(portal, [&](PortalState& state) {
        state.outboxDepth[entry.output->Name()] = depth.count;
        state.outboxOldestMs[entry.output->Name()] = depth.oldest ? NowMillis() - *depth.oldest : 0;
    });
}

void Forwarder::Prune(std::chrono::hours retention)
{
    const UnixMillis before =
        NowMillis() - std::chrono::duration_cast<std::chrono::milliseconds>(retention).count();
    const std::int64_t pruned = store_.Prune(OutputNames(), before);
    if (pruned > 0) {
        LogLine("store: pruned " + std::to_string(pruned) + " delivered events");
    }
}

}  // namespace talvex::gateway
