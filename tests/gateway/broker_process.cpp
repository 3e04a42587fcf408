#include "broker_process.h"

#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>

namespace talvex::gateway::testing {

namespace {

using namespace std::chrono_literals;

// Another test may take a port between the probe and the broker's bind;
// a few fresh ports settle that.
constexpr int kPortAttempts = 8;
constexpr auto kStartLimit = 20s;

// Run as root, the broker would change to its own user and could not read
// the test's files; it stays the test's user.
std::string UserName()
{
    const passwd* entry = getpwuid(geteuid());
    return entry != nullptr ? entry->pw_name : "root";
}

}  // namespace

std::uint16_t FreeLoopbackPort()
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("no free loopback port");
    }
    close(fd);
    return ntohs(address.sin_port);
}

BrokerProcess::BrokerProcess(std::filesystem::path directory, Settings settings)
    : directory_(std::move(directory)), settings_(std::move(settings))
{
    if (!settings_) {
        settings_ = [](std::uint16_t) { return std::string("allow_anonymous true\n"); };
    }
    std::filesystem::create_directories(directory_);
    for (int attempt = 0; attempt < kPortAttempts; ++attempt) {
        port_ = FreeLoopbackPort();
        if (Launch()) {
            return;
        }
    }
    throw std::runtime_error("mosquitto did not start:\n" + log_);
}

bool BrokerProcess::Launch()
{
    const std::filesystem::path config = directory_ / "mosquitto.conf";
    {
        std::ofstream file(config);
        file << "per_listener_settings false\n"
             << "user " << UserName() << "\n"
             << "persistence true\n"
             << "persistence_location " << directory_.string() << "/\n"
             << "log_dest stdout\n"
             // Consumers may fall far behind a draining gateway: none of
             // their queued messages is dropped.
             << "max_queued_messages 0\n"
             << "log_type error\nlog_type warning\nlog_type notice\nlog_type information\nlog_type "
                "subscribe\nconnection_messages true\n"
             << "listener " << port_ << " 127.0.0.1\n"
             << settings_(port_);
    }
    // Line-buffered, so each log line reaches the pipe as it is written.
    process_ = std::make_unique<tools::ChildProcess>(
        STDBUF_PATH, std::vector<std::string>{"-oL", MOSQUITTO_PATH, "-c", config.string()});
    while (const std::optional<std::string> line = process_->ReadLine(kStartLimit)) {
        log_ += *line + "\n";
        if (line->find(" running") != std::string::npos) {
            return true;
        }
    }
    process_->Stop(SIGKILL);
    log_ += process_->Stderr();
    process_.reset();
    return false;
}

void BrokerProcess::Stop(int signal)
{
    if (process_) {
        process_->Stop(signal);
        log_ += process_->ReadRest(1s);
        process_.reset();
    }
}

void BrokerProcess::Start()
{
    Stop();
    // The port was ours a moment ago; a stopped broker's socket may still
    // be closing, so a few tries.
    for (int attempt = 0; attempt < kPortAttempts; ++attempt) {
        if (Launch()) {
            return;
        }
    }
    throw std::runtime_error("mosquitto did not start again on port " + std::to_string(port_) +
                             ":\n" + log_);
}

}  // namespace talvex::gateway::testing
