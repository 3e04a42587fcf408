#include "forward/webhook_output.h"

#include <httplib.h>

#include <algorithm>
#include <optional>

#include "forward/webhook_signature.h"

namespace talvex::gateway {

namespace {

// With nothing to send the output still looks now and then, so an event
// appended without a Wake is never stranded.
constexpr std::chrono::milliseconds kIdleCheck{1000};

long long UnixSeconds()
{
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The events of the first portal in the list, in order, up to `limit`.
std::vector<OutboxEvent> FirstPortalRun(std::vector<OutboxEvent> events, std::size_t limit)
{
    std::vector<OutboxEvent> run;
    for (OutboxEvent& event : events) {
        if (run.size() == limit || (!run.empty() && event.portal != run.front().portal)) {
            break;
        }
        run.push_back(std::move(event));
    }
    return run;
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

WebhookOutput::WebhookOutput(WebhookSettings settings,
                             WebhookOutbox& outbox,
                             std::function<void(const std::string&)> log)
    : settings_(std::move(settings)),
      url_(ParseWebhookUrl(settings_.url).value_or(WebhookUrl{})),
      outbox_(outbox),
      log_(std::move(log)),
      client_(std::make_unique<httplib::Client>(url_.origin)),
      jitter_(std::random_device{}())
{
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(settings_.timeout);
    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(settings_.timeout - seconds);
    client_->set_connection_timeout(seconds.count(), micros.count());
    client_->set_read_timeout(seconds.count(), micros.count());
    client_->set_write_timeout(seconds.count(), micros.count());
    client_->set_keep_alive(true);
    // A redirect could carry the signed events to another host.
    client_->set_follow_location(false);
    client_->enable_server_certificate_verification(true);
    if (!settings_.caFile.empty()) {
        client_->set_ca_cert_path(settings_.caFile.c_str());
    }
    thread_ = std::thread([this] { Run(); });
}

WebhookOutput::~WebhookOutput()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    client_->stop();
    thread_.join();
}

void WebhookOutput::Wake()
{
    {
        std::lock_guard lock(mutex_);
        woken_ = true;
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

bool WebhookOutput::Pause(std::chrono::milliseconds delay, bool wakeOnEvents)
{
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, delay, [&] { return stopping_ || (wakeOnEvents && woken_); });
    woken_ = false;
    return !stopping_;
}

bool WebhookOutput::Post(const std::vector<OutboxEvent>& events, std::string& why)
{
    std::string body;
    std::string id;
    const char* type = nullptr;
    if (settings_.batch == 1) {
        body = events.front().json;
        id = events.front().id;
        type = "application/cloudevents+json";
    } else {
        body = "[";
        for (const OutboxEvent& event : events) {
            body += (body.size() > 1 ? "," : "") + event.json;
        }
        body += "]";
        // Stable across retries of the same run, so a receiver can drop a repeat.
        id = events.front().id + ".." + events.back().id;
        type = "application/cloudevents-batch+json";
    }
    const long long timestamp = UnixSeconds();
    const httplib::Headers headers = {
        {"webhook-id", id},
        {"webhook-timestamp", std::to_string(timestamp)},
        {"webhook-signature", SignWebhook(settings_.key, id, timestamp, body)},
    };
    const httplib::Result result = client_->Post(url_.path.c_str(), headers, body, type);
    if (!result) {
        why = "no answer: " + httplib::to_string(result.error());
        return false;
    }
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
    for (;;) {
        std::vector<OutboxEvent> run =
            FirstPortalRun(outbox_.Undelivered(settings_.batch), settings_.batch);
        if (run.empty()) {
            if (!Pause(kIdleCheck, true)) {
                return;
            }
            continue;
        }
        std::string why;
        if (Post(run, why)) {
            outbox_.MarkDelivered(run);
            {
                std::lock_guard lock(mutex_);
                delivered_ += run.size();
            }
            if (failing) {
                log_("webhook " + settings_.url + ": delivering again");
                failing = false;
            }
            retry = settings_.firstRetry;
            continue;
        }
        {
            std::lock_guard lock(mutex_);
            ++failedAttempts_;
            if (stopping_) {
                return;
            }
        }
        if (!failing) {
            log_("webhook " + settings_.url + ": " + why + "; retrying with backoff");
            failing = true;
        }
        // Half to all of the current step, so many gateways behind one
        // receiver do not retry in step.
        std::uniform_int_distribution<long long> spread(retry.count() / 2, retry.count());
        if (!Pause(std::chrono::milliseconds(spread(jitter_)), false)) {
            return;
        }
        retry = std::min(retry * 2, settings_.lastRetry);
    }
}

}  // namespace talvex::gateway
