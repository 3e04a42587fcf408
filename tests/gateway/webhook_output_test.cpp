// The webhook output against a real receiver on loopback that is down, slow,
// answers 500 or cuts its answer off: every event arrives, each portal's in
// order, signed; an event is marked delivered only after a 2xx.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>

#include "forward/webhook_output.h"
#include "forward/webhook_signature.h"
#include "webhook_receiver.h"

namespace talvex::gateway {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// Events of several portals, interleaved as portals produce them; it checks
// that nothing is marked delivered before the receiver has read it.
class MemoryOutbox : public WebhookOutbox {
public:
    MemoryOutbox(int portals, int perPortal, WebhookReceiver& receiver) : receiver_(receiver)
    {
        for (int seq = 1; seq <= perPortal; ++seq) {
            for (int p = 1; p <= portals; ++p) {
                std::string portal = std::to_string(p);
                portal.insert(portal.begin(), 'p');
                std::string id = "site/";
                id.append(portal).append("/c0de/").append(std::to_string(seq));
                events_.push_back(
                    {{portal, seq, id,
                      json{{"id", id}, {"data", {{"portal", portal}, {"seq", seq}}}}.dump()},
                     false});
            }
        }
    }

    std::vector<OutboxEvent> Undelivered(std::size_t limit) override
    {
        std::lock_guard lock(mutex_);
        std::vector<OutboxEvent> events;
        for (const auto& [event, delivered] : events_) {
            if (!delivered && events.size() < limit) {
                events.push_back(event);
            }
        }
        return events;
    }

    void MarkDelivered(const std::vector<OutboxEvent>& events) override
    {
        std::set<std::string> received;
        for (const ReceivedRequest& request : receiver_.Requests()) {
            received.insert(request.id);
        }
        std::lock_guard lock(mutex_);
        for (const OutboxEvent& event : events) {
            for (auto& [held, delivered] : events_) {
                if (held.id == event.id) {
                    delivered = true;
                }
            }
            if (!received.contains(event.id) &&
                !received.contains(events.front().id + ".." + events.back().id)) {
                deliveredUnread_ = true;
            }
        }
        changed_.notify_all();
    }

    bool WaitAllDelivered(std::chrono::milliseconds limit)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] {
            return std::all_of(events_.begin(), events_.end(),
                               [](const auto& entry) { return entry.second; });
        });
    }

    bool DeliveredUnread()
    {
        std::lock_guard lock(mutex_);
        return deliveredUnread_;
    }

private:
    WebhookReceiver& receiver_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::pair<OutboxEvent, bool>> events_;
    bool deliveredUnread_ = false;
};

const std::vector<std::uint8_t> kKey =
    *ParseWebhookSecret("whsec_MfKQ9r8GKYqrTwjUPD8ILPZIo2LaLaSw");

// Every event the receiver read, in the order it read them, per portal: each
// seq must come after all lower ones (repeats of a run are allowed).
void ExpectEveryEventInOrder(WebhookReceiver& receiver, int portals, int perPortal)
{
    std::map<std::string, std::int64_t> highest;
    const long long now = std::chrono::duration_cast<std::chrono::seconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
    for (const ReceivedRequest& request : receiver.Requests()) {
        EXPECT_TRUE(request.signatureMatches) << request.id;
        EXPECT_LE(std::llabs(now - request.timestamp), 300) << request.id;
        json body = json::parse(request.body);
        if (!body.is_array()) {
            EXPECT_EQ(request.contentType, "application/cloudevents+json");
            EXPECT_EQ(request.id, body["id"]);
            body = json::array({body});
        } else {
            EXPECT_EQ(request.contentType, "application/cloudevents-batch+json");
        }
        for (const json& event : body) {
            const std::string portal = event["data"]["portal"];
            const std::int64_t seq = event["data"]["seq"];
            EXPECT_LE(seq, highest[portal] + 1) << portal << " skipped to " << seq;
            highest[portal] = std::max(highest[portal], seq);
        }
    }
    ASSERT_EQ(highest.size(), static_cast<std::size_t>(portals));
    for (const auto& [portal, seq] : highest) {
        EXPECT_EQ(seq, perPortal) << portal;
    }
}

WebhookSettings Settings(const WebhookReceiver& receiver, std::size_t batch)
{
    WebhookSettings settings;
    settings.url = receiver.Url();
    settings.key = kKey;
    settings.batch = batch;
    settings.timeout = 300ms;
    settings.firstRetry = 5ms;
    settings.lastRetry = 50ms;
    return settings;
}

struct Trouble {
    const char* name;
    std::size_t batch;
    std::vector<ReceiverAnswer> answers;
};

TEST(WebhookOutput, EveryEventArrivesInOrderThroughEachKindOfReceiverTrouble)
{
    using enum ReceiverAnswer;
    const Trouble cases[] = {
        {"answers_500", 1, {kServerError, kServerError, kServerError}},
        {"too_slow", 1, {kSlow, kOk, kSlow}},
        {"cuts_off_its_answer", 1, {kCutOff, kCutOff, kOk, kCutOff}},
        {"all_of_them", 1, {kServerError, kCutOff, kSlow, kOk, kServerError, kCutOff}},
        {"batches_through_all_of_them", 5, {kServerError, kCutOff, kSlow, kOk, kCutOff}},
    };
    for (const Trouble& c : cases) {
        SCOPED_TRACE(c.name);
        WebhookReceiver receiver(kKey);
        receiver.SetSlowness(1500ms);
        receiver.Script(c.answers);
        MemoryOutbox outbox(3, 12, receiver);
        std::vector<std::string> lines;
        std::mutex linesMutex;
        {
            WebhookOutput output(Settings(receiver, c.batch), outbox, [&](const std::string& line) {
                std::lock_guard lock(linesMutex);
                lines.push_back(line);
            });
            output.Wake();
            ASSERT_TRUE(outbox.WaitAllDelivered(60s));
            EXPECT_EQ(output.Delivered(), 36U);
            EXPECT_GE(output.FailedAttempts(), 1U);
        }
        EXPECT_FALSE(outbox.DeliveredUnread());
        ExpectEveryEventInOrder(receiver, 3, 12);
        std::lock_guard lock(linesMutex);
        ASSERT_FALSE(lines.empty());
        EXPECT_NE(lines.front().find("retrying"), std::string::npos) << lines.front();
    }
}

TEST(WebhookOutput, AReceiverThatIsDownGetsEverythingWhenItComesUp)
{
    WebhookReceiver receiver(kKey, true);
    MemoryOutbox outbox(2, 10, receiver);
    WebhookOutput output(Settings(receiver, 4), outbox, [](const std::string&) {});
    output.Wake();
    // Refused connections are counted; nothing is delivered meanwhile.
    while (output.FailedAttempts() < 3) {
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(output.Delivered(), 0U);
    receiver.ComeUp();
    ASSERT_TRUE(outbox.WaitAllDelivered(60s));
    ExpectEveryEventInOrder(receiver, 2, 10);
}

TEST(WebhookSignature, MatchesThePublishedExampleAndRefusesAnyChange)
{
    const std::string id = "msg_p5jXN8AQM9LWM0D4loKWxJek";
    const std::string body = R"({"test": 2432232314})";
    const std::string signature = "v1,g0hM9SsE+OTPJTGt/tmIKtSyZlE3uFJELVlNIOLJ1OE=";
    EXPECT_EQ(SignWebhook(kKey, id, 1614265330, body), signature);
    EXPECT_TRUE(WebhookSignatureMatches(kKey, id, 1614265330, body, "v1,other " + signature));
    EXPECT_FALSE(WebhookSignatureMatches(kKey, id, 1614265331, body, signature));
    EXPECT_FALSE(WebhookSignatureMatches(kKey, id, 1614265330, body + " ", signature));
    EXPECT_FALSE(WebhookSignatureMatches(kKey, id + "x", 1614265330, body, signature));
    EXPECT_FALSE(WebhookSignatureMatches(kKey, id, 1614265330, body, ""));
}

TEST(WebhookSignature, SecretsAreReadOnlyInTheirOwnForm)
{
    EXPECT_TRUE(ParseWebhookSecret("  whsec_MfKQ9r8GKYqrTwjUPD8ILPZIo2LaLaSw\n"));
    EXPECT_FALSE(ParseWebhookSecret("MfKQ9r8GKYqrTwjUPD8ILPZIo2LaLaSw"));
    EXPECT_FALSE(ParseWebhookSecret("whsec_"));
    EXPECT_FALSE(ParseWebhookSecret("whsec_not*base64"));
    EXPECT_EQ(ParseWebhookSecret("whsec_AAEC")->size(), 3U);
}

TEST(WebhookUrls, AreHttpOrHttpsWithAHost)
{
    EXPECT_EQ(ParseWebhookUrl("https://example.test:8443/in/events")->origin,
              "https://example.test:8443");
    EXPECT_EQ(ParseWebhookUrl("https://example.test:8443/in/events")->path, "/in/events");
    EXPECT_EQ(ParseWebhookUrl("http://127.0.0.1:9")->path, "/");
    EXPECT_FALSE(ParseWebhookUrl("ftp://example.test/"));
    EXPECT_FALSE(ParseWebhookUrl("https:///path"));
    EXPECT_FALSE(ParseWebhookUrl("example.test/path"));
}

}  // namespace
}  // namespace talvex::gateway
