// talvexd with its MQTT output end to end: real simulated portals, the real
// store file, a real Mosquitto broker and consumers on it. Every event
// reaches the consumer as the store holds it, across broker outages and
// kill -9 of the gateway; the retained records tell what is current.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <optional>
#include <random>
#include <regex>
#include <set>

#include "api_gateway_process.h"
#include "broker_process.h"
#include "events/event.h"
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

std::string CountsTopic(const std::string& portal)
{
    return "talvex/v1/lib-04/portal/" + portal + "/counts";
}

// The payload field a discovery template such as "{{ value_json['in'] }}"
// reads; empty for any other template.
std::string TemplateField(const std::string& text)
{
    static const std::regex kField(R"(\{\{ value_json\['([a-z_]+)'\] \}\})");
    std::smatch match;
    return std::regex_match(text, match, kField) ? match[1].str() : std::string();
}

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

    // Waits until the running gateway says so and shows `portal` up in the
    // same session: its command subscription is then in place.
    void AwaitPortalUp(const std::string& portal)
    {
        MqttPeer watcher(broker_.Port());
        const std::string status = "talvex/v1/lib-04/portal/" + portal + "/status";
        ASSERT_LT(watcher.Subscribe(kStatus), 0x80);
        ASSERT_LT(watcher.Subscribe(status), 0x80);
        ASSERT_TRUE(WaitUntil(
            [&] {
                const json gateway = Last(watcher, kStatus);
                const json link = Last(watcher, status);
                return gateway.is_object() && link.is_object() && gateway["state"] == "online" &&
                       link["link"] == "up" && link["session"] == gateway["session"];
            },
            kLimit));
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
        // Discovery is off by default: the broker sends what the first filter
        // holds retained before it answers the second, and it holds nothing.
        MqttPeer probe(broker_.Port());
        ASSERT_LT(probe.Subscribe("homeassistant/#"), 0x80);
        ASSERT_LT(probe.Subscribe(kStatus), 0x80);
        ASSERT_TRUE(probe.WaitFor([](const auto& all) { return !all.empty(); }, kLimit));
        EXPECT_EQ(probe.Messages().front().topic, kStatus);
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

// With discovery on, every portal is announced as a device by retained
// records; each names topics the gateway publishes and the fields its
// templates read are there.
TEST_F(MqttGatewayTest, DiscoveryRecordsPointAtWhatTheGatewayPublishes)
{
    tools::SimProcess sim({"--tcp", "127.0.0.1:0", "--tcp", "127.0.0.1:0", "--backlog", "30",
                           "--interval", "20", "--seed", "7"});
    auto consumer = Consumer("consumer-discovery");
    ApiGatewayProcess gateway(
        scratch_.Path(), Config({&sim}, "home_assistant = true\ndiscovery_prefix = \"ha/test\"\n"));
    const std::vector<std::string> configs = {
        "ha/test/event/talvex_lib-04_p1/eas/config",
        "ha/test/binary_sensor/talvex_lib-04_p1/link/config",
        "ha/test/sensor/talvex_lib-04_p1/people_in/config",
        "ha/test/sensor/talvex_lib-04_p1/people_out/config",
        "ha/test/event/talvex_lib-04_p2/eas/config",
        "ha/test/binary_sensor/talvex_lib-04_p2/link/config",
        "ha/test/sensor/talvex_lib-04_p2/people_in/config",
        "ha/test/sensor/talvex_lib-04_p2/people_out/config",
    };
    AwaitPortalUp("p1");
    AwaitPortalUp("p2");
    // A consumer that comes later finds them retained.
    MqttPeer late(broker_.Port());
    ASSERT_LT(late.Subscribe("ha/test/#"), 0x80);
    ASSERT_TRUE(late.WaitFor([&](const auto& all) { return all.size() >= configs.size(); }, kLimit))
        << gateway.Stderr();
    for (const std::string& topic : configs) {
        const auto messages = late.On(topic);
        ASSERT_EQ(messages.size(), 1U) << topic;
        EXPECT_TRUE(messages.front().retained) << topic;
        const json config = json::parse(messages.front().payload);
        const std::string portal = topic.find("_p1/") != std::string::npos ? "p1" : "p2";
        EXPECT_EQ(config["device"]["identifiers"], json::array({"talvex_lib-04_" + portal}));
        EXPECT_EQ(config["availability"][0]["topic"], kStatus);
        EXPECT_EQ(config["availability"][0]["payload_available"],
                  Last(*consumer, kStatus)["state"]);
        const std::string stateTopic = config["state_topic"];
        if (topic.find("/binary_sensor/") != std::string::npos) {
            EXPECT_EQ(config["device_class"], "connectivity");
            EXPECT_EQ(stateTopic, "talvex/v1/lib-04/portal/" + portal + "/status");
            EXPECT_EQ(Last(*consumer, stateTopic)["link"], "up");
        } else if (topic.find("/sensor/") != std::string::npos) {
            // A daily count: it grows through the day, back to zero at the next.
            EXPECT_EQ(config["state_class"], "total_increasing");
            EXPECT_EQ(config["unit_of_measurement"], "people");
            EXPECT_EQ(stateTopic, CountsTopic(portal));
            const std::string field = TemplateField(config["value_template"]);
            EXPECT_EQ(field, topic.find("/people_in/") != std::string::npos ? "in" : "out");
            ASSERT_TRUE(WaitUntil([&] { return Last(*consumer, stateTopic).is_object(); }, kLimit))
                << stateTopic;
            EXPECT_TRUE(Last(*consumer, stateTopic)[field].is_number_unsigned())
                << Last(*consumer, stateTopic).dump();
        } else {
            EXPECT_EQ(config["event_types"], json::array({"eas"}));
            EXPECT_EQ(stateTopic, "talvex/v1/lib-04/portal/" + portal + "/event/eas");
            // Passes go on until an unpaid item leaves through this portal.
            ASSERT_TRUE(WaitUntil([&] { return !consumer->On(stateTopic).empty(); }, kLimit))
                << stateTopic;
            const json alarm = json::parse(consumer->On(stateTopic).front().payload);
            EXPECT_EQ(alarm["type"], "io.talvex.portal.eas.v1");
            EXPECT_TRUE(alarm["data"]["seq"].is_number());
            EXPECT_TRUE(alarm["data"]["historical"].is_boolean());
        }
    }
    // The gateway going away makes every entity unavailable.
    EXPECT_EQ(gateway.Stop(), 0) << gateway.Stderr();
    EXPECT_EQ(Last(*consumer, kStatus)["state"], "offline");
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

// A command sent through the broker and its answer: on the MQTT 5 response
// topic with the correlation data, or on …/response for 3.1.1.
class Commander {
public:
    Commander(std::uint16_t port, int protocol)
        : protocol_(protocol), peer_(port, PeerOptions{"", protocol, "", "", ""})
    {
        EXPECT_LT(peer_.Subscribe(protocol == 5 ? "talvex/v1/lib-04/reply/test/#"
                                                : "talvex/v1/lib-04/portal/+/cmd/+/response"),
                  0x80);
    }

    // Sends without waiting; the answer is Answer(tag).
    void Send(const std::string& portal,
              const std::string& command,
              const json& body,
              const std::string& tag,
              std::optional<std::uint32_t> expiry = std::nullopt)
    {
        testing::PeerPublication publication;
        publication.topic = "talvex/v1/lib-04/portal/" + portal + "/cmd/" + command;
        publication.payload = body.dump();
        if (protocol_ == 5) {
            publication.responseTopic = "talvex/v1/lib-04/reply/test/" + tag;
            publication.correlationData = "corr-" + tag;
            publication.expirySeconds = expiry;
        }
        ASSERT_LT(peer_.Publish(publication), 0x80);
        topics_[tag] =
            protocol_ == 5 ? *publication.responseTopic : publication.topic + "/response";
    }

    // The answers on the tag's topic, in order.
    std::vector<json> Answers(const std::string& tag, std::size_t count)
    {
        const std::string topic = topics_[tag];
        peer_.WaitFor(
            [&](const std::vector<testing::PeerMessage>& all) {
                return static_cast<std::size_t>(std::count_if(all.begin(), all.end(),
                                                              [&](const testing::PeerMessage& m) {
                                                                  return m.topic == topic;
                                                              })) >= count;
            },
            kLimit);
        std::vector<json> answers;
        for (const testing::PeerMessage& message : peer_.On(topic)) {
            if (protocol_ == 5) {
                EXPECT_EQ(message.correlationData, "corr-" + tag);
            }
            answers.push_back(json::parse(message.payload, nullptr, false));
        }
        return answers;
    }

    json Run(const std::string& portal,
             const std::string& command,
             const json& body,
             const std::string& tag)
    {
        Send(portal, command, body, tag);
        const std::vector<json> answers = Answers(tag, 1);
        return answers.empty() ? json() : answers.front();
    }

private:
    int protocol_;
    MqttPeer peer_;
    std::map<std::string, std::string> topics_;
};

// Each family written through the broker is read back from the simulator
// as written; the outputs answer RESULT_OK.
TEST_F(MqttGatewayTest, EveryCommandFamilyRoundTripsThroughTheBroker)
{
    tools::SimProcess sim({"--tcp", "127.0.0.1:0", "--backlog", "0", "--interval", "0"});
    ApiGatewayProcess gateway(scratch_.Path(), Config({&sim}));
    AwaitPortalUp("p1");
    struct Case {
        std::string command;
        json body;
        std::string readBack;  // a get command whose values must hold `expected`
        json expected;
    };
    const std::vector<Case> cases = {
        {"set_configuration",
         {{"bytes", "01 02 03 04 05 06 07"}},
         "get_configuration",
         {{"bytes", "01 02 03 04 05 06 07"}}},
        {"set_work_parameters",
         {{"bytes", "09 08 07 06"}},
         "get_work_parameters",
         {{"bytes", "09 08 07 06"}}},
        {"set_eas_work_style", {{"bytes", "02 01"}}, "get_eas_work_style", {{"bytes", "02 01"}}},
        {"set_clock", {{"clock", "2031-02-03T04:05:06"}}, "", {}},
        {"buzzer_led", {{"bytes", "01 02 01 02 01 02"}}, "", {}},
        {"relay", {{"value", 1}}, "", {}},
        {"voice", {{"value", 3}}, "", {}},
        {"set_ir_direction", {{"direction", 1}}, "", {}},
        {"get_info", json::object(), "", {}},
        {"get_reader_connection", json::object(), "", {}},
        {"get_statistics", json::object(), "", {}},
    };
    for (const int protocol : {5, 4}) {
        Commander commander(broker_.Port(), protocol);
        int tag = 0;
        for (const Case& test : cases) {
            SCOPED_TRACE(test.command + " over " + std::to_string(protocol));
            const json answer = commander.Run("p1", test.command, test.body, std::to_string(++tag));
            EXPECT_EQ(answer["verdict"], "done") << answer.dump();
            EXPECT_EQ(answer["result"], 0) << answer.dump();
            EXPECT_EQ(answer["result_name"], "RESULT_OK") << answer.dump();
            if (!test.readBack.empty()) {
                const json read =
                    commander.Run("p1", test.readBack, json::object(), std::to_string(++tag));
                for (const auto& [key, value] : test.expected.items()) {
                    EXPECT_EQ(read["values"][key], value) << read.dump();
                }
            }
        }
    }
}

TEST_F(MqttGatewayTest, RepeatedExpiredAndRefusedCommands)
{
    tools::SimProcess sim({"--tcp", "127.0.0.1:0", "--backlog", "0", "--interval", "0"});
    ApiGatewayProcess gateway(scratch_.Path(), Config({&sim}));
    AwaitPortalUp("p1");
    Commander commander(broker_.Port(), 5);

    const json buzz = {{"bytes", "01 01 01 01 01 01"}, {"request_id", "buzz-1"}};
    commander.Send("p1", "buzzer_led", buzz, "dup");
    commander.Send("p1", "buzzer_led", buzz, "dup");
    const std::vector<json> answers = commander.Answers("dup", 2);
    ASSERT_EQ(answers.size(), 2U);
    // One ran; the other, whichever came back first, is its answer again.
    EXPECT_EQ(answers[0]["result"], 0);
    EXPECT_EQ(answers[1]["result"], 0);
    EXPECT_NE(answers[0].value("repeated", false), answers[1].value("repeated", false))
        << answers[0].dump() << answers[1].dump();
    EXPECT_EQ(answers[1]["request_id"], "buzz-1");

    struct Case {
        std::string portal, command;
        json body;
        std::string verdict;
    };
    const std::vector<Case> refused = {
        {"p1", "relay", {{"value", 1}, {"expires", "2020-01-01T00:00:00Z"}}, "expired"},
        {"p1", "relay", {{"value", 300}}, "bad_request"},
        {"p1", "relay", {{"value", 1}, {"surplus", 2}}, "bad_request"},
        {"p1",
         "buzzer_led",
         {{"bytes", "01 01 01 01 01 01"}, {"request_id", "buzz-1"}, {"extra", 1}},
         "bad_request"},
        {"p1", "no_such_command", json::object(), "unknown_command"},
        {"p1", "relay", json::array(), "bad_request"},
    };
    int tag = 0;
    for (const Case& test : refused) {
        SCOPED_TRACE(test.body.dump());
        const json answer =
            commander.Run(test.portal, test.command, test.body, "refused-" + std::to_string(++tag));
        EXPECT_EQ(answer["verdict"], test.verdict) << answer.dump();
        EXPECT_TRUE(answer.contains("error")) << answer.dump();
    }
    // A broker expiry that has not passed lets the command run.
    commander.Send("p1", "relay", {{"value", 0}}, "fresh", 3600);
    EXPECT_EQ(commander.Answers("fresh", 1).front()["result"], 0);
}

// The broker keeps the gateway's session: a command sent while the gateway
// is down is answered once it is back.
TEST_F(MqttGatewayTest, ACommandQueuedWhileTheGatewayIsDownRunsWhenItReturns)
{
    tools::SimProcess sim({"--tcp", "127.0.0.1:0", "--backlog", "0", "--interval", "0"});
    const std::string config = Config({&sim});
    Commander commander(broker_.Port(), 5);
    {
        ApiGatewayProcess gateway(scratch_.Path(), config);
        AwaitPortalUp("p1");
        EXPECT_EQ(commander.Run("p1", "get_info", json::object(), "first")["result"], 0);
        EXPECT_EQ(gateway.Stop(), 0);
    }
    commander.Send("p1", "voice", {{"value", 2}, {"request_id", "while-down"}}, "queued");
    ApiGatewayProcess gateway(scratch_.Path(), config);
    const std::vector<json> answers = commander.Answers("queued", 1);
    ASSERT_EQ(answers.size(), 1U) << gateway.Stderr();
    EXPECT_EQ(answers.front()["result"], 0) << answers.front().dump();
    EXPECT_EQ(answers.front()["request_id"], "while-down");
}

// Today's date in the local time zone, which the gateway shares with the test.
std::string LocalDate()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char date[16];
    std::strftime(date, sizeof date, "%Y-%m-%d", &local);
    return date;
}

// "2026-12-25T02:43:15.095Z" in milliseconds since the epoch; -1 for other text.
std::int64_t UtcMillis(const std::string& text)
{
    std::tm parts{};
    int millis = 0;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d.%3dZ", &parts.tm_year, &parts.tm_mon,
                    &parts.tm_mday, &parts.tm_hour, &parts.tm_min, &parts.tm_sec, &millis) != 7) {
        return -1;
    }
    parts.tm_year -= 1900;
    parts.tm_mon -= 1;
    return static_cast<std::int64_t>(timegm(&parts)) * 1000 + millis;
}

// The people in and out among stored events, read from each message's head
// (channel, direction, pass number low and high, item index, item count).
std::pair<int, int> PeopleStored(const std::vector<json>& events)
{
    std::pair<int, int> people{0, 0};
    for (const json& event : events) {
        const json& data = event["data"];
        const auto head = ParseHexBytes(data.value("head", ""));
        const bool pass = event["type"] == "io.talvex.portal.tag.v1" ||
                          event["type"] == "io.talvex.portal.channel.v1";
        if (!pass || !head || head->size() != 6 || (*head)[4] != 0 ||
            data.value("redelivery_suspected", true)) {
            continue;
        }
        people.first += (*head)[1] == 1 ? 1 : 0;
        people.second += (*head)[1] == 2 ? 1 : 0;
    }
    return people;
}

// Once the simulator's passes are all stored, each portal's counts equal
// its controller's own people counters; a consumer that comes later finds
// them retained, a broker that restarts gets them again, and a restarted
// gateway counts the same from its store, under its new session.
TEST_F(MqttGatewayTest, CountsEqualTheSimulatorsPassesAndOutliveARestart)
{
    tools::SimProcess sim({"--tcp", "127.0.0.1:0", "--tcp", "127.0.0.1:0", "--backlog", "12",
                           "--interval", "0", "--seed", "11"});
    auto consumer = Consumer("consumer-counts");
    const std::string config = Config({&sim});
    std::map<std::string, json> counted;
    std::string firstSession;
    {
        ApiGatewayProcess gateway(scratch_.Path(), config);
        AwaitPortalUp("p1");
        AwaitPortalUp("p2");
        Commander commander(broker_.Port(), 5);
        for (const std::string portal : {"p1", "p2"}) {
            const json stats =
                commander.Run(portal, "get_statistics", json::object(), portal)["values"];
            const json in = stats["stat1"]["value16"];
            const json out = stats["stat2"]["value16"];
            ASSERT_GT(in.get<int>() + out.get<int>(), 0) << stats.dump();
            const std::string topic = CountsTopic(portal);
            ASSERT_TRUE(WaitUntil(
                [&] {
                    const json counts = Last(*consumer, topic);
                    return counts.is_object() && counts["in"] == in && counts["out"] == out;
                },
                kLimit))
                << stats.dump() << " " << Last(*consumer, topic).dump() << gateway.Stderr();
            counted[portal] = Last(*consumer, topic);
        }
        firstSession = Last(*consumer, kStatus)["session"];
        const std::string today = LocalDate();
        for (const auto& [portal, counts] : counted) {
            EXPECT_EQ(counts["portal"], portal);
            EXPECT_EQ(counts["session"], firstSession);
            EXPECT_EQ(counts["date"], today) << counts.dump();
            const std::int64_t from = UtcMillis(counts["from"]);
            const std::int64_t to = UtcMillis(counts["to"]);
            const std::int64_t updated = UtcMillis(counts["updated_at"]);
            EXPECT_GE(to - from, 23LL * 3600 * 1000) << counts.dump();
            EXPECT_LE(to - from, 25LL * 3600 * 1000) << counts.dump();
            EXPECT_GE(updated, from) << counts.dump();
            EXPECT_LT(updated, to) << counts.dump();
        }
        MqttPeer late(broker_.Port());
        ASSERT_LT(late.Subscribe("talvex/v1/lib-04/portal/+/counts"), 0x80);
        ASSERT_TRUE(late.WaitFor([](const auto& all) { return all.size() >= 2; }, kLimit));
        for (const testing::PeerMessage& message : late.Messages()) {
            EXPECT_TRUE(message.retained) << message.topic;
            const json counts = json::parse(message.payload);
            EXPECT_EQ(counts["in"], counted[counts["portal"]]["in"]) << message.payload;
            EXPECT_EQ(counts["out"], counted[counts["portal"]]["out"]) << message.payload;
        }
        // A broker that comes back has them again from the same session,
        // taken after it came back.
        broker_.Stop();
        const std::int64_t back = NowMillis();
        broker_.Start();
        for (const auto& entry : counted) {
            const std::string topic = CountsTopic(entry.first);
            ASSERT_TRUE(WaitUntil(
                [&] { return UtcMillis(Last(*consumer, topic).value("updated_at", "")) >= back; },
                kLimit))
                << topic << gateway.Stderr();
            const json again = Last(*consumer, topic);
            EXPECT_EQ(again["session"], firstSession);
            EXPECT_EQ(again["in"], entry.second["in"]);
            EXPECT_EQ(again["out"], entry.second["out"]);
        }
        EXPECT_EQ(gateway.Stop(), 0) << gateway.Stderr();
    }

    ApiGatewayProcess gateway(scratch_.Path(), config);
    for (const auto& entry : counted) {
        const std::string& portal = entry.first;
        const json& before = entry.second;
        ASSERT_TRUE(WaitUntil(
            [&] {
                const json status = Last(*consumer, kStatus);
                const json counts = Last(*consumer, CountsTopic(portal));
                return status["state"] == "online" && status["session"] != firstSession &&
                       counts["session"] == status["session"];
            },
            kLimit))
            << gateway.Stderr();
        const json after = Last(*consumer, CountsTopic(portal));
        EXPECT_EQ(after["in"], before["in"]) << after.dump();
        EXPECT_EQ(after["out"], before["out"]) << after.dump();
    }
}

// Passes keep coming: the counts rise with them, at most once a second,
// and the last count, once the portal is gone, is what the store holds.
TEST_F(MqttGatewayTest, CountsRiseAsPassesArriveAtMostOnceASecond)
{
    tools::SimProcess sim(
        {"--tcp", "127.0.0.1:0", "--backlog", "0", "--interval", "100", "--seed", "5"});
    auto consumer = Consumer("consumer-rising");
    ApiGatewayProcess gateway(scratch_.Path(), Config({&sim}));
    const std::string topic = CountsTopic("p1");
    const auto totals = [&] {
        std::set<int> seen;
        for (const testing::PeerMessage& message : consumer->On(topic)) {
            const json counts = json::parse(message.payload);
            seen.insert(counts["in"].get<int>() + counts["out"].get<int>());
        }
        return seen.size();
    };
    ASSERT_TRUE(WaitUntil([&] { return totals() >= 4; }, kLimit)) << gateway.Stderr();
    sim.Stop();
    ASSERT_TRUE(WaitUntil(
        [&] { return Last(*consumer, "talvex/v1/lib-04/portal/p1/status")["link"] != "up"; },
        kLimit));
    const std::pair<int, int> stored = PeopleStored(StoredEvents(gateway));
    ASSERT_TRUE(WaitUntil(
        [&] {
            const json counts = Last(*consumer, topic);
            return counts["in"] == stored.first && counts["out"] == stored.second;
        },
        kLimit))
        << stored.first << " in, " << stored.second << " out; " << Last(*consumer, topic).dump();

    json previous;
    for (const testing::PeerMessage& message : consumer->On(topic)) {
        const json counts = json::parse(message.payload);
        if (previous.is_object() && previous["date"] == counts["date"]) {
            EXPECT_GE(counts["in"], previous["in"]) << message.payload;
            EXPECT_GE(counts["out"], previous["out"]) << message.payload;
            // The gateway's wall clock, in whole milliseconds, between two
            // publications a second apart on its monotonic one.
            EXPECT_GE(UtcMillis(counts["updated_at"]) - UtcMillis(previous["updated_at"]), 990)
                << previous.dump() << " then " << message.payload;
        }
        previous = counts;
    }
}

}  // namespace
}  // namespace talvex::gateway
