/*
 * Starts the spy as a child process, reads its start-up lines for the endpoint hosts should use,
 * then hands its output to a draining thread. The constructor returns even when "ready" never
 * came, so IsRunning() has to be checked first.
 */
#include "spy_relay.h"

#include <chrono>
#include <sstream>

namespace talvex::bench {
namespace {

constexpr std::chrono::seconds kStartLimit{10};
constexpr std::chrono::milliseconds kDrainRound{200};

}  // namespace

SpyRelay SpyRelay::Tcp(std::uint16_t port)
{
    return SpyRelay({"--listen", "127.0.0.1:0", "--to", "127.0.0.1:" + std::to_string(port)});
}

SpyRelay SpyRelay::Serial(const std::string& path)
{
    return SpyRelay({"--device", path});
}

SpyRelay::SpyRelay(const std::vector<std::string>& args) : process_(TALVEX_SPY_PATH, args)
{
    // The limit applies to each line, not to the whole start.
    while (std::optional<std::string> line = process_.ReadLine(kStartLimit)) {
        if (*line == "ready") {
            ready_ = true;
            break;
        }
        std::istringstream words(*line);
        std::string word;
        std::string medium;
        words >> word >> medium;
        if (word == "listening" && medium == "tcp") {
            std::string host;
            // Port 0 was asked for, so the real port is known only from this line.
            words >> host >> port_;
        } else if (word == "listening") {
            words >> pty_;
        }
    }
    drain_ = std::thread([this] {
        while (!stopping_) {
            process_.ReadLine(kDrainRound);
        }
    });
}

SpyRelay::~SpyRelay()
{
    stopping_ = true;
    // Joined here because the thread still reads from process_, which is destroyed after this
    // body.
    drain_.join();
}

}  // namespace talvex::bench
