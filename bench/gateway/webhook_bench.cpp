// talvexd's webhook path timed end to end, each figure beside its goal: a
// talvex-sim portal making passes on a fixed schedule, talvexd polling it
// every 100 ms, and a webhook receiver in this process.
//
//   live:    message ready on the simulator -> the receiver's 2xx, p50 and p99
//   outage:  the receiver down while the portal goes on; then the backlog's
//            replay rate against the live rate, and the latency of the EAS
//            alarms raised during the replay
//
// A pass's messages are ready when the simulator makes the pass: pass k at k
// periods after it started. Its timer slips a little each pass, so the
// period is measured, as the slope of talvexd's receive times over the pass
// numbers (the poll wait added to each does not depend on the pass number,
// and a receiver outage does not touch them).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "api_gateway_process.h"
#include "commands/arguments.h"
#include "forward/webhook_signature.h"
#include "scratch_directory.h"
#include "sim_process.h"
#include "webhook_receiver.h"

namespace {

using namespace talvex;
using namespace talvex::gateway;
using Clock = std::chrono::steady_clock;
using nlohmann::json;

const char* kSecret = "whsec_MfKQ9r8GKYqrTwjUPD8ILPZIo2LaLaSw";

struct Arrival {
    std::string id;
    std::string kind;  // "tag" or "eas"
    int pass = 0;
    Clock::time_point at;
    bool historical = false;
    std::chrono::system_clock::time_point receivedAt;  // by talvexd, from the event
};

std::chrono::system_clock::time_point ParseReceivedAt(const std::string& text)
{
    std::tm fields{};
    int millis = 0;
    std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d.%3dZ", &fields.tm_year, &fields.tm_mon,
                &fields.tm_mday, &fields.tm_hour, &fields.tm_min, &fields.tm_sec, &millis);
    fields.tm_year -= 1900;
    fields.tm_mon -= 1;
    return std::chrono::system_clock::from_time_t(timegm(&fields)) +
           std::chrono::milliseconds(millis);
}

// Every portal message the receiver read, first arrival of each id.
std::vector<Arrival> Arrivals(WebhookReceiver& receiver)
{
    std::vector<Arrival> arrivals;
    std::set<std::string> seen;
    for (const ReceivedRequest& request : receiver.Requests()) {
        json body = json::parse(request.body);
        if (!body.is_array()) {
            body = json::array({body});
        }
        for (const json& event : body) {
            const std::string type = event.value("type", "");
            const json& data = event["data"];
            std::optional<std::vector<std::uint8_t>> bytes;
            Arrival arrival{event.value("id", ""),
                            "",
                            0,
                            request.at,
                            data.value("historical", false),
                            ParseReceivedAt(data.value("received_at", ""))};
            if (type == "io.talvex.portal.tag.v1") {
                arrival.kind = "tag";
                bytes = ParseHexBytes(data.value("head", ""));
            } else if (type == "io.talvex.portal.eas.v1") {
                arrival.kind = "eas";
                bytes = ParseHexBytes(data.value("eas", ""));
                if (bytes && bytes->size() >= 3) {
                    bytes->insert(bytes->begin(), 0);  // line the pass number up with a head's
                }
            }
            if (!bytes || bytes->size() < 4 || !seen.insert(arrival.id).second) {
                continue;
            }
            arrival.pass = (*bytes)[2] | ((*bytes)[3] << 8);
            arrivals.push_back(arrival);
        }
    }
    return arrivals;
}

double Percentile(std::vector<double> values, double fraction)
{
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1));
    return values[index];
}

// The simulator's pass period: the least-squares slope of talvexd's receive
// times over pass numbers.
double PassPeriodMs(const std::vector<Arrival>& arrivals)
{
    double n = 0;
    double sumK = 0;
    double sumT = 0;
    double sumKK = 0;
    double sumKT = 0;
    for (const Arrival& arrival : arrivals) {
        const double k = arrival.pass;
        const double t =
            std::chrono::duration<double, std::milli>(arrival.receivedAt.time_since_epoch())
                .count();
        n += 1;
        sumK += k;
        sumT += t;
        sumKK += k * k;
        sumKT += k * t;
    }
    return (n * sumKT - sumK * sumT) / (n * sumKK - sumK * sumK);
}

std::string Config(const std::filesystem::path& folder,
                   const tools::SimStation& station,
                   const std::string& url,
                   int batch)
{
    std::ofstream(folder / "secret") << kSecret << "\n";
    return "[gateway]\nsite = \"bench\"\nid = \"gw1\"\npoll_interval_ms = 100\n\n[store]\npath = "
           "\"" +
           (folder / "store.db").string() + "\"\n\n[http]\nlisten = \"127.0.0.1:0\"\n\n" +
           "[[outputs.webhook]]\nname = \"hook\"\nurl = \"" + url +
           "\"\nbatch = " + std::to_string(batch) + "\nsecret_file = \"" +
           (folder / "secret").string() +
           "\"\nretry_initial_ms = 50\nretry_max_ms = 500\n\n[[portal]]\nid = \"p1\"\nnet = \"" +
           station.host + ":" + std::to_string(station.port) + "\"\n";
}

template <typename Done>
bool WaitFor(Done done, std::chrono::seconds limit)
{
    const auto deadline = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

void Row(const char* what, double value, const char* unit, const char* goal, bool met)
{
    std::printf("  %-44s %10.1f %-8s goal %-10s %s\n", what, value, unit, goal,
                met ? "met" : "NOT MET");
}

int Live(int passes, std::chrono::milliseconds interval)
{
    tools::ScratchDirectory folder;
    WebhookReceiver receiver(*ParseWebhookSecret(kSecret));
    tools::SimProcess sim({"--tcp", "127.0.0.1:0", "--interval", std::to_string(interval.count()),
                           "--seed", "1", "--backlog", "0"});
    const Clock::time_point start = Clock::now();
    const auto wallStart = std::chrono::system_clock::now();
    ApiGatewayProcess gateway(folder.Path(),
                              Config(folder.Path(), sim.First("tcp"), receiver.Url(), 1));
    if (!WaitFor(
            [&] {
                const auto arrivals = Arrivals(receiver);
                return std::any_of(arrivals.begin(), arrivals.end(),
                                   [&](const Arrival& a) { return a.pass >= passes; });
            },
            std::chrono::seconds(passes * interval.count() / 1000 + 60))) {
        std::printf("live: the receiver did not get pass %d\n", passes);
        return 1;
    }
    // The first passes were made while talvexd was still starting.
    const int first = 10;
    std::vector<Arrival> measured;
    for (const Arrival& arrival : Arrivals(receiver)) {
        if (arrival.pass > first && arrival.pass <= passes) {
            measured.push_back(arrival);
        }
    }
    const double period = PassPeriodMs(measured);
    std::vector<double> latencies;
    std::vector<double> toReceive;
    std::vector<double> receiveToReceiver;
    for (const Arrival& arrival : measured) {
        const auto sincePass0 = std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::chrono::duration<double, std::milli>(arrival.pass * period));
        const double total =
            std::chrono::duration<double, std::milli>(arrival.at - (start + sincePass0)).count();
        const double received =
            std::chrono::duration<double, std::milli>(arrival.receivedAt - (wallStart + sincePass0))
                .count();
        latencies.push_back(total);
        toReceive.push_back(received);
        receiveToReceiver.push_back(total - received);
    }
    const double p50 = Percentile(latencies, 0.50);
    const double p99 = Percentile(latencies, 0.99);
    std::printf(
        "live: %zu messages of passes %d to %d, a pass every %lld ms (measured %.2f ms), poll "
        "every 100 ms\n",
        latencies.size(), first + 1, passes, static_cast<long long>(interval.count()), period);
    Row("message ready -> webhook 2xx, p50", p50, "ms", "<= 50", p50 <= 50);
    Row("message ready -> webhook 2xx, p99", p99, "ms", "<= 200", p99 <= 200);
    Row("message ready -> webhook 2xx, max", Percentile(latencies, 1.0), "ms", "-", true);
    std::printf("  where the time goes, p50 / p99:\n");
    std::printf("    ready -> fetched by talvexd (poll wait, exchanges)  %7.1f / %7.1f ms\n",
                Percentile(toReceive, 0.5), Percentile(toReceive, 0.99));
    std::printf("    fetched -> webhook 2xx (commit, forward, POST)      %7.1f / %7.1f ms\n",
                Percentile(receiveToReceiver, 0.5), Percentile(receiveToReceiver, 0.99));
    gateway.Stop();
    return 0;
}

int Outage(std::chrono::seconds outage, std::chrono::milliseconds interval, int batch)
{
    tools::ScratchDirectory folder;
    WebhookReceiver receiver(*ParseWebhookSecret(kSecret), true);
    tools::SimProcess sim({"--tcp", "127.0.0.1:0", "--interval", std::to_string(interval.count()),
                           "--seed", "2", "--backlog", "0"});
    const Clock::time_point start = Clock::now();
    ApiGatewayProcess gateway(folder.Path(),
                              Config(folder.Path(), sim.First("tcp"), receiver.Url(), batch));
    std::this_thread::sleep_for(outage);
    // What the store holds when the receiver comes back is the backlog.
    std::int64_t backlog = 0;
    std::int64_t after = 0;
    for (;;) {
        const json page = gateway.Get("/api/v1/events?limit=1000&after=" + std::to_string(after));
        const json& events = page["events"];
        if (!events.is_array() || events.empty()) {
            break;
        }
        backlog += static_cast<std::int64_t>(events.size());
        after = page["next_after"];
    }
    const Clock::time_point up = Clock::now();
    const double outageSeconds = std::chrono::duration<double>(up - start).count();
    receiver.ComeUp();
    // By the nominal interval, which runs ahead of the simulator's passes.
    const int lastBacklogPass = static_cast<int>((up - start) / interval);
    if (!WaitFor([&] { return Arrivals(receiver).size() >= static_cast<std::size_t>(backlog); },
                 std::chrono::seconds(300))) {
        std::printf("outage: the backlog did not drain\n");
        return 1;
    }
    const Clock::time_point drained = Clock::now();
    // Alarms raised once the receiver was back, during and just after the replay.
    const int lastPass = lastBacklogPass + 20;
    WaitFor(
        [&] {
            const auto arrivals = Arrivals(receiver);
            return std::any_of(arrivals.begin(), arrivals.end(),
                               [&](const Arrival& a) { return a.pass >= lastPass; });
        },
        std::chrono::seconds(60));
    const double period = PassPeriodMs(Arrivals(receiver));
    // The last pass made while the receiver was down, by the measured period.
    const auto madeBeforeUp =
        static_cast<int>(std::chrono::duration<double, std::milli>(up - start).count() / period);
    std::vector<double> alarmLatencies;
    for (const Arrival& arrival : Arrivals(receiver)) {
        if (arrival.kind == "eas" && arrival.pass > madeBeforeUp && arrival.pass <= lastPass) {
            const auto ready =
                start + std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::duration<double, std::milli>(arrival.pass * period));
            alarmLatencies.push_back(
                std::chrono::duration<double, std::milli>(arrival.at - ready).count());
        }
    }
    const double liveRate = static_cast<double>(backlog) / outageSeconds;
    const double drainSeconds = std::chrono::duration<double>(drained - up).count();
    const double replayRate = static_cast<double>(backlog) / drainSeconds;
    std::printf("outage: receiver down %.1f s, %lld events stored meanwhile, batches of %d\n",
                outageSeconds, static_cast<long long>(backlog), batch);
    Row("live rate", liveRate, "ev/s", "-", true);
    Row("backlog replay rate", replayRate, "ev/s", ">= 10x live", replayRate >= 10 * liveRate);
    Row("replay / live", replayRate / liveRate, "x", ">= 10", replayRate >= 10 * liveRate);
    const double p99 = Percentile(alarmLatencies, 0.99);
    std::printf("  (%zu EAS alarms raised after the receiver came back)\n", alarmLatencies.size());
    Row("live EAS alarm latency during replay, p99", p99, "ms", "<= 1000", p99 <= 1000);
    gateway.Stop();
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // Defaults small enough for a quick run; give larger ones for a real figure.
    const int passes = argc > 1 ? std::atoi(argv[1]) : 100;
    const auto outage = std::chrono::seconds(argc > 2 ? std::atoi(argv[2]) : 20);
    std::printf("talvexd webhook benchmark (passes %d, outage %lld s)\n", passes,
                static_cast<long long>(outage.count()));
    try {
        // 230 ms: not a multiple of the poll interval, so the passes fall at
        // every point of the poll cycle.
        const int live = Live(passes, std::chrono::milliseconds(230));
        const int replay = Outage(outage, std::chrono::milliseconds(50), 100);
        return live != 0 || replay != 0 ? 1 : 0;
    } catch (const std::exception& error) {
        std::printf("the benchmark could not run: %s\n", error.what());
        return 1;
    }
}
