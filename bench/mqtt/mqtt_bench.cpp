// talvexd's MQTT output measured against a local Mosquitto broker, each
// figure printed beside its goal:
//   rate:     a backlog of stored events published with QoS 1 until the
//             consumer has them all (the sustained rate of one gateway)
//   live:     message ready on the simulator -> the consumer has it, p50 and
//             p99, 255 portals polled every 100 ms
//   outage:   the broker down for a while under that live load, then the
//             time until the consumer caught up, and the latency of the
//             EAS alarms made meanwhile
//   fleet:    several gateways x 255 portals through one broker: CPU and RSS
//             of each gateway, events per second end to end
// A pass's messages are ready when the simulator makes it: pass k of a
// controller at k intervals after the simulator said "ready".
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "api_gateway_process.h"
#include "broker_process.h"
#include "commands/arguments.h"
#include "commands/utc_time.h"
#include "mqtt_delivery.h"
#include "mqtt_peer.h"
#include "scratch_directory.h"
#include "sim_process.h"
#include "store/sqlite_store.h"

namespace talvex::gateway {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using Clock = std::chrono::steady_clock;
using testing::BrokerProcess;
using testing::MqttPeer;
using testing::PeerMessage;
using testing::WaitUntil;

// The backlog in PublishRate is split over 15 writers with a stride of 15, which gives each of
// them 255 / 15 = 17 portals.
constexpr int kPortals = 255;
// Portals hands this to the simulator and Measure multiplies pass numbers by it. Both must use the
// same value, or the computed ready times drift away from the real ones.
constexpr auto kInterval = 2000ms;  // between a controller's passes

// Defaults for a run without options. main can override each of them except the fleet duration.
struct Settings {
    int backlogPerPortal = 200;
    std::chrono::seconds live{20};
    std::chrono::seconds outage{60};
    int gateways = 4;
    std::chrono::seconds fleet{20};
    std::string part;  // rate, live or fleet; empty for all
};

// Numbers the portals p1, p2, ... in station order. The addresses are read from the running
// simulator, so it has to be started before the gateway's configuration is written.
std::string PortalLines(const tools::SimProcess& sim)
{
    std::string lines;
    int number = 1;
    for (const tools::SimStation& station : sim.Stations()) {
        lines += "[[portal]]\nid = \"p" + std::to_string(number++) + "\"\nnet = \"" + station.host +
                 ":" + std::to_string(station.port) + "\"\n";
    }
    return lines;
}

// The store path is the store.db that PublishRate fills beforehand in the same folder. Listening
// on port 0 lets the system pick a free HTTP port, so the gateways of a fleet do not collide. The
// portal tables come last, and an empty text gives a gateway that polls nothing.
std::string GatewayConfig(const std::filesystem::path& folder,
                          const std::string& site,
                          std::uint16_t port,
                          const std::string& portals)
{
    return "[gateway]\nsite = \"" + site + "\"\nid = \"gw\"\npoll_interval_ms = 100\n\n" +
           "[store]\npath = \"" + (folder / "store.db").string() +
           "\"\n\n[http]\nlisten = \"127.0.0.1:0\"\n\n[outputs.mqtt]\nport = " +
           std::to_string(port) + "\nreconnect_initial_ms = 100\nreconnect_max_ms = 1000\n\n" +
           portals;
}

std::unique_ptr<tools::SimProcess> Portals(int seed)
{
    std::vector<std::string> args;
    for (int i = 0; i < kPortals; ++i) {
        args.insert(args.end(), {"--tcp", "127.0.0.1:0"});
    }
    args.insert(args.end(), {"--backlog", "0", "--interval", std::to_string(kInterval.count()),
                             "--seed", std::to_string(seed)});
    return std::make_unique<tools::SimProcess>(args);
}

// Takes the values by copy because it sorts them. The index is share times count, cut to a whole
// number: with 10 values, 0.5 picks index 5, the sixth smallest, and 0.99 gives 9.9 and so index
// 9, the largest. The clamp matters for a share of 1, which would otherwise index one past the
// end.
double Percentile(std::vector<double> values, double share)
{
    // Without this, size() - 1 would wrap around and the first element of an empty vector would be
    // read. Callers that must tell "no values" from a real 0 check for it themselves.
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1,
                           static_cast<std::size_t>(share * static_cast<double>(values.size())))];
}

// Flushed so that a finished figure shows at once even when stdout goes to a pipe, as the next one
// can be minutes away.
void Row(const std::string& what, const std::string& figure, const std::string& goal)
{
    std::printf("%-58s %-22s %s\n", what.c_str(), figure.c_str(), goal.c_str());
    std::fflush(stdout);
}

std::string Fixed(double value, int digits)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", digits, value);
    return text;
}

// Ready-to-received in milliseconds of each first copy of a tag or EAS
// event, for passes made from `from` until `until`, and the part after the
// gateway's receipt (its received_at: the poll returned).
struct Latencies {
    std::vector<double> tag;
    std::vector<double> eas;
    // Can hold fewer values than tag: an event whose received_at does not parse still counts for
    // the whole latency but not for this part.
    std::vector<double> tagAfterReceipt;
    std::vector<double> easAfterReceipt;
};

// Nothing in an event states when the controller made it, so that is worked out from the pass
// counter in the raw frame: pass 7 was made at ready + 7 x 2 s = 14 s after ready. Any error in
// ready therefore shifts the ready-to-received latencies by the same amount.
Latencies Measure(const std::vector<PeerMessage>& messages,
                  Clock::time_point ready,
                  Clock::time_point from,
                  Clock::time_point until = Clock::time_point::max())
{
    Latencies latencies;
    // QoS 1 may deliver a message more than once. A later copy would add a second, longer latency
    // for the same event.
    std::set<std::string> seen;
    // The consumer's steady clock against the gateway's wall clock.
    const auto wallOffset =
        std::chrono::system_clock::now().time_since_epoch() - Clock::now().time_since_epoch();
    for (const PeerMessage& message : messages) {
        const bool eas = message.topic.ends_with("/event/eas");
        if (!eas && !message.topic.ends_with("/event/tag")) {
            continue;
        }
        // With exceptions turned off, a malformed payload comes back as a discarded value. That
        // has to be tested before value() is called, which throws on anything but an object.
        const json event = json::parse(message.payload, nullptr, false);
        if (event.is_discarded() || !seen.insert(event.value("id", "")).second) {
            continue;
        }
        const auto raw = ParseHexBytes(event["data"].value("raw", ""));
        // Tag: Len, Adr, Status, head (channel, direction, pass low, high, ...).
        // EAS: Len, Adr, Status, direction, pass low, high, ...
        const std::size_t at = eas ? 4 : 5;
        // Both counter bytes must be there: at least 7 bytes for a tag and 6 for an EAS event.
        if (!raw || raw->size() < at + 2) {
            continue;
        }
        // Low byte first: 0x2C 0x01 is pass 300, made 600 s after ready. The 16 bits wrap after
        // 65536 passes, about 36 hours at this interval.
        const int pass = (*raw)[at] | ((*raw)[at + 1] << 8);
        const Clock::time_point made = ready + pass * kInterval;
        // The window applies to the time an event was made, not to its arrival, so backlog from
        // before the window is left out even if it arrives inside it.
        if (made < from || made > until) {
            continue;
        }
        const double ms = std::chrono::duration<double, std::milli>(message.at - made).count();
        (eas ? latencies.eas : latencies.tag).push_back(ms);
        // received_at is wall-clock time while message.at is steady, hence the offset added to the
        // arrival before the two are subtracted.
        const auto received = ParseUtcTime(event["data"].value("received_at", ""));
        if (received) {
            const auto arrived = message.at.time_since_epoch() + wallOffset;
            (eas ? latencies.easAfterReceipt : latencies.tagAfterReceipt)
                .push_back(std::chrono::duration<double, std::milli>(arrived -
                                                                     received->time_since_epoch())
                               .count());
        }
    }
    return latencies;
}

// CPU seconds (user + system) and resident kilobytes of a process.
std::pair<double, long> Usage(int pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The second field is the process name in parentheses, which may itself hold spaces and
    // parentheses. Starting two characters after the last ")" lands on field 3, so the loop counts
    // from there.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    // Fields 14 and 15 are user and system time in clock ticks. They are totals since the process
    // began, so a load figure needs the difference of two readings.
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14 || i == 15) {
            ticks += std::stod(field);
        }
    }
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    long rss = 0;
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) {
            rss = std::stol(line.substr(6));
        }
    }
    return {ticks / static_cast<double>(sysconf(_SC_CLK_TCK)), rss};
}

std::size_t EventCount(const MqttPeer& peer)
{
    return testing::ReceivedEvents(peer.Messages()).size();
}

// Fills a store, closes it, then starts a gateway without portals on it, so that publishing the
// backlog is the only source of events. The rate is taken between the first and the last arrival,
// which leaves the gateway's startup out.
void PublishRate(const Settings& settings)
{
    tools::ScratchDirectory scratch;
    {
        // The store lives in its own block so that it is closed before the gateway opens the same
        // file.
        StoreOptions options;
        options.path = (scratch.Path() / "store.db").string();
        options.durability = Durability::kNormal;
        SqliteStore store(options);
        std::vector<std::thread> writers;
        writers.reserve(15);
        for (int w = 0; w < 15; ++w) {
            writers.emplace_back([&, w] {
                // Writer 0 takes p1, p16, ... p241, writer 1 takes p2, p17 and so on. A portal
                // belongs to one thread, so its events are appended in counting order.
                for (int p = w; p < kPortals; p += 15) {
                    std::string portal = "p";
                    portal.append(std::to_string(p + 1));
                    for (int i = 0; i < settings.backlogPerPortal; ++i) {
                        Event event;
                        event.portal = portal;
                        event.kind = EventKind::kTag;
                        event.receivedAt = NowMillis();
                        // The counter i goes low byte first into positions 5 and 6, where Measure
                        // looks for the pass number of a tag.
                        event.raw = {0x0C,
                                     0x01,
                                     0x00,
                                     0x01,
                                     0x01,
                                     static_cast<std::uint8_t>(i),
                                     static_cast<std::uint8_t>(i >> 8),
                                     0,
                                     0,
                                     0,
                                     0x12,
                                     0x34};
                        event.fields = {{"head", "01 01 00 00 00 00"}};
                        store.Append(event);
                    }
                }
            });
        }
        // The threads use the store by reference and must have ended before the block destroys it.
        for (std::thread& writer : writers) {
            writer.join();
        }
    }
    const std::size_t total = static_cast<std::size_t>(kPortals) * settings.backlogPerPortal;
    BrokerProcess broker(scratch.Path() / "broker");
    MqttPeer consumer(broker.Port());
    // Subscribed before the gateway starts, because a broker does not keep messages for a
    // subscription that does not exist yet.
    consumer.Subscribe("talvex/v1/bench/#");
    const Clock::time_point start = Clock::now();
    ApiGatewayProcess gateway(scratch.Path(),
                              GatewayConfig(scratch.Path(), "bench", broker.Port(), ""));
    WaitUntil([&] { return EventCount(consumer) >= total; }, 600s);
    const std::vector<PeerMessage> messages = consumer.Messages();
    const std::size_t got = testing::ReceivedEvents(messages).size();
    Clock::time_point first = Clock::time_point::max();
    Clock::time_point last = start;
    for (const PeerMessage& message : messages) {
        if (message.topic.find("/event/") != std::string::npos) {
            first = std::min(first, message.at);
            last = std::max(last, message.at);
        }
    }
    // 51000 events, the default backlog, spread over 10 s would give 5100 events/s and just meet
    // the goal.
    const double seconds = std::chrono::duration<double>(last - first).count();
    Row("QoS 1 publish rate, stored backlog of " + std::to_string(total) + " events",
        Fixed(static_cast<double>(got) / seconds, 0) + " events/s", ">= 5000 events/s");
    Row("  start of talvexd -> last of them at the consumer",
        Fixed(std::chrono::duration<double>(last - start).count(), 2) + " s",
        got == total ? "all received" : "MISSING " + std::to_string(total - got));
}

void LiveAndOutage(const Settings& settings)
{
    tools::ScratchDirectory scratch;
    BrokerProcess broker(scratch.Path() / "broker");
    testing::PeerOptions options;
    options.clientId = "bench-consumer";
    MqttPeer consumer(broker.Port(), options);
    consumer.Subscribe("talvex/v1/bench/#");
    auto sim = Portals(1);
    // Taken directly after the simulator has started, as pass 0 is counted from here. Work placed
    // in between would move the computed pass times later and make latencies look smaller than
    // they are.
    const Clock::time_point ready = Clock::now();
    ApiGatewayProcess gateway(
        scratch.Path(), GatewayConfig(scratch.Path(), "bench", broker.Port(), PortalLines(*sim)));
    // The first passes come while 255 links open; the figures start after.
    const Clock::time_point from = Clock::now() + 3s;
    // The extra 3 s match the start of the window, so it is as long as the divisor below: with the
    // defaults, a 23 s sleep and 20 s measured.
    std::this_thread::sleep_for(settings.live + 3s);
    const Latencies live = Measure(consumer.Messages(), ready, from);
    const double seconds = static_cast<double>(settings.live.count());
    Row("live: " + std::to_string(kPortals) + " portals, 100 ms poll, tag events/s",
        Fixed(static_cast<double>(live.tag.size() + live.eas.size()) / seconds, 0), "");
    Row("live: message ready -> consumer, p50", Fixed(Percentile(live.tag, 0.5), 1) + " ms",
        "<= 50 ms");
    Row("live: message ready -> consumer, p99", Fixed(Percentile(live.tag, 0.99), 1) + " ms",
        "<= 200 ms");
    Row("live: of that, gateway's receipt -> consumer, p50 / p99",
        Fixed(Percentile(live.tagAfterReceipt, 0.5), 1) + " / " +
            Fixed(Percentile(live.tagAfterReceipt, 0.99), 1) + " ms",
        "");

    broker.Stop();
    const Clock::time_point down = Clock::now();
    std::this_thread::sleep_for(settings.outage);
    // What waits for the broker is read from the replay API before it is
    // back and once after, never during the drain, which reading would slow.
    std::int64_t readTo = 0;
    // Reading starts at 0, so this also takes in events of the live phase that the consumer
    // already has. readTo is passed on to the second call, whose events are added to these.
    std::vector<json> waiting = testing::StoredEvents(gateway, &readTo);
    broker.Start();
    const Clock::time_point up = Clock::now();
    // The same moment as up, on the wall clock, because received_at can only be compared with wall
    // time.
    const UnixMillis upWall = NowMillis();
    for (json& event : testing::StoredEvents(gateway, &readTo)) {
        waiting.push_back(std::move(event));
    }
    const std::size_t stored = waiting.size();
    std::set<std::string> pending;
    for (const json& event : waiting) {
        // Compared as text, which orders by time as long as both sides are written in the same
        // form: 10:00:01.500Z sorts before 10:00:02.000Z.
        if (event["data"].value("received_at", "") < Rfc3339(upWall)) {
            pending.insert(event.value("id", ""));
        }
    }
    consumer.WaitConnected(60s);
    // Caught up once every event received before the broker came back has
    // arrived; the arrival of the last of them ends the drain.
    Clock::time_point caughtUp = up;
    // Kept between calls of the condition so that a message is parsed once. This relies on the
    // consumer's list only growing at its end.
    std::size_t looked = 0;
    WaitUntil(
        [&] {
            const std::vector<PeerMessage> messages = consumer.Messages();
            for (; looked < messages.size(); ++looked) {
                const PeerMessage& message = messages[looked];
                if (message.topic.find("/event/") == std::string::npos) {
                    continue;
                }
                const json event = json::parse(message.payload, nullptr, false);
                // Duplicates and events received after the broker came back are not in the set, so
                // they do not extend the drain. Events delivered before the outage are removed in
                // the first scan, and the max keeps caughtUp from falling before up.
                if (pending.erase(event.value("id", "")) != 0) {
                    caughtUp = std::max(caughtUp, message.at);
                }
            }
            return pending.empty();
        },
        1200s);
    const double outage = std::chrono::duration<double>(up - down).count();
    const double drain = std::chrono::duration<double>(caughtUp - up).count();
    Row("outage: broker down", Fixed(outage, 0) + " s", "10 min in the plan");
    Row("outage: events stored meanwhile (all so far)", std::to_string(stored), "");
    Row("outage: broker back -> consumer caught up", Fixed(drain, 1) + " s",
        "drain >= 10x live rate");
    // Treats the backlog as the outage's worth of live load: 60 s of events drained in 4 s is 15x.
    // The lower bound avoids a division by zero when nothing was left to drain.
    Row("outage: drain speed against the live rate",
        Fixed(outage / std::max(drain, 0.001), 1) + "x", ">= 10x");
    // Every controller passes at the same moments, one interval apart: a
    // drain shorter than that may hold no pass, and then no alarm.
    const Latencies during = Measure(consumer.Messages(), ready, up, caughtUp);
    const std::vector<double>& easDuring = during.eas;
    // Adds the number of alarms in parentheses, since a percentile over a handful says little, and
    // keeps an empty set from showing as 0 ms.
    const auto alarmFigure = [&](double share) {
        return easDuring.empty() ? std::string("none made")
                                 : Fixed(Percentile(easDuring, share), 0) + " ms (" +
                                       std::to_string(easDuring.size()) + ")";
    };
    Row("outage: live EAS alarms made during the drain, p50", alarmFigure(0.5), "");
    Row("outage: live EAS alarms made during the drain, p99", alarmFigure(0.99), "<= 1000 ms");
    if (!easDuring.empty()) {
        Row("outage: of that, gateway's receipt -> consumer, p50 / p99",
            Fixed(Percentile(during.easAfterReceipt, 0.5), 0) + " / " +
                Fixed(Percentile(during.easAfterReceipt, 0.99), 0) + " ms",
            "");
    }
}

// Each gateway gets its own simulator, folder and site name, and they share one broker and one
// consumer. CPU is the difference of two Usage readings around the sleep, RSS the second reading
// alone.
void Fleet(const Settings& settings)
{
    tools::ScratchDirectory scratch;
    BrokerProcess broker(scratch.Path() / "broker");
    MqttPeer consumer(broker.Port());
    // The + in place of the site matches site0, site1 and so on. In MQTT, a subscribe result of
    // 0x80 or above means refusal; lower values are the granted QoS.
    if (consumer.Subscribe("talvex/v1/+/portal/+/event/#") >= 0x80) {
        std::cerr << "the consumer could not subscribe\n";
    }
    std::vector<std::unique_ptr<tools::SimProcess>> sims;
    // Declared after the simulators and the broker, so it is destroyed first and the gateways stop
    // while what they talk to still exists.
    std::vector<std::unique_ptr<ApiGatewayProcess>> gateways;
    for (int g = 0; g < settings.gateways; ++g) {
        sims.push_back(Portals(100 + g));
        const std::filesystem::path folder = scratch.Path() / ("gw" + std::to_string(g));
        std::filesystem::create_directories(folder);
        gateways.push_back(std::make_unique<ApiGatewayProcess>(
            folder, GatewayConfig(folder, "site" + std::to_string(g), broker.Port(),
                                  PortalLines(*sims.back()))));
    }
    // Keeps startup and the opening of the links out of the CPU and event figures.
    std::this_thread::sleep_for(5s);
    std::vector<std::pair<double, long>> before;
    before.reserve(gateways.size());
    for (auto& gateway : gateways) {
        before.push_back(Usage(gateway->Pid()));
    }
    const std::size_t eventsBefore = EventCount(consumer);
    std::this_thread::sleep_for(settings.fleet);
    const std::size_t eventsAfter = EventCount(consumer);
    const double seconds = static_cast<double>(settings.fleet.count());
    for (int g = 0; g < settings.gateways; ++g) {
        const auto after = Usage(gateways[g]->Pid());
        Row("fleet: gateway " + std::to_string(g + 1) + " of " + std::to_string(settings.gateways) +
                " x 255 portals, CPU / RSS",
            Fixed(100 * (after.first - before[g].first) / seconds, 1) + " % / " +
                Fixed(static_cast<double>(after.second) / 1024, 1) + " MB",
            "");
    }
    // If no event came through in the window, the first gateway's stderr and the broker's log are
    // printed to help find out why.
    if (eventsAfter == eventsBefore) {
        std::cerr << gateways.front()->Stderr() << broker.Log();
    }
    Row("fleet: events/s end to end, all gateways",
        Fixed(static_cast<double>(eventsAfter - eventsBefore) / seconds, 0), "");
}

}  // namespace
}  // namespace talvex::gateway

int main(int argc, char** argv)
{
    talvex::gateway::Settings settings;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        // Converted before the option is known. For --part the number is ignored and the text
        // itself is used.
        const int value = std::atoi(argv[i + 1]);
        if (option == "--part") {
            settings.part = argv[i + 1];
        } else if (option == "--outage-s") {
            settings.outage = std::chrono::seconds(value);
        } else if (option == "--live-s") {
            settings.live = std::chrono::seconds(value);
        } else if (option == "--gateways") {
            settings.gateways = value;
        } else if (option == "--backlog") {
            settings.backlogPerPortal = value;
        } else {
            std::cerr << "usage: talvexd_mqtt_bench [--outage-s N] [--live-s N] [--gateways N] "
                         "[--backlog PER_PORTAL] [--part rate|live|fleet]\n";
            // 64 is EX_USAGE, the conventional exit code for a wrong command line.
            return 64;
        }
    }
    const auto run = [&](const std::string& part,
                         void (*measure)(const talvex::gateway::Settings&)) {
        if (settings.part.empty() || settings.part == part) {
            measure(settings);
        }
    };
    // The parts run one after another and each tears down its processes on return, so they do not
    // compete for the CPU.
    run("rate", talvex::gateway::PublishRate);
    run("live", talvex::gateway::LiveAndOutage);
    run("fleet", talvex::gateway::Fleet);
    // Missed goals do not change the exit code; they show only in the printed rows.
    return 0;
}
