// The MQTT output against a real broker with one publication in flight at
// a time: a live alarm handed over while a backlog waits is published as
// soon as there is room, ahead of that backlog, and acknowledged on its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "broker_process.h"
#include "loop/event_loop.h"
#include "mqtt/mqtt_client.h"
#include "mqtt/mqtt_output.h"
#include "mqtt_peer.h"
#include "scratch_directory.h"

namespace talvex::gateway {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::BrokerProcess;
using testing::MqttPeer;
using testing::PeerMessage;

constexpr auto kLimit = 20s;
// Backlog events take sequence numbers 1 to 20 and the alarm takes 21, so its number is higher
// than every number it overtakes.
constexpr int kBacklog = 20;
const EventOrigin kOrigin{"site", "0000"};

// The loop on a thread of its own, as talvexd runs it.
class RunningLoop {
public:
    RunningLoop() : thread_([this] { loop_.Run(); }) {}
    RunningLoop(const RunningLoop&) = delete;
    RunningLoop& operator=(const RunningLoop&) = delete;
    ~RunningLoop()
    {
        // join() waits for Run() to return, so the loop has to be told to stop first.
        loop_.Stop();
        thread_.join();
    }

    EventLoop& Loop() { return loop_; }
    // Runs `job` on the loop's thread and waits until it ran.
    void Run(const std::function<void()>& job)
    {
        std::promise<void> done;
        // `job` and `done` are captured by reference, which works because this frame blocks below
        // until the posted job has fulfilled the promise.
        loop_.Post([&] {
            job();
            done.set_value();
        });
        done.get_future().wait();
    }

private:
    // Declared before `thread_` because members are constructed in this order: the thread calls
    // Run() on the loop as soon as it starts.
    EventLoop loop_;
    std::thread thread_;
};

// `seq` doubles as the stored position and as the last raw byte, so each event has different
// bytes; the alarm, 21, ends in 0x15.
OutgoingEvent Outgoing(std::int64_t seq, EventKind kind, bool historical, bool ahead)
{
    StoredEvent stored;
    stored.position = seq;
    stored.event.portal = "p1";
    stored.event.seq = seq;
    stored.event.kind = kind;
    stored.event.receivedAt = NowMillis();
    stored.event.raw = {0x07, 0x01, 0x00, static_cast<std::uint8_t>(seq)};
    return {stored, historical, ToCloudEvent(stored.event, kOrigin, historical), ahead};
}

// Keeps arrival order and repeats, so an index in the result is a place in the delivery order.
// Payloads that are not JSON are skipped without an exception, as are topics without "/event/",
// such as the status topic.
std::vector<std::int64_t> ReceivedSeqs(const std::vector<PeerMessage>& messages)
{
    std::vector<std::int64_t> seqs;
    for (const PeerMessage& message : messages) {
        const json event = json::parse(message.payload, nullptr, false);
        if (message.topic.find("/event/") != std::string::npos && !event.is_discarded()) {
            seqs.push_back(event["data"]["seq"].get<std::int64_t>());
        }
    }
    return seqs;
}

TEST(MqttOutput, ALiveAlarmIsPublishedAheadOfTheWaitingBacklog)
{
    tools::ScratchDirectory scratch;
    BrokerProcess broker(scratch.Path() / "broker");
    MqttPeer consumer(broker.Port());
    // Subscribed before the gateway's client starts, so the consumer is in place for the first
    // publication. A code of 0x80 or above would be a refusal.
    ASSERT_LT(consumer.Subscribe("talvex/v1/site/#"), 0x80);

    RunningLoop running;
    MqttOptions options;
    options.port = broker.Port();
    options.clientId = "output-test";
    // With a single slot, the first backlog event occupies it and the others must wait, which
    // makes the alarm's expected place exact.
    options.maxInflight = 1;
    std::unique_ptr<MqttOutput> output;
    std::vector<std::int64_t> acknowledged;  // on the loop's thread
    std::promise<void> connected;
    MqttClient::Handlers handlers;
    // The handlers hold a reference to `output`, which is still null here. It is filled below,
    // before Start() lets the client connect.
    handlers.connected = [&] {
        output->Resume();
        connected.set_value();
    };
    handlers.acknowledged = [&](int mid, int reasonCode) {
        output->Acknowledged(mid, reasonCode);
        output->Continue();
    };
    // The last argument posts the client's jobs to the loop, so `output` and `acknowledged` are
    // used on one thread and need no lock.
    auto client = std::make_shared<MqttClient>(
        options, MqttWill{"talvex/v1/site/gw/gw/status", "offline"}, handlers,
        [&running](std::function<void()> job) { running.Loop().Post(std::move(job)); });
    running.Run([&] {
        output = std::make_unique<MqttOutput>(options.name, client, Topics("site", "gw"),
                                              options.maxInflight);
        output->Connect(
            [&](const std::string& portal, std::int64_t seq) {
                EXPECT_EQ(portal, "p1");
                acknowledged.push_back(seq);
            },
            [](const std::string&) { ADD_FAILURE() << "nothing was refused"; });
    });
    client->Start();
    ASSERT_EQ(connected.get_future().wait_for(kLimit), std::future_status::ready) << broker.Log();

    const std::int64_t alarm = kBacklog + 1;
    // Both Send() calls share one loop job, so no acknowledgement is handled between them. When
    // the alarm is handed over, event 1 has the slot and 2 to 20 are waiting.
    running.Run([&] {
        std::vector<OutgoingEvent> backlog;
        for (std::int64_t seq = 1; seq <= kBacklog; ++seq) {
            backlog.push_back(Outgoing(seq, EventKind::kTag, true, false));
        }
        output->Send("p1", backlog);
        output->Send("p1", {Outgoing(alarm, EventKind::kEas, false, true)});
    });
    ASSERT_TRUE(consumer.WaitFor(
        [](const std::vector<PeerMessage>& messages) {
            return ReceivedSeqs(messages).size() >= kBacklog + 1;
        },
        kLimit));

    const std::vector<std::int64_t> seqs = ReceivedSeqs(consumer.Messages());
    // The expected order is 1, 21, 2, 3 and so on to 20, which puts the alarm at index 1. If it
    // were absent, the result would be the size of the list.
    const auto at = std::find(seqs.begin(), seqs.end(), alarm) - seqs.begin();
    EXPECT_EQ(at, 1) << "published once the one in flight was acknowledged";
    std::vector<std::int64_t> backlog = seqs;
    // With the alarm taken out, the rest must still be in sequence: overtaking may not reorder the
    // backlog itself.
    std::erase(backlog, alarm);
    EXPECT_TRUE(std::is_sorted(backlog.begin(), backlog.end()));
    // The consumer can have the last one before the gateway has its PUBACK.
    bool settled = false;
    for (auto deadline = std::chrono::steady_clock::now() + kLimit;
         !settled && std::chrono::steady_clock::now() < deadline;
         std::this_thread::sleep_for(10ms)) {
        running.Run([&] { settled = output->InFlight() == 0; });
    }
    running.Run([&] {
        // The alarm alone, and the backlog's acknowledgements never cover it.
        EXPECT_TRUE(settled);
        EXPECT_EQ(std::count(acknowledged.begin(), acknowledged.end(), alarm), 1);
        ASSERT_FALSE(acknowledged.empty());
        // The alarm was published second and the backlog finished after it, so the last number
        // reported is 20 although 21 was reported earlier.
        EXPECT_EQ(acknowledged.back(), kBacklog);
        client->Stop(std::nullopt);
    });
}

}  // namespace
}  // namespace talvex::gateway
