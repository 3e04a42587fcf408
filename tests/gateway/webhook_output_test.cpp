// The webhook output against a real receiver on loopback that is down, slow,
// answers 500 or cuts its answer off: every event arrives, each portal's in
// order, signed; an event is acknowledged only after a 2xx.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <set>

#include "child_process.h"
#include "forward/webhook_output.h"
#include "forward/webhook_signature.h"
#include "scratch_directory.h"
#include "webhook_receiver.h"

namespace talvex::gateway {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// The forwarder's side of an output: a running loop, events handed over per
// portal, and the acknowledgements that come back, each checked against what
// the receiver had read by then.
class Forwarding {
public:
    Forwarding(int portals, int perPortal, WebhookReceiver& receiver)
        : portals_(portals), perPortal_(perPortal), receiver_(receiver)
    {
    }
    // A thread that is still joinable when destroyed ends the process, so the loop is stopped and
    // joined here even when a test returns early.
    ~Forwarding() { Stop(); }

    // Ends the loop, so nothing is handed over any more: before an output
    // it fed is destroyed, as the gateway stops its loop before its outputs.
    void Stop()
    {
        loop_.Stop();
        // Tests call Stop themselves and the destructor calls it again; by then the thread has
        // been joined and must not be joined twice.
        if (thread_.joinable()) {
            thread_.join();
        }
    }

    void HandOver(WebhookOutput& output)
    {
        // Connected before anything is posted, so that no acknowledgement can come back without a
        // receiver for it.
        output.Connect(
            [this](const std::string& portal, std::int64_t seq) { Acknowledged(portal, seq); },
            [](const std::string&) {});
        for (int p = 1; p <= portals_; ++p) {
            std::string portal = std::to_string(p);
            portal.insert(portal.begin(), 'p');
            std::vector<OutgoingEvent> events;
            for (int seq = 1; seq <= perPortal_; ++seq) {
                OutgoingEvent event;
                event.stored.event.portal = portal;
                event.stored.event.seq = seq;
                // Gives ids such as "site/p2/c0de/7". Acknowledged builds the same form to look an
                // event up among the requests read.
                std::string id = "site/";
                id.append(portal).append("/c0de/").append(std::to_string(seq));
                event.body = {{"id", id}, {"data", {{"portal", portal}, {"seq", seq}}}};
                events.push_back(std::move(event));
            }
            // Send runs on the loop's thread. The events and the portal's name are copied into the
            // task, but the output is held by reference, so it must live until the loop has
            // stopped.
            loop_.Post([&output, portal, events] { output.Send(portal, events); });
        }
    }

    bool WaitAllAcknowledged(std::chrono::milliseconds limit)
    {
        // The count of portals is checked first, because all_of is true for an empty map. With 3
        // portals of 12 events it waits for three entries that each stand at 12.
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] {
            return acked_.size() == static_cast<std::size_t>(portals_) &&
                   std::all_of(acked_.begin(), acked_.end(),
                               [&](const auto& entry) { return entry.second == perPortal_; });
        });
    }

    EventLoop& Loop() { return loop_; }

    bool AcknowledgedUnread()
    {
        std::lock_guard lock(mutex_);
        return acknowledgedUnread_;
    }

private:
    // Runs on an acknowledgement from the output. One call may stand for a whole batch, in which
    // case seq is the last event of it.
    void Acknowledged(const std::string& portal, std::int64_t seq)
    {
        std::set<std::string> read;
        // A batch's request id names its first and last event, as in
        // "site/p1/c0de/1..site/p1/c0de/4". What follows the ".." is the event that the
        // acknowledgement will name; an id without it is taken whole.
        for (const ReceivedRequest& request : receiver_.Requests()) {
            read.insert(request.id.substr(
                request.id.rfind("..") == std::string::npos ? 0 : request.id.rfind("..") + 2));
        }
        std::string id = "site/";
        id.append(portal).append("/c0de/").append(std::to_string(seq));
        std::lock_guard lock(mutex_);
        // Set by either breach: the receiver had not read the event, or the number did not rise. A
        // portal's first lookup gives 0, below the first seq of 1. Once set it stays set, so the
        // test can ask at the end.
        acknowledgedUnread_ |= !read.contains(id) || seq <= acked_[portal];
        acked_[portal] = seq;
        changed_.notify_all();
    }

    int portals_;
    int perPortal_;
    WebhookReceiver& receiver_;
    EventLoop loop_;
    // The thread starts while the object is still being built, so loop_ has to be declared before
    // it. The members below are touched by callbacks that HandOver connects later.
    std::thread thread_{[this] { loop_.Run(); }};
    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::string, std::int64_t> acked_;
    bool acknowledgedUnread_ = false;
};

// Shared by the receivers and the outputs here, so that the receiver can check each signature.
const std::vector<std::uint8_t> kKey =
    *ParseWebhookSecret("whgxl_GkQU2h4JPWokZwrDPK2CPUAMx9UaZoTo");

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
        // A single event is sent as an object and a batch as an array, each with its own content
        // type. The single one is wrapped in an array so that the loop below handles both.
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
            // After 1, 2, 3 a repeated 3 passes, being no more than 4, while a 5 fails because 4
            // is missing. The highest seq is kept through repeats, so a resent event doesn't lower
            // it.
            EXPECT_LE(seq, highest[portal] + 1) << portal << " skipped to " << seq;
            highest[portal] = std::max(highest[portal], seq);
        }
    }
    // A portal of which nothing arrived has no entry, so the loop below would not notice it.
    ASSERT_EQ(highest.size(), static_cast<std::size_t>(portals));
    for (const auto& [portal, seq] : highest) {
        EXPECT_EQ(seq, perPortal) << portal;
    }
}

WebhookSettings Settings(const WebhookReceiver& receiver, std::size_t batch)
{
    WebhookSettings settings;
    settings.name = "hook";
    settings.url = receiver.Url();
    settings.key = kKey;
    settings.batch = batch;
    // Shorter than the 1500 ms a slow receiver takes in the trouble test, so that a slow answer
    // counts as a failed attempt.
    settings.timeout = 300ms;
    // Short waits between attempts let the tests go through many failures quickly.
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
        // Declared outside the inner scope, so the record of acknowledgements is still there to be
        // checked once the output is gone.
        Forwarding forwarding(3, 12, receiver);
        MetricsRegistry metrics;
        {
            WebhookOutput output(Settings(receiver, c.batch), forwarding.Loop(), metrics);
            forwarding.HandOver(output);
            ASSERT_TRUE(forwarding.WaitAllAcknowledged(60s));
            // 3 portals of 12 events. Events are counted, not requests, and one sent again after a
            // failure counts once.
            EXPECT_EQ(output.Delivered(), 36U);
            EXPECT_GE(output.FailedAttempts(), 1U);
            // The loop's tasks and callbacks refer to the output, so the loop ends before the
            // output leaves scope.
            forwarding.Stop();
        }
        EXPECT_FALSE(forwarding.AcknowledgedUnread());
        ExpectEveryEventInOrder(receiver, 3, 12);
        // Each scripted 500 is one request counted under its status.
        EXPECT_EQ(
            metrics.Value("talvexd_webhook_requests_total",
                          {{"output", "hook"}, {"outcome", "500"}}),
            static_cast<double>(std::count(c.answers.begin(), c.answers.end(), kServerError)));
    }
}

TEST(WebhookOutput, AReceiverThatIsDownThenHangsUpMidRequestGetsEverythingWhenItComesUp)
{
    // Starts down, so that the first attempts find nobody to connect to.
    WebhookReceiver receiver(kKey, true);
    Forwarding forwarding(2, 10, receiver);
    MetricsRegistry metrics;
    WebhookOutput output(Settings(receiver, 4), forwarding.Loop(), metrics);
    forwarding.HandOver(output);
    // Refused connections are counted; nothing is delivered meanwhile.
    while (output.FailedAttempts() < 3) {
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(output.Delivered(), 0U);
    EXPECT_GE(metrics.Value("talvexd_webhook_requests_total",
                            {{"output", "hook"}, {"outcome", "no_answer"}}),
              3.0);
    // From here on connections succeed but requests are cut short, a different failure from a
    // refused connection. It must not count as a delivery either.
    receiver.CutEveryRequest();
    while (receiver.CutRequests() < 3) {
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(output.Delivered(), 0U);
    receiver.ComeUp();
    ASSERT_TRUE(forwarding.WaitAllAcknowledged(60s));
    forwarding.Stop();
    EXPECT_FALSE(forwarding.AcknowledgedUnread());
    // Also shows that the failed attempts lost nothing and left no gap in the order.
    ExpectEveryEventInOrder(receiver, 2, 10);
}

// A live alarm that went ahead of its portal's backlog while the receiver
// was down goes first once it is back, in a request of its own, and is
// acknowledged alone.
TEST(WebhookOutput, ALiveAlarmGoesAloneAheadOfTheBacklogWhenTheReceiverIsBack)
{
    WebhookReceiver receiver(kKey, true);
    EventLoop loop;
    std::thread running([&] { loop.Run(); });
    MetricsRegistry metrics;
    std::mutex mutex;
    std::vector<std::int64_t> acknowledged;
    // Builds one event of p1. The backlog is historical and not ahead; the live alarm is the
    // reverse.
    const auto event = [](std::int64_t seq, bool historical, bool ahead) {
        OutgoingEvent outgoing;
        outgoing.stored.event.portal = "p1";
        outgoing.stored.event.seq = seq;
        outgoing.historical = historical;
        outgoing.ahead = ahead;
        outgoing.body = {{"id", "site/p1/c0de/" + std::to_string(seq)},
                         {"data", {{"portal", "p1"}, {"seq", seq}, {"historical", historical}}}};
        return outgoing;
    };
    {
        WebhookOutput output(Settings(receiver, 4), loop, metrics);
        output.Connect(
            [&](const std::string&, std::int64_t seq) {
                std::lock_guard lock(mutex);
                acknowledged.push_back(seq);
            },
            [](const std::string&) {});
        // Lets the test wait until both Send calls have run on the loop's thread, so that backlog
        // and alarm are queued before the receiver comes up.
        std::promise<void> handed;
        loop.Post([&] {
            std::vector<OutgoingEvent> backlog;
            // Eight events at a batch size of 4 make two full requests, and the alarm makes a
            // third.
            for (std::int64_t seq = 1; seq <= 8; ++seq) {
                backlog.push_back(event(seq, true, false));
            }
            output.Send("p1", backlog);
            output.Send("p1", {event(9, false, true)});
            handed.set_value();
        });
        handed.get_future().wait();
        // Within a time limit, so the loop's thread is always joined.
        const auto waitFor = [](const std::function<bool()>& done) {
            const auto deadline = std::chrono::steady_clock::now() + 60s;
            while (!done() && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(5ms);
            }
            return done();
        };
        // The second attempt from now began once both were queued.
        const std::uint64_t failed = output.FailedAttempts();
        // EXPECT rather than ASSERT until the join below: an early return would destroy a thread
        // that is still joinable and end the process.
        EXPECT_TRUE(waitFor([&] { return output.FailedAttempts() >= failed + 2; }));
        receiver.ComeUp();
        EXPECT_TRUE(waitFor([&] {
            std::lock_guard lock(mutex);
            // One acknowledgement for the alarm and one for each of the two batches.
            return acknowledged.size() >= 3;
        }));
        // Stopped and joined while the output is still alive, since the loop may be running its
        // callbacks.
        loop.Stop();
        running.join();
    }
    const std::vector<ReceivedRequest> requests = receiver.Requests();
    // An ASSERT, because the lines below index the three requests.
    ASSERT_EQ(requests.size(), 3U);
    // A batch of its own.
    EXPECT_EQ(requests[0].id, "site/p1/c0de/9..site/p1/c0de/9");
    EXPECT_EQ(requests[1].id, "site/p1/c0de/1..site/p1/c0de/4");
    EXPECT_EQ(requests[2].id, "site/p1/c0de/5..site/p1/c0de/8");
    // The 9 stands for the alarm alone. If it were read as everything up to 9, the backlog of 1 to
    // 8 would count as delivered before it was sent.
    EXPECT_EQ(acknowledged, (std::vector<std::int64_t>{9, 4, 8}));
}

// A receiver with a certificate made here for 127.0.0.1: refused while the
// output trusts only the system's authorities, delivered to once the output
// is given that certificate as its authority.
TEST(WebhookOutput, TlsIsVerifiedAndAnUntrustedReceiverGetsNothing)
{
    tools::ScratchDirectory folder;
    const std::string cert = (folder.Path() / "cert.pem").string();
    const std::string key = (folder.Path() / "key.pem").string();
    // Makes a self-signed certificate, which can therefore serve as its own authority later on.
    // The address is given as a subjectAltName because that is where a TLS client looks when it
    // connects to an IP address.
    tools::ChildProcess openssl(
        TALVEX_OPENSSL_PATH,
        {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert, "-days",
         "1", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
    // Without both files the receiver below could not offer TLS, so the test stops here.
    ASSERT_EQ(openssl.Wait(60s), 0) << openssl.Stderr();
    WebhookReceiver receiver(kKey, false, WebhookReceiver::Tls{cert, key});
    MetricsRegistry metrics;
    {
        Forwarding forwarding(1, 3, receiver);
        WebhookOutput output(Settings(receiver, 1), forwarding.Loop(), metrics);
        forwarding.HandOver(output);
        while (output.FailedAttempts() < 3) {
            std::this_thread::sleep_for(5ms);
        }
        EXPECT_EQ(output.Delivered(), 0U);
        // Stronger than a missing acknowledgement: the receiver did not get to read a request at
        // all.
        EXPECT_TRUE(receiver.Requests().empty());
        forwarding.Stop();
    }
    // A fresh start with the same three events and an empty record of acknowledgements, against
    // the same receiver.
    Forwarding forwarding(1, 3, receiver);
    WebhookSettings trusting = Settings(receiver, 1);
    // The one setting that differs from the first attempt, so the delivery can be put down to it.
    trusting.caFile = cert;
    WebhookOutput output(trusting, forwarding.Loop(), metrics);
    forwarding.HandOver(output);
    ASSERT_TRUE(forwarding.WaitAllAcknowledged(60s));
    forwarding.Stop();
    ExpectEveryEventInOrder(receiver, 1, 3);
}

TEST(WebhookSignature, MatchesThePublishedExampleAndRefusesAnyChange)
{
    const std::string id = "msg_p5jXN8AQM9LWM0D4loKWxJek";
    const std::string body = R"({"test": 2432232314})";
    const std::string signature = "v1,g0hM9SsE+OTPJTGt/tmIKtSyZlE3uFJELVlNIOLJ1OE=";
    EXPECT_EQ(SignWebhook(kKey, id, 1614265330, body), signature);
    // The header may carry several signatures separated by spaces; one that matches is enough,
    // even after one that doesn't.
    EXPECT_TRUE(WebhookSignatureMatches(kKey, id, 1614265330, body, "v1,other " + signature));
    // One second later than the signed time. The time, the body and the id are each changed in
    // turn, which shows that the signature covers all three.
    EXPECT_FALSE(WebhookSignatureMatches(kKey, id, 1614265331, body, signature));
    EXPECT_FALSE(WebhookSignatureMatches(kKey, id, 1614265330, body + " ", signature));
    EXPECT_FALSE(WebhookSignatureMatches(kKey, id + "x", 1614265330, body, signature));
    EXPECT_FALSE(WebhookSignatureMatches(kKey, id, 1614265330, body, ""));
}

TEST(WebhookSignature, SecretsAreReadOnlyInTheirOwnForm)
{
    // Blanks and a line end around the secret are dropped, as when it is read from a text file.
    EXPECT_TRUE(ParseWebhookSecret("  whgxl_GkQU2h4JPWokZwrDPK2CPUAMx9UaZoTo\n"));
    EXPECT_FALSE(ParseWebhookSecret("MfUB1a5RAKbbLzoQBX0NTYUYj5MlDvLh"));
    // The prefix alone leaves no key, which is refused rather than taken as an empty one.
    EXPECT_FALSE(ParseWebhookSecret("whsec_"));
    EXPECT_FALSE(ParseWebhookSecret("whsec_not*base64"));
    // Four base64 characters carry 24 bits, which make three bytes.
    EXPECT_EQ(ParseWebhookSecret("whsec_AAEC")->size(), 3U);
}

TEST(WebhookUrls, AreHttpOrHttpsWithAHost)
{
    EXPECT_EQ(ParseWebhookUrl("https://example.test:8443/in/events")->origin,
              "https://example.test:8443");
    EXPECT_EQ(ParseWebhookUrl("https://example.test:8443/in/events")->path, "/in/events");
    // An address without a path gets "/", so that a request can be made from it.
    EXPECT_EQ(ParseWebhookUrl("http://127.0.0.1:9")->path, "/");
    EXPECT_FALSE(ParseWebhookUrl("ftp://example.test/"));
    // Three slashes leave the host empty, which is refused although the scheme is right.
    EXPECT_FALSE(ParseWebhookUrl("https:///path"));
    EXPECT_FALSE(ParseWebhookUrl("example.test/path"));
}

}  // namespace
}  // namespace talvex::gateway
