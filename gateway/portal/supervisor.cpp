/*
 * Runs one thread per portal that opens the link, polls it and opens it again after a failure.
 * Each poll runs queued jobs, drains the message queues, reads statistics and clock when due, then
 * sleeps until the next poll or a wake. A message is stored before it is acknowledged, so a stop
 * between the two brings a second delivery rather than a loss. Calls that fail during a poll end
 * in Failure, which sets `failed_` and reports the link down; Poll then has Run close and reopen
 * it. Other threads reach the worker through the inbox, the stop flag and the wake flag.
 */
#include "portal/supervisor.h"

#include <Talvex.h>
#include <pthread.h>

#include <algorithm>
#include <array>
#include <ctime>
#include <functional>

#include "log/log.h"
#include "portal/portal_messages.h"

namespace talvex::gateway {

namespace {

using SteadyClock = std::chrono::steady_clock;

// Messages fetched in a row before the worker looks at its inbox again, so
// that a deep backlog drains fast and still lets a command through.
constexpr int kBurst = 64;

// Keeps the text before the first colon, or all of it when there is none: "ERR_CRC: bad checksum"
// would give "ERR_CRC". The name also serves as a metric label, so it has to stay short.
std::string ResultName(int result)
{
    const std::string text = GetResultText(result);
    const auto colon = text.find(':');
    return colon == std::string::npos ? text : text.substr(0, colon);
}

}  // namespace

SupervisorTiming TimingOf(const Config& config)
{
    // Filled by position, so the order here must follow the fields of SupervisorTiming.
    return {config.statsInterval, config.clockInterval, config.clockDriftAlarm,
            config.reconnectInitial, config.reconnectMax};
}

void DescribePortalMetrics(MetricsRegistry& metrics)
{
    metrics.DescribeCounter("talvexd_events_received_total",
                            "Portal messages committed to the store, by portal and kind");
    metrics.DescribeCounter("talvexd_acknowledgements_total",
                            "Acknowledgements sent after a commit, by portal");
    metrics.DescribeCounter("talvexd_exchange_errors_total",
                            "Library calls that failed, by portal and result");
    metrics.DescribeCounter("talvexd_redeliveries_suspected_total",
                            "Messages byte-identical to the one acknowledged last, by portal");
    metrics.DescribeCounter("talvexd_reconnects_total", "Links opened again, by portal");
    metrics.DescribeCounter("talvexd_dropped_total",
                            "Events lost by the gateway; stays 0 (no path drops one)");
    metrics.DescribeGauge("talvexd_link_up", "1 while the portal's link is up");
    metrics.DescribeGauge("talvexd_clock_drift_seconds",
                          "The controller's clock minus the gateway's, by portal");
    metrics.DescribeGauge("talvexd_acknowledgements_held",
                          "1 while the store is full and the portal is not acknowledged");
    metrics.Add("talvexd_dropped_total", {}, 0);
}

// The backoff seed comes from `portal_`, since `portal` has been moved from by then. Hashing the
// id gives portals different waits, so that they spread out after a shared outage.
Supervisor::Supervisor(PortalConfig portal,
                       SupervisorTiming timing,
                       SupervisorContext context,
                       std::shared_ptr<CommandInbox> inbox)
    : portal_(std::move(portal)),
      timing_(timing),
      context_(std::move(context)),
      inbox_(std::move(inbox)),
      backoff_(timing.reconnectInitial,
               timing.reconnectMax,
               static_cast<std::uint32_t>(std::hash<std::string>{}(portal_.id)))
{
    inbox_->SetWake([this] { Wake(); });
    context_.metrics->Set("talvexd_link_up", PortalLabels(), 0);
    // Started last: Run uses the members, the wake function and the gauge set up above.
    thread_ = std::thread([this] { Run(); });
}

// Joins before any member is destroyed, because Run uses them to its end. A library call or job in
// progress finishes first, so this can take as long as that does.
Supervisor::~Supervisor()
{
    RequestStop();
    thread_.join();
    inbox_->SetWake({});
}

// Does not wait for the thread, so an owner can ask several workers to stop before joining the
// first. The flag is set before the wake, so the woken worker sees it.
void Supervisor::RequestStop()
{
    stopping_ = true;
    Wake();
}

void Supervisor::Wake()
{
    {
        std::lock_guard lock(wakeMutex_);
        // The flag outlasts the notification: a wake that comes while the worker is busy makes its
        // next wait return at once. Several wakes merge into one, which is enough because RunJobs
        // takes the whole queue.
        woken_ = true;
    }
    wake_.notify_one();
}

// Sleeps until the deadline, a wake or a stop, and uses up the wake. True unless the worker is
// stopping.
bool Supervisor::WaitUntil(SteadyClock::time_point deadline)
{
    std::unique_lock lock(wakeMutex_);
    wake_.wait_until(lock, deadline, [this] { return woken_ || stopping_; });
    woken_ = false;
    return !stopping_;
}

std::string Supervisor::LastDetail() const
{
    std::array<char, 512> text{};
    GetLastErrorDetail(text.data(), static_cast<int>(text.size()));
    return text.data();
}

void Supervisor::Run()
{
    // Linux keeps 15 characters of a thread's name.
    pthread_setname_np(pthread_self(), portal_.id.substr(0, 15).c_str());
    while (!stopping_) {
        if (!Open()) {
            // Jobs do not wait for the link to return: they run now with `up` false, so that their
            // callers get an answer during an outage.
            RunJobs(false);
            // A post cuts this wait short, and the loop then tries Open again before it runs the
            // job.
            WaitUntil(SteadyClock::now() + backoff_.Next());
            continue;
        }
        while (!stopping_ && Poll() == Step::kContinue) {
        }
        Close();
        // A stop leaves before the counters below, so it does not count as a reconnect.
        if (stopping_) {
            break;
        }
        context_.registry->Update(portal_.id,
                                  [](PortalState& state) { ++state.counters.reconnects; });
        context_.metrics->Add("talvexd_reconnects_total", PortalLabels());
        // A link that worked is opened again at once; one that failed before
        // any exchange succeeded (a controller that garbles every reply)
        // waits for the backoff, so that it cannot spin.
        if (exchangedSinceOpen_) {
            backoff_.Reset();
        } else {
            WaitUntil(SteadyClock::now() + backoff_.Next());
        }
    }
    // Closing comes first, so no job can be queued behind the last batch. Each job left gets a
    // default link, with `up` false and handle -1.
    for (PortalJob& job : inbox_->Close()) {
        PortalLink down;
        job(down);
    }
}

bool Supervisor::Open()
{
    // Starts as the configured address and is passed by pointer; what it holds after a successful
    // open is used for later calls.
    unsigned char address = portal_.address;
    int handle = -1;
    const int result = portal_.device.empty()
                           ? OpenNetEndpoint(portal_.port, portal_.host.c_str(), &address, &handle)
                           : OpenComPortByName(portal_.device.c_str(), &address, &handle);
    if (result != RESULT_OK) {
        const std::string detail = LastDetail();
        // Retries that fail with the same detail stay silent, so a long outage gives one link
        // event instead of one per attempt. A new detail is reported again.
        if (!reportedDown_ || detail != lastDetail_) {
            SetLink(LinkState::kDown, result, detail);
        }
        return false;
    }
    handle_ = handle;
    address_ = address;
    failed_ = false;
    exchangedSinceOpen_ = false;
    // Read before the link is reported up, so listeners find the identity already in the state.
    // Success here does not set `exchangedSinceOpen_`: only a fetch does, so a link that answers
    // this call but fails its polls still backs off.
    if (!identityKnown_) {
        ReadIdentity();
    }
    SetLink(LinkState::kUp, RESULT_OK, "");
    return true;
}

void Supervisor::ReadIdentity()
{
    std::array<unsigned char, 3> info{};
    unsigned char flags = 0;
    unsigned char address = address_;
    if (GetControllerInfo(&address, &info[0], &info[1], &info[2], &flags, handle_) != RESULT_OK) {
        return;  // the next open tries again; the polls judge the link
    }
    identityKnown_ = true;
    context_.registry->Update(portal_.id, [&](PortalState& state) {
        state.identity = PortalIdentity{address, {info[0], info[1], info[2]}};
    });
}

void Supervisor::Close()
{
    // A handle of -1 means nothing is open, which makes a second call harmless. The choice below
    // must match the one in Open.
    if (handle_ < 0) {
        return;
    }
    if (portal_.device.empty()) {
        CloseNetPort(handle_);
    } else {
        CloseSpecComPort(handle_);
    }
    handle_ = -1;
}

// Each link change the worker makes passes through here. The registry is updated before the event
// is recorded and the listeners are called, so both follow the new state.
void Supervisor::SetLink(LinkState state, int result, const std::string& detail)
{
    const bool up = state == LinkState::kUp;
    reportedDown_ = !up;
    lastDetail_ = detail;
    // Time spent down must not count as a gap between polls; the first poll on the new link starts
    // from a gap of 0.
    lastPoll_.reset();
    context_.registry->Update(portal_.id, [&](PortalState& portal) {
        portal.link = state;
        portal.since = NowMillis();
        if (up) {
            portal.longestPollGapMs = 0;
        }
        if (!up) {
            portal.lastError = detail;
            portal.lastResult = result;
        }
    });
    context_.metrics->Set("talvexd_link_up", PortalLabels(), up ? 1 : 0);
    nlohmann::json fields = {{"link", up ? "up" : "down"}};
    if (up) {
        fields["address"] = address_;
        LogLine("portal " + portal_.id + ": link up");
    } else {
        fields["result"] = result;
        fields["result_name"] = ResultName(result);
        fields["detail"] = detail;
        LogLine("portal " + portal_.id + ": link down: " + detail + " (" + std::to_string(result) +
                ", " + ResultName(result) + ")");
    }
    Record(EventKind::kLink, std::move(fields));
    context_.registry->NotifyLinkChange(portal_.id);
}

// Stores an event of the gateway's own, which has no raw frame and needs no acknowledgement. The
// callback gets it only once it is stored.
void Supervisor::Record(EventKind kind, nlohmann::json fields)
{
    Event event;
    event.portal = portal_.id;
    event.kind = kind;
    event.receivedAt = NowMillis();
    event.fields = std::move(fields);
    const AppendOutcome outcome = context_.store->Append(event);
    if (outcome.result != AppendResult::kCommitted) {
        LogLine("portal " + portal_.id + ": " + std::string(KindName(kind)) +
                " event not stored: " + outcome.error);
        return;
    }
    if (context_.committed) {
        context_.committed({outcome.position, event});
    }
}

Supervisor::Step Supervisor::Poll()
{
    const SteadyClock::time_point start = SteadyClock::now();
    // Measured from the start, so the work counts towards the interval: with 200 ms between polls
    // and 50 ms of work, the wait is 150 ms. Work that overruns the interval leaves no wait.
    const SteadyClock::time_point due = start + portal_.pollInterval;
    const std::int64_t gapMs =
        lastPoll_
            ? std::chrono::duration_cast<std::chrono::milliseconds>(start - *lastPoll_).count()
            : 0;
    lastPoll_ = start;
    context_.registry->Update(portal_.id, [&](PortalState& state) {
        ++state.counters.polls;
        state.longestPollGapMs = std::max(state.longestPollGapMs, gapMs);
    });
    // Jobs run before the fetches, so a command waits for at most one drain. A job that broke the
    // link sets `failed_`, and the drain is then skipped.
    RunJobs(true);
    if (failed_ || DrainQueues() == Step::kReconnect) {
        return Step::kReconnect;
    }
    const SteadyClock::time_point now = SteadyClock::now();
    if (now >= nextStats_) {
        // Set before the read, so the interval runs from the attempt.
        nextStats_ = now + timing_.statsInterval;
        ReadStatistics();
    }
    if (now >= nextClock_) {
        nextClock_ = now + timing_.clockInterval;
        ReadClock();
    }
    if (failed_) {
        return Step::kReconnect;
    }
    // A post ends this wait early, and the next poll runs the job at once.
    WaitUntil(due);
    return Step::kContinue;
}

Supervisor::Step Supervisor::DrainQueues()
{
    // EAS alarms first: they are what someone at the exit is waiting for.
    for (int fetched = 0; fetched < kBurst && !stopping_;) {
        bool gotEas = false;
        bool gotMessage = false;
        if (Fetch(true, gotEas) == Step::kReconnect ||
            Fetch(false, gotMessage) == Step::kReconnect) {
            return Step::kReconnect;
        }
        // Only acknowledged messages count. When the store refuses them, both flags stay false and
        // the loop ends, instead of fetching the same messages over and over until the next poll.
        if (!gotEas && !gotMessage) {
            break;
        }
        // A round can add two, so the burst may end one over its limit: 63 plus 2 is 65.
        fetched += (gotEas ? 1 : 0) + (gotMessage ? 1 : 0);
    }
    return Step::kContinue;
}

// Fetches one message and commits it. `gotOne` stays false for an empty queue and for a message
// that was not acknowledged, although both return kContinue.
Supervisor::Step Supervisor::Fetch(bool eas, bool& gotOne)
{
    const FetchResult fetched = eas ? FetchEasMessage(handle_, address_)
                                    : FetchQueueMessage(handle_, address_, portal_.source);
    if (fetched.result != RESULT_OK) {
        return Failure(fetched.result);
    }
    // An empty queue counts too: the controller gave a valid answer, so Run may reopen this link
    // without a wait.
    exchangedSinceOpen_ = true;
    if (!fetched.message) {
        return Step::kContinue;
    }
    Event event;
    event.portal = portal_.id;
    event.kind = fetched.message->kind;
    event.receivedAt = NowMillis();
    event.raw = fetched.message->raw;
    event.fields = fetched.message->fields;
    bool acknowledged = false;
    const Step step = Commit(event, acknowledged);
    gotOne = acknowledged;
    return step;
}

// Stores the message, tells the listener, then acknowledges it, in that order. Acknowledging first
// would let the controller drop a message the gateway had not yet stored.
Supervisor::Step Supervisor::Commit(Event& event, bool& acknowledged)
{
    const AppendOutcome outcome = context_.store->Append(event);
    if (outcome.result != AppendResult::kCommitted) {
        // Not acknowledged: the controller keeps the message and offers it
        // again at the next poll.
        if (outcome.result == AppendResult::kFull && !held_) {
            held_ = true;
            context_.registry->Update(
                portal_.id, [](PortalState& state) { state.acknowledgementsHeld = true; });
            context_.metrics->Set("talvexd_acknowledgements_held", PortalLabels(), 1);
            LogLine("portal " + portal_.id +
                    ": store full, acknowledgements held: " + outcome.error);
            Record(EventKind::kAlarm, {{"alarm", "store_full"}, {"state", "raised"}});
        } else if (outcome.result == AppendResult::kFailed) {
            LogLine("portal " + portal_.id + ": message not acknowledged: " + outcome.error);
        }
        // A full or failing store is no fault of the link, so the link stays open.
        return Step::kContinue;
    }
    const Labels kind = {{"portal", portal_.id}, {"kind", std::string(KindName(event.kind))}};
    context_.metrics->Add("talvexd_events_received_total", kind);
    if (event.redeliverySuspected) {
        context_.metrics->Add("talvexd_redeliveries_suspected_total", PortalLabels());
    }
    context_.registry->Update(portal_.id, [&](PortalState& state) {
        ++state.counters.messages;
        if (event.redeliverySuspected) {
            ++state.counters.redeliveriesSuspected;
        }
    });
    // Runs on this thread before the acknowledgement, so a slow callback delays that and the next
    // fetch.
    if (context_.committed) {
        context_.committed({outcome.position, event});
    }
    if (held_) {
        held_ = false;
        context_.registry->Update(portal_.id,
                                  [](PortalState& state) { state.acknowledgementsHeld = false; });
        context_.metrics->Set("talvexd_acknowledgements_held", PortalLabels(), 0);
        LogLine("portal " + portal_.id + ": store has room again, acknowledging");
        Record(EventKind::kAlarm, {{"alarm", "store_full"}, {"state", "cleared"}});
    }
    // A copy, because the call takes a pointer and `address_` must keep its value.
    unsigned char address = address_;
    const int result = Acknowledge(&address, handle_);
    if (result != RESULT_OK) {
        // The message stays in the controller and will be fetched again,
        // marked as a suspected redelivery.
        return Failure(result);
    }
    acknowledged = true;
    context_.metrics->Add("talvexd_acknowledgements_total", PortalLabels());
    context_.registry->Update(portal_.id,
                              [](PortalState& state) { ++state.counters.acknowledgements; });
    return Step::kContinue;
}

Supervisor::Step Supervisor::Failure(int result)
{
    // Called straight after the failed call, whose detail this thread keeps.
    return Failure(result, LastDetail());
}

// Takes the detail from the caller because a job reports its own failure, and the text the library
// holds by then may belong to another call.
Supervisor::Step Supervisor::Failure(int result, const std::string& detail)
{
    lastResult_ = result;
    lastDetail_ = detail;
    context_.metrics->Add("talvexd_exchange_errors_total",
                          {{"portal", portal_.id}, {"result", ResultName(result)}});
    context_.registry->Update(portal_.id, [&](PortalState& state) {
        ++state.counters.exchangeErrors;
        state.lastError = detail;
        state.lastResult = result;
    });
    // A reply that came too late may still arrive, and a bad CRC may have
    // come from noise read as a length, with the real reply still to come.
    // Nothing in a reply says which request it answers: read on, and a late
    // tag reply could pass for an EAS one and be acknowledged as such. A new
    // link starts clean.
    failed_ = true;
    SetLink(LinkState::kDown, result, detail);
    return Step::kReconnect;
}

void Supervisor::RunJobs(bool up)
{
    // TakeAll empties the inbox before the first job runs, so a job may post another, which waits
    // for the next batch.
    for (PortalJob& job : inbox_->TakeAll()) {
        // Once an exchange failed, the jobs left are answered as on a link
        // that is down: nothing more is sent before the link is new.
        const bool usable = up && !failed_;
        PortalLink link;
        link.up = usable;
        link.handle = usable ? handle_ : -1;
        link.address = address_;
        job(link);
        // Its late reply could otherwise be read as the next fetch's.
        if (usable && link.exchangeFailed) {
            // The returned step is not needed: Poll checks `failed_` right after the jobs.
            Failure(link.failedResult, link.failedDetail);
        }
    }
}

void Supervisor::ReadStatistics()
{
    unsigned char address = address_;
    std::array<StatRecord, 3> records{};
    unsigned char flags = 0;
    const int result =
        StatisticalMsg(&address, &records[0], &records[1], &records[2], &flags, handle_);
    if (result != RESULT_OK) {
        Failure(result);
        return;
    }
    StatRecords stats;
    for (std::size_t i = 0; i < records.size(); ++i) {
        stats.stat[i] = {records[i].Value16, records[i].Value8};
    }
    stats.readAt = NowMillis();
    // Replaces all three records and their time in one update, so a reader never sees old and new
    // values mixed.
    context_.registry->Update(portal_.id, [&](PortalState& state) { state.stats = stats; });
}

void Supervisor::ReadClock()
{
    unsigned char address = address_;
    std::array<unsigned char, TALVEX_CLOCK_DATA_SIZE> clock{};
    unsigned char flags = 0;
    const int result = GetClock(&address, clock.data(), &flags, handle_);
    if (result != RESULT_OK) {
        Failure(result);
        return;
    }
    // Year - 2000, month, day, hour, minute, second, in the gateway's local
    // time. Read as UTC, less the local offset: mktime would reread the time
    // zone on every call, from every worker.
    std::tm fields{};
    // tm counts years from 1900 and months from 0: a controller year of 25 becomes 125, and
    // December becomes 11.
    fields.tm_year = clock[0] + 100;
    fields.tm_mon = clock[1] - 1;
    fields.tm_mday = clock[2];
    fields.tm_hour = clock[3];
    fields.tm_min = clock[4];
    fields.tm_sec = clock[5];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_gmtoff is seconds east of UTC. At UTC+2 a controller showing 14:00 gives 14:00 less 7200
    // s, which is 12:00 UTC.
    const std::time_t controller = timegm(&fields) - local.tm_gmtoff;
    // Positive when the controller runs ahead. It reports whole seconds, so an exact clock can
    // still read almost a second behind: 12:00:00 against 12:00:00.900 gives -900.
    const std::int64_t driftMs = static_cast<std::int64_t>(controller) * 1000 - NowMillis();
    context_.registry->Update(portal_.id,
                              [&](PortalState& state) { state.clockDriftMs = driftMs; });
    context_.metrics->Set("talvexd_clock_drift_seconds", PortalLabels(),
                          static_cast<double>(driftMs) / 1000.0);
    const bool drifting = std::llabs(driftMs) > timing_.clockDriftAlarm.count();
    // Only a change of side is recorded. With an alarm limit of 5000 ms, a drift of -6000 raises
    // it, further readings beyond the limit add nothing, and one of exactly 5000 clears it.
    if (drifting != clockAlarm_) {
        clockAlarm_ = drifting;
        Record(EventKind::kAlarm, {{"alarm", "clock_drift"},
                                   {"state", drifting ? "raised" : "cleared"},
                                   {"drift_ms", driftMs}});
    }
}

}  // namespace talvex::gateway
