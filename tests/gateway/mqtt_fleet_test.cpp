// A fleet across brokers: three gateways, each with its own simulated
// portals, publish to a site broker bridged to a central one, where two
// consumers share one subscription. Every event of every gateway is
// consumed at least once, also across a restart of the site broker that
// carries the bridge.
#include <gtest/gtest.h>

#include <map>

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
using testing::MqttPeer;
using testing::PeerOptions;
using testing::WaitUntil;

constexpr auto kLimit = 90s;
constexpr int kGateways = 3;

std::string GatewayConfig(const std::filesystem::path& folder,
                          int index,
                          std::uint16_t brokerPort,
                          const tools::SimProcess& sim)
{
    std::string config = "[gateway]\nsite = \"site-" + std::to_string(index) +
                         "\"\nid = \"gw\"\npoll_interval_ms = 20\n\n[store]\npath = \"" +
                         (folder / "store.db").string() +
                         "\"\n\n[http]\nlisten = \"127.0.0.1:0\"\n\n[outputs.mqtt]\nport = " +
                         std::to_string(brokerPort) +
                         "\nreconnect_initial_ms = 50\nreconnect_max_ms = 500\n";
    int number = 1;
    for (const tools::SimStation& station : sim.Stations()) {
        config += "[[portal]]\nid = \"p" + std::to_string(number++) + "\"\nnet = \"" +
                  station.host + ":" + std::to_string(station.port) + "\"\n";
    }
    return config;
}

TEST(MqttFleet, ThreeGatewaysThroughABridgeToSharedConsumers)
{
    tools::ScratchDirectory scratch;
    BrokerProcess central(scratch.Path() / "central");
    // The bridge keeps its own session at the central broker and queues in
    // the site broker's persistence while the link is down.
    BrokerProcess site(scratch.Path() / "site", [&](std::uint16_t) {
        return "allow_anonymous true\nconnection central\naddress 127.0.0.1:" +
               std::to_string(central.Port()) +
               "\ntopic talvex/v1/# out 1\ncleansession false\nlocal_clientid site-bridge-local\n"
               "remote_clientid site-bridge\nbridge_protocol_version mqttv50\n"
               "restart_timeout 1\n";
    });
    std::vector<std::unique_ptr<MqttPeer>> consumers;
    for (int i = 0; i < 2; ++i) {
        PeerOptions options;
        options.clientId = "fleet-consumer-" + std::to_string(i);
        consumers.push_back(std::make_unique<MqttPeer>(central.Port(), options));
        ASSERT_LT(consumers.back()->Subscribe("$share/fleet/talvex/v1/+/portal/+/event/#"), 0x80);
    }
    const auto consumed = [&] {
        std::vector<json> all;
        for (const auto& consumer : consumers) {
            for (json& event : testing::ReceivedEvents(consumer->Messages())) {
                all.push_back(std::move(event));
            }
        }
        return all;
    };

    std::vector<std::unique_ptr<tools::SimProcess>> sims;
    std::vector<std::unique_ptr<ApiGatewayProcess>> gateways;
    for (int i = 0; i < kGateways; ++i) {
        sims.push_back(std::make_unique<tools::SimProcess>(
            std::vector<std::string>{"--tcp", "127.0.0.1:0", "--tcp", "127.0.0.1:0", "--backlog",
                                     "10", "--interval", "20", "--seed", std::to_string(11 + i)}));
        const std::filesystem::path folder = scratch.Path() / ("gw" + std::to_string(i));
        std::filesystem::create_directories(folder);
        gateways.push_back(std::make_unique<ApiGatewayProcess>(
            folder, GatewayConfig(folder, i, site.Port(), *sims.back())));
    }
    // Some traffic through, then the site broker (and its bridge) restarts.
    ASSERT_TRUE(WaitUntil([&] { return consumed().size() >= 100; }, kLimit));
    site.Stop();
    site.Start();
    const std::size_t before = consumed().size();
    ASSERT_TRUE(WaitUntil([&] { return consumed().size() >= before + 100; }, kLimit)) << site.Log();
    for (auto& sim : sims) {
        sim->Stop();
    }

    // Each gateway's store against what the two consumers took together.
    const std::vector<json> events = consumed();
    std::size_t stored = 0;
    std::size_t duplicates = 0;
    for (int i = 0; i < kGateways; ++i) {
        SCOPED_TRACE(i);
        const std::string source = "talvex://site-" + std::to_string(i) + "/";
        testing::DeliveryReport report;
        ASSERT_TRUE(WaitUntil(
            [&] {
                std::vector<json> mine;
                for (const json& event : consumed()) {
                    if (event.value("source", "").rfind(source, 0) == 0) {
                        mine.push_back(event);
                    }
                }
                report = testing::CheckDelivery(testing::StoredEvents(*gateways[i]), mine);
                // Shared consumers split a portal's events, so only the
                // union's completeness and content are checked, not order.
                return report.missing == 0 && report.stored > 0;
            },
            kLimit))
            << report.Summary();
        stored += report.stored;
        duplicates += report.duplicates;
    }
    std::size_t first = testing::ReceivedEvents(consumers[0]->Messages()).size();
    std::size_t second = testing::ReceivedEvents(consumers[1]->Messages()).size();
    EXPECT_GT(first, 0U);
    EXPECT_GT(second, 0U);
    std::cout << "fleet: " << kGateways << " gateways, " << stored << " events stored, " << first
              << " + " << second << " consumed, " << duplicates
              << " duplicates, 0 missing, across one site broker restart\n";
}

}  // namespace
}  // namespace talvex::gateway
