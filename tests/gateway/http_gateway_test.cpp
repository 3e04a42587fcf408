// talvexd end to end with its HTTP API and a webhook: a real simulated
// portal, the real store file, a real receiver. What the portal handed out
// reaches the receiver in order and signed, also across a receiver outage;
// the API replays the same events, streams them, and runs commands on the
// portal.
#include <gtest/gtest.h>

#include <Talvex.h>

#include <fstream>
#include <map>
#include <set>
#include <thread>

#include "api_gateway_process.h"
#include "commands/arguments.h"
#include "forward/webhook_signature.h"
#include "scratch_directory.h"
#include "sim_process.h"
#include "webhook_receiver.h"

namespace talvex::gateway {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

const char* kSecret = "whsec_MfKQ9r8GKYqrTwjUPD8ILPZIo2LaLaSw";
const char* kToken = "a-token-for-the-tests-only";
constexpr int kPasses = 12;

// The tag events of every pass the simulator made, person and items: each
// head carries the pass number, the item index and the item count.
bool EveryPassArrived(const std::vector<json>& events)
{
    std::map<int, std::set<int>> items;
    std::map<int, int> counts;
    for (const json& event : events) {
        if (event["type"] != "io.talvex.portal.tag.v1") {
            continue;
        }
        const auto head = ParseHexBytes(event["data"].value("head", ""));
        if (!head || head->size() != 6) {
            continue;
        }
        const int pass = (*head)[2] | ((*head)[3] << 8);
        items[pass].insert((*head)[4]);
        counts[pass] = (*head)[5];
    }
    for (int pass = 1; pass <= kPasses; ++pass) {
        if (items[pass].size() != static_cast<std::size_t>(counts[pass]) + 1) {
            return false;
        }
    }
    return true;
}

class HttpGatewayTest : public ::testing::Test {
protected:
    std::string Config(const std::string& webhookUrl)
    {
        return Config(webhookUrl, sim_, scratch_.Path());
    }

    // The gateway's configuration in `folder`, on `sim`'s first controller.
    static std::string Config(const std::string& webhookUrl,
                              const tools::SimProcess& sim,
                              const std::filesystem::path& folder)
    {
        std::ofstream(folder / "secret") << kSecret << "\n";
        std::ofstream(folder / "token") << kToken << "\n";
        const tools::SimStation& station = sim.First("tcp");
        return "[gateway]\nsite = \"lib-04\"\nid = \"gw1\"\n\n[store]\npath = \"" +
               (folder / "store.db").string() + "\"\n\n[http]\nlisten = \"127.0.0.1:0\"\n" +
               "token_file = \"" + (folder / "token").string() + "\"\n\n" +
               "[[outputs.webhook]]\nname = \"hook\"\nurl = \"" + webhookUrl + "\"\n" +
               "secret_file = \"" + (folder / "secret").string() + "\"\n" +
               "timeout_ms = 2000\nretry_initial_ms = 20\nretry_max_ms = 200\n\n" +
               "[[portal]]\nid = \"p1\"\nnet = \"" + station.host + ":" +
               std::to_string(station.port) + "\"\n";
    }

    // Every event the receiver read, once each, in the order first read.
    static std::vector<json> Delivered(WebhookReceiver& receiver)
    {
        std::vector<json> events;
        std::set<std::string> seen;
        for (const ReceivedRequest& request : receiver.Requests()) {
            EXPECT_TRUE(request.signatureMatches) << request.id;
            const json event = json::parse(request.body);
            if (seen.insert(event["id"]).second) {
                events.push_back(event);
            }
        }
        return events;
    }

    static bool WaitUntil(const std::function<bool()>& done, std::chrono::seconds limit)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(20ms);
        }
        return true;
    }

    tools::ScratchDirectory scratch_;
    tools::SimProcess sim_{{"--tcp", "127.0.0.1:0", "--backlog", std::to_string(kPasses),
                            "--interval", "0", "--seed", "7"}};
};

TEST_F(HttpGatewayTest, EveryEventReachesAReceiverThatWasDownInOrderAndSigned)
{
    WebhookReceiver receiver(*ParseWebhookSecret(kSecret), true);
    ApiGatewayProcess gateway(scratch_.Path(), Config(receiver.Url()));
    // Everything is stored while the receiver is down, and waits in its outbox.
    ASSERT_TRUE(WaitUntil(
        [&] {
            json events = gateway.Get("/api/v1/events?limit=1000")["events"];
            return events.is_array() &&
                   EveryPassArrived(std::vector<json>(events.begin(), events.end()));
        },
        60s))
        << gateway.Stderr();
    EXPECT_TRUE(receiver.Requests().empty());
    receiver.ComeUp();
    ASSERT_TRUE(WaitUntil([&] { return EveryPassArrived(Delivered(receiver)); }, 60s))
        << gateway.Stderr();

    const std::vector<json> delivered = Delivered(receiver);
    std::int64_t last = 0;
    for (const json& event : delivered) {
        EXPECT_EQ(event["data"]["seq"], last + 1) << event.dump();
        last = event["data"]["seq"];
        EXPECT_EQ(event["source"], "talvex://lib-04/p1");
    }
    // The replay holds the same events, in the same order.
    const json replay =
        gateway.Get("/api/v1/events?portal=p1&limit=" + std::to_string(delivered.size()))["events"];
    ASSERT_EQ(replay.size(), delivered.size());
    for (std::size_t i = 0; i < delivered.size(); ++i) {
        EXPECT_EQ(replay[i]["id"], delivered[i]["id"]);
    }
    const json portal = gateway.Get("/api/v1/portals/p1");
    EXPECT_EQ(portal["link"], "up") << portal.dump();
    EXPECT_EQ(gateway.Stop(), 0) << gateway.Stderr();
}

TEST_F(HttpGatewayTest, CommandsReachThePortalAndTheMetricsAndStreamShowItsTraffic)
{
    WebhookReceiver receiver(*ParseWebhookSecret(kSecret));
    ApiGatewayProcess gateway(scratch_.Path(), Config(receiver.Url()));
    ASSERT_TRUE(WaitUntil([&] { return gateway.Get("/api/v1/portals/p1")["link"] == "up"; }, 30s))
        << gateway.Stderr();
    const httplib::Headers auth = {{"Authorization", std::string("Bearer ") + kToken}};
    auto set =
        gateway.Client().Post("/api/v1/portals/p1/commands/set_work_parameters", auth,
                              R"({"request_id":"w1","bytes":"09 08 07 06"})", "application/json");
    ASSERT_TRUE(set);
    EXPECT_EQ(set->status, 200) << set->body;
    auto read = gateway.Client().Post("/api/v1/portals/p1/commands/get_work_parameters", auth, "",
                                      "application/json");
    ASSERT_TRUE(read);
    EXPECT_EQ(json::parse(read->body)["values"]["bytes"], "09 08 07 06") << read->body;
    auto refused = gateway.Client().Post("/api/v1/portals/p1/commands/set_work_parameters", "{}",
                                         "application/json");
    EXPECT_EQ(refused->status, 401);

    // The stream from the store's start carries the passes as they were stored.
    std::string stream;
    httplib::Client streamer("127.0.0.1", gateway.Port());
    streamer.Get("/api/v1/events/stream?after=0", [&](const char* data, std::size_t size) {
        stream.append(data, size);
        return stream.find("event: io.talvex.portal.tag.v1") == std::string::npos;
    });
    EXPECT_NE(stream.find("id: 1\n"), std::string::npos) << stream;

    ASSERT_TRUE(WaitUntil([&] { return EveryPassArrived(Delivered(receiver)); }, 60s));
    auto metrics = gateway.Client().Get("/metrics");
    ASSERT_TRUE(metrics);
    EXPECT_NE(metrics->body.find("talvexd_events_delivered_total{output=\"hook\",portal=\"p1\"}"),
              std::string::npos)
        << metrics->body;
    EXPECT_EQ(metrics->body.find(kToken), std::string::npos);
    EXPECT_EQ(gateway.Client().Get("/healthz")->status, 200);
}

// A command whose call fails on the link leaves the link untrusted: a reply
// still on its way could pass for the next fetch's and the wrong message be
// acknowledged. The worker opens the link again, and polling goes on with
// every pass stored once, in order.
TEST_F(HttpGatewayTest, ACommandFailingOnTheLinkReopensItAndPollingLosesNothing)
{
    struct Case {
        const char* name;
        std::vector<std::string> fault;
        const char* resultName;
    };
    // Faults only on replies to get_work_parameters ('k'); the library waits
    // 1 s for a reply's first byte, so a 1.5 s delay makes a late reply.
    const std::vector<Case> cases = {
        {"dropped", {"--drop"}, "ERR_COMM"},
        {"late", {"--delay", "1500"}, "ERR_COMM"},
        {"corrupt", {"--corrupt-crc"}, "ERR_CRC"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const std::filesystem::path folder = scratch_.Path() / test.name;
        std::filesystem::create_directory(folder);
        // Passes keep coming while the command runs and the link is opened again.
        std::vector<std::string> options = {
            "--tcp", "127.0.0.1:0", "--backlog", "2",          "--interval",
            "150",   "--seed",      "7",         "--fault-on", "k"};
        options.insert(options.end(), test.fault.begin(), test.fault.end());
        tools::SimProcess sim(options);
        WebhookReceiver receiver(*ParseWebhookSecret(kSecret));
        ApiGatewayProcess gateway(folder, Config(receiver.Url(), sim, folder));
        ASSERT_TRUE(
            WaitUntil([&] { return gateway.Get("/api/v1/portals/p1")["link"] == "up"; }, 30s))
            << gateway.Stderr();
        const httplib::Headers auth = {{"Authorization", std::string("Bearer ") + kToken}};
        auto read = gateway.Client().Post("/api/v1/portals/p1/commands/get_work_parameters", auth,
                                          "", "application/json");
        ASSERT_TRUE(read);
        EXPECT_EQ(json::parse(read->body)["result_name"], test.resultName) << read->body;
        ASSERT_TRUE(WaitUntil(
            [&] {
                const json portal = gateway.Get("/api/v1/portals/p1");
                return portal["link"] == "up" && portal["counters"]["reconnects"] >= 1;
            },
            30s))
            << gateway.Stderr();

        ASSERT_TRUE(WaitUntil(
            [&] {
                json events = gateway.Get("/api/v1/events?limit=1000")["events"];
                return events.is_array() &&
                       EveryPassArrived(std::vector<json>(events.begin(), events.end()));
            },
            60s))
            << gateway.Stderr();
        const json events = gateway.Get("/api/v1/events?portal=p1&limit=1000")["events"];
        std::int64_t last = 0;
        std::set<std::string> heads;
        for (const json& event : events) {
            EXPECT_EQ(event["data"]["seq"], last + 1) << event.dump();
            last = event["data"]["seq"];
            if (event["type"] == "io.talvex.portal.tag.v1" &&
                !event["data"].value("redelivery_suspected", false)) {
                EXPECT_TRUE(heads.insert(event["data"].value("head", "")).second)
                    << "stored twice: " << event.dump();
            }
        }
        const json portal = gateway.Get("/api/v1/portals/p1");
        EXPECT_GE(portal["counters"]["exchange_errors"], 1) << portal.dump();
        EXPECT_EQ(gateway.Stop(), 0) << gateway.Stderr();
    }
}

TEST_F(HttpGatewayTest, ABadWebhookOrListenSectionIsReportedWithItsLine)
{
    std::ofstream(scratch_.Path() / "bad.toml")
        << "[gateway]\nsite = \"s\"\nid = \"g\"\n\n[store]\npath = \""
        << (scratch_.Path() / "store.db").string()
        << "\"\n\n[http]\nlisten = \"0.0.0.0:8080\"\n\n[[outputs.webhook]]\nurl = \"ftp://x\"\n"
           "secret_file = \""
        << (scratch_.Path() / "missing").string() << "\"\nbatch = 0\n";
    tools::ChildProcess check(TALVEXD_PATH,
                              {"--check-config", (scratch_.Path() / "bad.toml").string()});
    EXPECT_EQ(check.Wait(20s), 78);
    const std::string errors = check.Stderr();
    EXPECT_NE(errors.find("bad.toml:12: outputs.webhook[0].url: expected an http"),
              std::string::npos)
        << errors;
    EXPECT_NE(errors.find("outputs.webhook[0].secret_file: cannot read a secret"),
              std::string::npos)
        << errors;
    EXPECT_NE(errors.find("outputs.webhook[0].batch: expected 1 to 1000"), std::string::npos)
        << errors;
    EXPECT_NE(
        errors.find("bad.toml:9: http.listen: 0.0.0.0 is beyond loopback: set http.token_file too"),
        std::string::npos)
        << errors;
}

}  // namespace
}  // namespace talvex::gateway
