// The broker ACL of docs/mqtt-acl.md, as written there, on a real broker:
// the gateway works within it (events, records, commands, its will) and
// cannot publish anywhere else.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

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
using testing::PeerPublication;
using testing::WaitUntil;

// An upper bound only: the waits end as soon as their condition holds, so a generous limit costs
// time just when a test fails.
constexpr auto kLimit = 60s;
// The MQTT 5 reason code for a refused publication. Codes from 0x80 up are failures, which is why
// the other checks ask for less than 0x80.
constexpr int kNotAuthorized = 0x87;

// The first ```conf block of the document.
std::string DocumentedAcl()
{
    std::ifstream file(MQTT_ACL_DOC);
    std::stringstream text;
    text << file.rdbuf();
    const std::string all = text.str();
    const std::size_t start = all.find("```conf\n");
    // The 8 is the length of the opening fence with its newline. If no fence was found, start + 8
    // wraps round to a small index; the search is then harmless and the test of start below still
    // returns an empty text.
    const std::size_t end = all.find("```", start + 8);
    if (start == std::string::npos || end == std::string::npos) {
        return "";
    }
    return all.substr(start + 8, end - start - 8);
}

// Sets up a broker that admits two users by password and applies the documented ACL. The ACL and
// password files are written before the broker is created, because its settings name them. Both
// tests then connect as the operator to watch what the broker passes on.
class MqttAclTest : public ::testing::Test {
protected:
    MqttAclTest()
    {
        // The temporary stream closes at the end of the statement, so the file is complete before
        // the broker can read it.
        std::ofstream(scratch_.Path() / "acl") << DocumentedAcl();
        const std::string passwords = (scratch_.Path() / "passwords").string();
        // With -c the tool creates the file anew. The second call leaves it out, as it would
        // otherwise drop the gateway's entry.
        const std::string make = "mosquitto_passwd -b -c " + passwords + " lib-04-gw1 gw-pw && " +
                                 "mosquitto_passwd -b " + passwords + " operator op-pw";
        // An ASSERT cannot be used in a constructor, since it returns a value-less statement that
        // constructors do not allow; a failure here is recorded and the setup goes on.
        EXPECT_EQ(std::system(make.c_str()), 0);
        // User name on the first line, password on the second. The gateway process reads this file
        // through credentials_file.
        std::ofstream(scratch_.Path() / "credentials") << "lib-04-gw1\ngw-pw\n";
        broker_ =
            std::make_unique<BrokerProcess>(scratch_.Path() / "broker", [this](std::uint16_t) {
                return "allow_anonymous false\npassword_file " +
                       (scratch_.Path() / "passwords").string() + "\nacl_file " +
                       (scratch_.Path() / "acl").string() + "\n";
            });
    }

    PeerOptions As(const std::string& user, const std::string& password)
    {
        PeerOptions options;
        options.user = user;
        options.password = password;
        return options;
    }

    // Declared before the broker and therefore destroyed after it, so the broker's files outlive
    // the process that uses them.
    tools::ScratchDirectory scratch_;
    std::unique_ptr<BrokerProcess> broker_;
};

TEST_F(MqttAclTest, TheDocumentedAclHoldsAGatewayToItsOwnTopics)
{
    // DocumentedAcl gives an empty text when the block is gone from the document. This stops the
    // test with that cause before any probe is judged.
    ASSERT_NE(DocumentedAcl().find("user lib-04-gw1"), std::string::npos);
    MqttPeer operatorPeer(broker_->Port(), As("operator", "op-pw"));
    // Covers lib-04 only. The probes to lib-05 and to "elsewhere/entirely" would not reach this
    // peer in any case, so they are judged by the reason code alone.
    ASSERT_LT(operatorPeer.Subscribe("talvex/v1/lib-04/#"), 0x80);
    MqttPeer gatewayPeer(broker_->Port(), As("lib-04-gw1", "gw-pw"));

    struct Case {
        std::string topic;
        bool allowed;
    };
    // Refused are another gateway's status, a portal outside the gateway's own, another site and
    // an unrelated tree. The topic cmd/relay is refused as well: the gateway may read commands
    // there and may publish only the response below it.
    const std::vector<Case> cases = {
        {"talvex/v1/lib-04/gw/gw1/status", true},
        {"talvex/v1/lib-04/portal/p1/event/tag", true},
        {"talvex/v1/lib-04/portal/p2/meta", true},
        {"talvex/v1/lib-04/portal/p1/counts", true},
        {"talvex/v1/lib-04/portal/p1/cmd/relay/response", true},
        {"talvex/v1/lib-04/reply/operator/7", true},
        {"talvex/v1/lib-04/gw/gw2/status", false},
        {"talvex/v1/lib-04/portal/p3/event/tag", false},
        {"talvex/v1/lib-04/portal/p1/cmd/relay", false},
        {"talvex/v1/lib-05/portal/p1/event/tag", false},
        {"elsewhere/entirely", false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.topic);
        const int reason = gatewayPeer.Publish({test.topic, "probe", false, {}, {}, {}});
        if (test.allowed) {
            EXPECT_LT(reason, 0x80);
        } else {
            EXPECT_EQ(reason, kNotAuthorized);
        }
    }
    // What the broker passed on, once a marker behind every probe arrived.
    ASSERT_LT(gatewayPeer.Publish({"talvex/v1/lib-04/gw/gw1/status", "marker", false, {}, {}, {}}),
              0x80);
    ASSERT_TRUE(operatorPeer.WaitFor(
        [](const auto& all) { return !all.empty() && all.back().payload == "marker"; }, kLimit));
    for (const testing::PeerMessage& message : operatorPeer.Messages()) {
        const bool allowed = std::any_of(cases.begin(), cases.end(), [&](const Case& test) {
            return test.allowed && test.topic == message.topic;
        });
        EXPECT_TRUE(allowed || message.payload == "marker") << message.topic;
    }
    // It reads its own portals' commands and no one else's: Mosquitto grants
    // any subscription but delivers only what the read rights allow.
    ASSERT_LT(gatewayPeer.Subscribe("talvex/v1/lib-04/portal/+/cmd/+"), 0x80);
    // The command for the foreign portal goes first. By the time the one for p1 has arrived, a
    // wrongly delivered p3 command would be expected ahead of it.
    ASSERT_LT(
        operatorPeer.Publish({"talvex/v1/lib-04/portal/p3/cmd/relay", "{}", false, {}, {}, {}}),
        0x80);
    ASSERT_LT(
        operatorPeer.Publish({"talvex/v1/lib-04/portal/p1/cmd/relay", "{}", false, {}, {}, {}}),
        0x80);
    ASSERT_TRUE(gatewayPeer.WaitFor([](const auto& all) { return !all.empty(); }, kLimit));
    for (const testing::PeerMessage& message : gatewayPeer.Messages()) {
        EXPECT_EQ(message.topic, "talvex/v1/lib-04/portal/p1/cmd/relay");
    }
}

TEST_F(MqttAclTest, TalvexdRunsWithinTheAcl)
{
    // Two --tcp options give two stations, which become portals p1 and p2 below. Port 0 lets the
    // system choose, so the real ports are read back from Stations().
    tools::SimProcess sim(
        {"--tcp", "127.0.0.1:0", "--tcp", "127.0.0.1:0", "--backlog", "4", "--interval", "0"});
    MqttPeer operatorPeer(broker_->Port(), As("operator", "op-pw"));
    // Subscribed before the gateway starts, so that events sent without the retain flag are not
    // missed.
    ASSERT_LT(operatorPeer.Subscribe("talvex/v1/lib-04/#"), 0x80);
    std::string config = "[gateway]\nsite = \"lib-04\"\nid = \"gw1\"\n\n[store]\npath = \"" +
                         (scratch_.Path() / "store.db").string() +
                         "\"\n\n[http]\nlisten = \"127.0.0.1:0\"\n\n[outputs.mqtt]\nport = " +
                         std::to_string(broker_->Port()) + "\ncredentials_file = \"" +
                         (scratch_.Path() / "credentials").string() + "\"\n";
    int number = 1;
    for (const tools::SimStation& station : sim.Stations()) {
        config += "[[portal]]\nid = \"p" + std::to_string(number++) + "\"\nnet = \"" +
                  station.host + ":" + std::to_string(station.port) + "\"\n";
    }
    ApiGatewayProcess gateway(scratch_.Path(), config);
    testing::DeliveryReport report;
    ASSERT_TRUE(WaitUntil(
        [&] {
            // Both sides are read afresh on each round, since the store may still grow while
            // messages arrive. Asking for at least one stored event keeps an empty store from
            // ending the wait.
            report = testing::CheckDelivery(testing::StoredEvents(gateway),
                                            testing::ReceivedEvents(operatorPeer.Messages()));
            return report.Complete() && report.stored > 0;
        },
        kLimit))
        << report.Summary() << gateway.Stderr();
    for (const std::string record : {"status", "meta", "counts"}) {
        ASSERT_TRUE(WaitUntil(
            [&] { return !operatorPeer.On("talvex/v1/lib-04/portal/p2/" + record).empty(); },
            kLimit))
            << record << ": " << gateway.Stderr();
    }

    // The reply is expected on the topic named in the command, so this covers both directions: the
    // gateway has to read the command and publish its answer within the ACL.
    PeerPublication command{"talvex/v1/lib-04/portal/p2/cmd/get_info", "{}", false,
                            "talvex/v1/lib-04/reply/operator/1",       "c1", {}};
    ASSERT_LT(operatorPeer.Publish(command), 0x80);
    ASSERT_TRUE(WaitUntil(
        [&] { return !operatorPeer.On("talvex/v1/lib-04/reply/operator/1").empty(); }, kLimit))
        << gateway.Stderr();
    EXPECT_EQ(
        json::parse(operatorPeer.On("talvex/v1/lib-04/reply/operator/1").front().payload)["result"],
        0);

    // SIGKILL leaves the process no chance to publish a last status. The "offline" awaited below
    // therefore comes from the broker, which publishes the will on the gateway's behalf, and the
    // ACL has to let it through.
    gateway.Stop(SIGKILL);
    ASSERT_TRUE(WaitUntil(
        [&] {
            const auto status = operatorPeer.On("talvex/v1/lib-04/gw/gw1/status");
            return !status.empty() &&
                   json::parse(status.back().payload, nullptr, false).value("state", "") ==
                       "offline";
        },
        kLimit));
}

}  // namespace
}  // namespace talvex::gateway
