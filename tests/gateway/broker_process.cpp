#include "broker_process.h"

#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>
#include <thread>

namespace talvex::gateway::testing {

namespace {

using namespace std::chrono_literals;

// Another test may take a port between the probe and the broker's bind;
// a few fresh ports settle that.
constexpr int kPortAttempts = 8;
constexpr auto kStartLimit = 20s;

std::string ReadFrom(const std::filesystem::path& path, std::size_t offset)
{
    std::ifstream file(path);
    file.seekg(static_cast<std::streamoff>(offset));
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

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
    throw std::runtime_error("mosquitto did not start:\n" + Log());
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
             << "log_dest file " << (directory_ / "mosquitto.log").string()
             << "\n"
             // Consumers may fall far behind a draining gateway: none of
             // their queued messages is dropped. (0, "no limit", makes
             // Mosquitto 2.0.11 drop clients whose publications it refuses.)
             << "max_queued_messages 1000000\n"
             << "log_type error\nlog_type warning\nlog_type notice\nlog_type information\nlog_type "
                "subscribe\nconnection_messages true\n"
             << "listener " << port_ << " 127.0.0.1\n"
             << settings_(port_);
    }
    const std::filesystem::path logFile = directory_ / "mosquitto.log";
    const std::size_t logged =
        std::filesystem::exists(logFile) ? std::filesystem::file_size(logFile) : 0;
    process_ = std::make_unique<tools::ChildProcess>(
        MOSQUITTO_PATH, std::vector<std::string>{"-c", config.string()});
    // The broker logs to its file (a pipe nobody reads would fill and stop
    // it); it runs once this start's part of the file says so.
    const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
    while (std::chrono::steady_clock::now() < deadline) {
        const std::string text = ReadFrom(logFile, logged);
        if (text.find(" running") != std::string::npos) {
            return true;
        }
        if (text.find("Error") != std::string::npos) {
            break;
        }
        std::this_thread::sleep_for(10ms);
    }
    process_->Stop(SIGKILL);
    process_.reset();
    return false;
}

void BrokerProcess::Stop(int signal)
{
    if (process_) {
        process_->Stop(signal);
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
                             ":\n" + Log());
}

std::string BrokerProcess::Log() const
{
    return ReadFrom(directory_ / "mosquitto.log", 0);
}

}  // namespace talvex::gateway::testing
