// The webhook output: POSTs the events of its outbox to one URL, one event or
// a batch of one portal's events per request, signed, and marks them
// delivered only when the receiver answered 2xx. Anything else (no
// connection, a time limit, a reset, 4xx, 5xx) is retried with capped
// exponential backoff and jitter, and nothing behind it in the portal's order
// goes out first.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Client;
}

namespace talvex::gateway {

struct OutboxEvent {
    std::string portal;
    std::int64_t seq = 0;
    std::string id;
    std::string json;  // the whole event, as every output sends it
};

// What the webhook output reads: the events it has not delivered, each
// portal's in order, and where it records what was delivered.
class WebhookOutbox {
public:
    virtual ~WebhookOutbox() = default;
    // Up to `limit` undelivered events, oldest first, each portal's in sequence.
    virtual std::vector<OutboxEvent> Undelivered(std::size_t limit) = 0;
    virtual void MarkDelivered(const std::vector<OutboxEvent>& events) = 0;
};

struct WebhookSettings {
    std::string url;  // http:// or https://, with a path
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

class WebhookOutput {
public:
    // `log` takes one line per change between delivering and failing.
    WebhookOutput(WebhookSettings settings,
                  WebhookOutbox& outbox,
                  std::function<void(const std::string&)> log);
    WebhookOutput(const WebhookOutput&) = delete;
    WebhookOutput& operator=(const WebhookOutput&) = delete;
    ~WebhookOutput();

    // New events are in the outbox: look now rather than at the next idle check.
    void Wake();

    std::uint64_t Delivered() const;
    std::uint64_t FailedAttempts() const;

private:
    void Run();
    // True when the receiver answered 2xx; `why` says what went wrong otherwise.
    bool Post(const std::vector<OutboxEvent>& events, std::string& why);
    // Waits `delay` unless woken by the destructor; false when stopping.
    bool Pause(std::chrono::milliseconds delay, bool wakeOnEvents);

    WebhookSettings settings_;
    WebhookUrl url_;
    WebhookOutbox& outbox_;
    std::function<void(const std::string&)> log_;
    std::unique_ptr<httplib::Client> client_;
    std::minstd_rand jitter_;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool stopping_ = false;
    bool woken_ = false;
    std::uint64_t delivered_ = 0;
    std::uint64_t failedAttempts_ = 0;
    std::thread thread_;
};

}  // namespace talvex::gateway
