// The webhook output: POSTs each portal's events to one URL, one event or a
// batch of one portal's events per request, signed, and acknowledges them to
// the forwarder only when the receiver answered 2xx. Anything else (no
// connection, a time limit, a reset, 4xx, 5xx) is retried with capped
// exponential backoff and jitter, and nothing behind it in that portal's
// order goes out first. Live events go before any portal's backlog. The
// requests run on the output's own thread, so the loop never waits for a
// receiver.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "forward/output.h"
#include "loop/event_loop.h"
#include "metrics/registry.h"

namespace httplib {
class Client;
}

namespace talvex::gateway {

struct WebhookSettings {
    std::string name = "webhook";  // the outbox's name
    std::string url;               // http:// or https://, with a path
    std::vector<std::uint8_t> key;
    std::size_t batch = 1;  // events per request; 1 sends each event as it is
    std::chrono::milliseconds timeout{10000};
    std::chrono::milliseconds firstRetry{200};
    std::chrono::milliseconds lastRetry{30000};
    std::string caFile;  // empty: the system's trusted certificates
};

struct WebhookUrl {
    std::string origin;  // scheme, host and port
    std::string path;
};

// Nothing when `url` is no http:// or https:// URL with a host.
std::optional<WebhookUrl> ParseWebhookUrl(const std::string& url);

class WebhookOutput final : public Output {
public:
    // Acknowledgements are posted to `loop`, the forwarder's; every request
    // is counted in `metrics` by its outcome.
    WebhookOutput(WebhookSettings settings, EventLoop& loop, MetricsRegistry& metrics);
    WebhookOutput(const WebhookOutput&) = delete;
    WebhookOutput& operator=(const WebhookOutput&) = delete;
    ~WebhookOutput() override;

    const std::string& Name() const override { return settings_.name; }
    void Send(const std::string& portal, const std::vector<OutgoingEvent>& events) override;

    std::uint64_t Delivered() const;
    std::uint64_t FailedAttempts() const;

private:
    struct Pending {
        std::int64_t seq = 0;
        std::string id;
        std::string json;
        bool ahead = false;  // posted on its own
    };
    // A portal's events not yet delivered: live ones, then its backlog.
    struct Lanes {
        std::deque<Pending> live;
        std::deque<Pending> backlog;
    };
    // Events of one portal that go in one request.
    struct Batch {
        std::string portal;
        bool live = false;
        std::vector<Pending> events;  // empty when stopping
    };

    void Run();
    // The next batch, live events first, of the first portal after `last`
    // that has some, round robin.
    Batch NextBatch(const std::string& last);
    // True when the receiver answered 2xx; `why` says what went wrong otherwise.
    bool Post(const std::vector<Pending>& events, std::string& why);
    void Count(const std::string& outcome);
    // Waits `delay` unless the output is being destroyed; false then.
    bool Pause(std::chrono::milliseconds delay);

    WebhookSettings settings_;
    WebhookUrl url_;
    EventLoop& loop_;
    MetricsRegistry& metrics_;
    std::unique_ptr<httplib::Client> client_;
    std::minstd_rand jitter_;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::string, Lanes> queues_;
    bool stopping_ = false;
    std::uint64_t delivered_ = 0;
    std::uint64_t failedAttempts_ = 0;
    std::thread thread_;
};

}  // namespace talvex::gateway
