/*
 * Queues events per portal and delivers them over HTTP from one thread of its own. Send fills the
 * queues; Run, on that thread, takes a few events with NextBatch, sends them with Post, removes
 * them from their lane only after a 2xx answer and then hands the acknowledgement to the event
 * loop. After a failure the events stay at the front of their lane, and Run waits in Pause before
 * it asks for a batch again. The queues, the stop flag and the two counters are shared between
 * threads under mutex_, which is not held while a request runs.
 */
#include "forward/webhook_output.h"

#include <httplib.h>

#include <algorithm>
#include <cstddef>

#include "forward/webhook_signature.h"
#include "log/log.h"

namespace talvex::gateway {

namespace {

long long UnixSeconds()
{
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// What went wrong before any answer, in an operator's words.
std::string NoAnswer(httplib::Error error)
{
    switch (error) {
        case httplib::Error::Connection:
            return "cannot connect to the receiver";
        case httplib::Error::ConnectionTimeout:
            return "no connection to the receiver within the time limit";
        case httplib::Error::Read:
            return "the answer did not come whole within the time limit";
        case httplib::Error::Write:
            return "the request could not be sent whole";
        case httplib::Error::SSLConnection:
            return "the TLS handshake with the receiver failed";
        case httplib::Error::SSLLoadingCerts:
            return "the trusted certificates cannot be loaded";
        case httplib::Error::SSLServerVerification:
            return "the receiver's certificate is not trusted";
        default:
            return "no answer (" + httplib::to_string(error) + ")";
    }
}

}  // namespace

std::optional<WebhookUrl> ParseWebhookUrl(const std::string& url)
{
    const std::size_t scheme = url.find("://");
    if (scheme == std::string::npos) {
        return std::nullopt;
    }
    const std::string name = url.substr(0, scheme);
    if (name != "http" && name != "https") {
        return std::nullopt;
    }
    const std::size_t path = url.find('/', scheme + 3);
    WebhookUrl parts{url.substr(0, path), path == std::string::npos ? "/" : url.substr(path)};
    if (parts.origin.size() == scheme + 3) {
        return std::nullopt;
    }
    return parts;
}

// Members are initialized in the order the class declares them, so settings_ is filled before url_
// is parsed from it, and url_ before the client takes its origin. Reordering the declarations
// would break this.
WebhookOutput::WebhookOutput(WebhookSettings settings, EventLoop& loop, MetricsRegistry& metrics)
    : settings_(std::move(settings)),
      url_(ParseWebhookUrl(settings_.url).value_or(WebhookUrl{})),
      loop_(loop),
      metrics_(metrics),
      client_(std::make_unique<httplib::Client>(url_.origin)),
      jitter_(std::random_device{}())
{
    // The client takes whole seconds plus the rest in microseconds: 1500 ms becomes 1 and 500000.
    // Connecting, reading and writing each get this limit separately, so a whole request can last
    // longer than it.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(settings_.timeout);
    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(settings_.timeout - seconds);
    client_->set_connection_timeout(seconds.count(), micros.count());
    client_->set_read_timeout(seconds.count(), micros.count());
    client_->set_write_timeout(seconds.count(), micros.count());
    client_->set_keep_alive(true);
    // Headers and body go out in separate writes: with Nagle's algorithm the
    // body would wait for the receiver's delayed acknowledgement (~40 ms).
    client_->set_tcp_nodelay(true);
    // A redirect could carry the signed events to another host.
    client_->set_follow_location(false);
    client_->enable_server_certificate_verification(true);
    if (!settings_.caFile.empty()) {
        client_->set_ca_cert_path(settings_.caFile);
    }
    metrics_.DescribeCounter("talvexd_webhook_requests_total",
                             "Webhook requests by output and outcome: the HTTP status, or "
                             "\"no_answer\" when none came");
    // Started last, since Run uses the client, the settings and the queues from its first moment.
    thread_ = std::thread([this] { Run(); });
}

void WebhookOutput::Count(const std::string& outcome)
{
    metrics_.Add("talvexd_webhook_requests_total",
                 {{"output", settings_.name}, {"outcome", outcome}});
}

WebhookOutput::~WebhookOutput()
{
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex, so the thread cannot test the flag, miss the notification and then
        // sleep on.
        stopping_ = true;
    }
    changed_.notify_all();
    // Breaks off a request in progress, so the join need not wait out its time limit. Post then
    // reports a failure, Pause sees the stop flag and Run returns; events still queued go without
    // an acknowledgement.
    client_->stop();
    thread_.join();
}

void WebhookOutput::Send(const std::string& portal, const std::vector<OutgoingEvent>& events)
{
    {
        std::lock_guard lock(mutex_);
        Lanes& lanes = queues_[portal];
        // The JSON is written out once here, so a retry sends the same bytes. Within a lane,
        // events keep the order in which they were handed in.
        for (const OutgoingEvent& event : events) {
            (event.historical ? lanes.backlog : lanes.live)
                .push_back({event.stored.event.seq, event.body.value("id", ""), event.body.dump(),
                            event.ahead});
        }
    }
    changed_.notify_all();
}

std::uint64_t WebhookOutput::Delivered() const
{
    std::lock_guard lock(mutex_);
    return delivered_;
}

std::uint64_t WebhookOutput::FailedAttempts() const
{
    std::lock_guard lock(mutex_);
    return failedAttempts_;
}

bool WebhookOutput::Pause(std::chrono::milliseconds delay)
{
    std::unique_lock lock(mutex_);
    // The predicate looks only at the stop flag, so a notification from Send does not cut the
    // backoff short.
    changed_.wait_for(lock, delay, [&] { return stopping_; });
    return !stopping_;
}

WebhookOutput::Batch WebhookOutput::NextBatch(const std::string& last)
{
    std::unique_lock lock(mutex_);
    const auto waiting = [&] {
        return std::any_of(queues_.begin(), queues_.end(), [](const auto& entry) {
            return !entry.second.live.empty() || !entry.second.backlog.empty();
        });
    };
    // Both Send and the destructor notify changed_, so the flag is looked at first: on a stop the
    // batch is empty even if events are waiting, which tells Run to end.
    changed_.wait(lock, [&] { return stopping_ || waiting(); });
    if (stopping_) {
        return {};
    }
    // The first portal with events after the one served last, so a deep
    // backlog of one portal does not hold back the others' events.
    const auto after = [&](bool live) {
        // Starts at the first key greater than `last` and wraps round once. With portals A, B and
        // C and B served last, the order is C, A, B; an empty `last` starts at the beginning.
        auto next = queues_.upper_bound(last);
        for (std::size_t i = 0; i < queues_.size(); ++i, ++next) {
            if (next == queues_.end()) {
                next = queues_.begin();
            }
            if (!(live ? next->second.live : next->second.backlog).empty()) {
                return next;
            }
        }
        return queues_.end();
    };
    // The live lanes of all portals are searched before any backlog lane, so a backlog moves only
    // while no live event waits anywhere.
    auto next = after(true);
    const bool live = next != queues_.end();
    if (!live) {
        next = after(false);
    }
    const std::deque<Pending>& lane = live ? next->second.live : next->second.backlog;
    // An event that went ahead is acknowledged alone, so it goes alone.
    std::size_t count = 1;
    if (!lane.front().ahead) {
        // Stops before the first event marked ahead. With a batch of 3 and a lane a, b, c (ahead),
        // d, the requests carry a and b, then c, then d.
        while (count < settings_.batch && count < lane.size() && !lane[count].ahead) {
            ++count;
        }
    }
    // Copies the events and leaves them queued, so Post can work without the lock and a failed
    // request loses nothing.
    return {next->first, live, {lane.begin(), lane.begin() + static_cast<std::ptrdiff_t>(count)}};
}

bool WebhookOutput::Post(const std::vector<Pending>& events, std::string& why)
{
    std::string body;
    std::string id;
    const char* type = nullptr;
    // The configured batch size picks the format, not the number of events at hand: with a batch
    // of 10, a single event still goes out as an array of one.
    if (settings_.batch == 1) {
        body = events.front().json;
        id = events.front().id;
        type = "application/cloudevents+json";
    } else {
        body = "[";
        for (const Pending& event : events) {
            body += (body.size() > 1 ? "," : "") + event.json;
        }
        body += "]";
        // The same for every retry of the same run, so a receiver can drop a repeat.
        id = events.front().id + ".." + events.back().id;
        type = "application/cloudevents-batch+json";
    }
    // Taken anew for each attempt, so a retry carries the current time and a new signature over
    // it, while the id depends only on the events sent.
    const long long timestamp = UnixSeconds();
    const httplib::Headers headers = {
        {"webhook-id", id},
        {"webhook-timestamp", std::to_string(timestamp)},
        {"webhook-signature", SignWebhook(settings_.key, id, timestamp, body)},
    };
    const httplib::Result result = client_->Post(url_.path, headers, body, type);
    if (!result) {
        why = NoAnswer(result.error());
        Count("no_answer");
        return false;
    }
    Count(std::to_string(result->status));
    // Redirects are not followed, so a 3xx answer ends up here and is retried like a 4xx or 5xx.
    if (result->status < 200 || result->status > 299) {
        why = "answered " + std::to_string(result->status);
        return false;
    }
    return true;
}

void WebhookOutput::Run()
{
    std::chrono::milliseconds retry = settings_.firstRetry;
    bool failing = false;
    std::string last;
    for (;;) {
        const Batch batch = NextBatch(last);
        const std::vector<Pending>& run = batch.events;
        if (run.empty()) {
            return;
        }
        std::string why;
        if (Post(run, why)) {
            {
                std::lock_guard lock(mutex_);
                Lanes& lanes = queues_[batch.portal];
                std::deque<Pending>& lane = batch.live ? lanes.live : lanes.backlog;
                // Erasing by count removes exactly what was sent: Send only appends at the back,
                // and this thread alone takes from the front.
                lane.erase(lane.begin(), lane.begin() + static_cast<long>(run.size()));
                delivered_ += run.size();
            }
            // Acknowledge runs on the event loop instead of this thread. One call covers the whole
            // request and names the seq of its last event.
            loop_.Post(
                [this, portal = batch.portal, seq = run.back().seq] { Acknowledge(portal, seq); });
            if (failing) {
                LogLine("output " + settings_.name + ": delivering again");
                failing = false;
            }
            retry = settings_.firstRetry;
            // Moves the round robin on only after a success; after a failure the search starts
            // from the same place again.
            last = batch.portal;
            continue;
        }
        {
            std::lock_guard lock(mutex_);
            ++failedAttempts_;
        }
        // Logs only the first failure of a series, so a receiver that is down for hours does not
        // fill the log; failedAttempts_ still counts each one.
        if (!failing) {
            LogLine("output " + settings_.name + ": " + why + "; retrying with backoff");
            failing = true;
        }
        // Half to all of the current step, so gateways behind one receiver
        // do not retry in step.
        std::uniform_int_distribution<long long> spread(retry.count() / 2, retry.count());
        if (!Pause(std::chrono::milliseconds(spread(jitter_)))) {
            return;
        }
        // With the defaults the step goes 200, 400, 800 ms and so on up to 25600, then stays at
        // 30000. The wait before the first retry is thus 100 to 200 ms, and at the cap 15 to 30 s.
        retry = std::min(retry * 2, settings_.lastRetry);
    }
}

}  // namespace talvex::gateway
