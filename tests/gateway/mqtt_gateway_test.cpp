// talvexd with its MQTT output end to end: real simulated portals, the real
// store file, a real Mosquitto broker and consumers on it. Every event
// reaches the consumer as the store holds it, across broker outages and
// kill -9 of the gateway; the retained records tell what is current.
#include <gtest/gtest.h>

#include <random>

#include "api_gateway_process.h"
#include "broker_process.h"
#include "mqtt_delivery.h"
#include "mqtt_peer.h"
#include "scratch_directory.h"
#include "sim_process.h"

namespace talvex::gateway {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::BrokerProcess;
using testing::CheckDelivery;
using testing::MqttPeer;
using testing::PeerOptions;
using testing::ReceivedEvents;
using testing::StoredEvents;
using testing::WaitUntil;

constexpr auto kLimit = 60s;
const std::string kStatus = "talvex/v1/lib-04/gw/gw1/status";

class MqttGatewayTest : public ::testing::Test {
protected:
    // The gateway's configuration for `sims`' controllers, one portal each.
    std::string Config(const std::vector<const tools::SimProcess*>& sims,
                       const std::string& mqttExtra = "")
    {
        std::string config =
            "[gateway]\nsite = \"lib-04\"\nid = \"gw1\"\npoll_interval_ms = 20\n\n"
            "[store]\npath = \"" +
            (scratch_.Path() / "store.db").string() +
            "\"\n\n[http]\nlisten = \"127.0.0.1:0\"\n\n[outputs.mqtt]\nport = " +
            std::to_string(broker_.Port()) +
            "\nreconnect_initial_ms = 50\nreconnect_max_ms = 500\n" + mqttExtra + "\n";
        int number = 1;
        for (const tools::SimProcess* sim : sims) {
            for (const tools::SimStation& station : sim->Stations()) {
                config += "[[portal]]\nid = \"p" + std::to_string(number++) + "\"\nnet = \"" +
                          station.host + ":" + std::to_string(station.port) + "\"\n";
            }
        }
        return config;
    }

    // A consumer whose session the broker keeps across its own restarts.
    std::unique_ptr<MqttPeer> Consumer(const std::string& id)
    {
        PeerOptions options;
        options.clientId = id;
        auto peer = std::make_unique<MqttPeer>(broker_.Port(), options);
        EXPECT_LT(peer->Subscribe("talvex/v1/lib-04/#"), 0x80);
        return peer;
    }

    static json Last(const MqttPeer& peer, const std::string& topic)
    {
        const auto messages = peer.On(topic);
        return messages.empty() ? json() : json::parse(messages.back().payload, nullptr, false);
    }

    // Waits until the consumer holds every event of the store.
    static testing::DeliveryReport Drained(ApiGatewayProcess& gateway, MqttPeer& consumer)
    {
        testing::DeliveryReport report;
        WaitUntil(
            [&] {
                report = CheckDelivery(StoredEvents(gateway), ReceivedEvents(consumer.Messages()));
                return report.Complete() && report.stored > 0;
            },
            kLimit);
        return report;
    }

    tools::ScratchDirectory scratch_;
    BrokerProcess broker_{scratch_.Path() / "broker"};
};

TEST_F(MqttGatewayTest, EventsArriveAsStoredWithRecordsThatTellWhatIsCurrent)
{
    tools::SimProcess sim(
        {"--tcp", "127.0.0.1:0", "--tcp", "127.0.0.1:0", "--backlog", "10", "--interval", "0"});
    auto consumer = Consumer("consumer-records");
    std::string firstSession;
    std::vector<json> before;
    {
        ApiGatewayProcess gateway(scratch_.Path(), Config({&sim}));
        const testing::DeliveryReport report = Drained(gateway, *consumer);
        ASSERT_TRUE(report.Complete()) << report.Summary() << gateway.Stderr();
        EXPECT_EQ(report.duplicates, 0U) << report.Summary();
        before = StoredEvents(gateway);
        const json status = Last(*consumer, kStatus);
        EXPECT_EQ(status["state"], "online");
        firstSession = status["session"];
        for (const std::string portal : {"p1", "p2"}) {
            ASSERT_TRUE(WaitUntil(
                [&] {
                    return Last(*consumer,
                                "talvex/v1/lib-04/portal/" + portal + "/status")["link"] == "up";
                },
                kLimit));
            const json portalStatus =
                Last(*consumer, "talvex/v1/lib-04/portal/" + portal + "/status");
            EXPECT_EQ(portalStatus["session"], firstSession);
            const json meta = Last(*consumer, "talvex/v1/lib-04/portal/" + portal + "/meta");
            EXPECT_EQ(meta["info"], "01 04 02") << meta.dump();
        }
        EXPECT_EQ(gateway.Stop(), 0) << gateway.Stderr();
    }
    // A stop says offline, under the same session.
    EXPECT_EQ(Last(*consumer, kStatus)["state"], "offline");
    EXPECT_EQ(Last(*consumer, kStatus)["session"], firstSession);

    // A new run: a new session, the same ids for what was stored before.
    ApiGatewayProcess gateway(scratch_.Path(), Config({&sim}));
    ASSERT_TRUE(WaitUntil([&] { return Last(*consumer, kStatus)["state"] == "online"; }, kLimit));
    EXPECT_NE(Last(*consumer, kStatus)["session"], firstSession);
    const std::vector<json> after = StoredEvents(gateway);
    ASSERT_GE(after.size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(after[i]["id"], before[i]["id"]);
    }
    // A gateway that dies leaves its will: offline, retained for consumers to come.
    gateway.Stop(SIGKILL);
    ASSERT_TRUE(WaitUntil([&] { return Last(*consumer, kStatus)["state"] == "offline"; }, kLimit));
    MqttPeer late(broker_.Port());
    ASSERT_LT(late.Subscribe(kStatus), 0x80);
    ASSERT_TRUE(late.WaitFor([](const auto& all) { return !all.empty(); }, kLimit));
    EXPECT_TRUE(late.Messages().front().retained);
    EXPECT_EQ(json::parse(late.Messages().front().payload)["state"], "offline");
}

// The broker stopped and started again at random moments while portals keep
// producing, one of the outages long enough for hundreds of events to wait
// in the store; then the portals stop and everything stored must have
// reached the consumer.
TEST_F(MqttGatewayTest, BrokerOutagesUnderLoadLoseNothing)
{
    tools::SimProcess sim({"--tcp", "127.0.0.1:0", "--tcp", "127.0.0.1:0", "--tcp", "127.0.0.1:0",
                           "--backlog", "20", "--interval", "15", "--seed", "3"});
    auto consumer = Consumer("consumer-outages");
    ApiGatewayProcess gateway(scratch_.Path(), Config({&sim}, "max_inflight = 32\n"));
    std::mt19937 random(19);
    const auto received = [&] { return ReceivedEvents(consumer->Messages()).size(); };
    const std::size_t outages = 4;
    for (std::size_t outage = 0; outage < outages; ++outage) {
        const std::size_t now = received();
        const std::size_t more = std::uniform_int_distribution<std::size_t>(5, 60)(random);
        ASSERT_TRUE(WaitUntil([&] { return received() >= now + more; }, kLimit))
            << gateway.Stderr();
        broker_.Stop();
        // The long stretch: the store gains a few hundred events meanwhile.
        const std::size_t stored = StoredEvents(gateway).size();
        const std::size_t backlog = outage == 1 ? 300 : 10;
        ASSERT_TRUE(
            WaitUntil([&] { return StoredEvents(gateway).size() >= stored + backlog; }, kLimit));
        broker_.Start();
        ASSERT_TRUE(consumer->WaitConnected(kLimit));
    }
    sim.Stop();
    const testing::DeliveryReport report = Drained(gateway, *consumer);
    EXPECT_TRUE(report.Complete()) << report.Summary() << gateway.Stderr();
    std::cout << "broker outages: " << outages << ", " << report.Summary() << "\n";
}

TEST_F(MqttGatewayTest, GatewayKilledWhilePublishingLosesNothing)
{
    tools::SimProcess sim({"--tcp", "127.0.0.1:0", "--tcp", "127.0.0.1:0", "--backlog", "40",
                           "--interval", "10", "--seed", "5"});
    auto consumer = Consumer("consumer-kills");
    std::mt19937 random(23);
    const auto received = [&] { return ReceivedEvents(consumer->Messages()).size(); };
    const int kills = 5;
    for (int kill = 0; kill < kills; ++kill) {
        ApiGatewayProcess gateway(scratch_.Path(), Config({&sim}));
        const std::size_t now = received();
        const std::size_t more = std::uniform_int_distribution<std::size_t>(1, 80)(random);
        ASSERT_TRUE(WaitUntil([&] { return received() >= now + more; }, kLimit))
            << gateway.Stderr();
        gateway.Stop(SIGKILL);
    }
    ApiGatewayProcess gateway(scratch_.Path(), Config({&sim}));
    sim.Stop();
    const testing::DeliveryReport report = Drained(gateway, *consumer);
    EXPECT_TRUE(report.Complete()) << report.Summary() << gateway.Stderr();
    std::cout << "gateway kills: " << kills << ", " << report.Summary() << "\n";
}

}  // namespace
}  // namespace talvex::gateway
