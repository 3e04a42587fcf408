/*
 * Wraps sockets and terminals in owning objects for tests that exchange single bytes with the
 * other side. Connect, OpenDevice and Accept each yield a RawStream, which closes its descriptor
 * when it goes; RawPty keeps its master in one too. Waiting for input goes through WaitReadable
 * with a fixed deadline, so a read in several pieces keeps to one limit. Opening and accepting
 * report trouble by exceptions, while Write returns false and Read returns fewer bytes.
 */
#include "raw_stream.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <stdexcept>
#include <utility>

namespace talvex::tools {
namespace {

using Clock = std::chrono::steady_clock;

sockaddr_in Loopback(std::uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

void MakeRaw(int fd)
{
    termios settings{};
    // A descriptor that gives no terminal settings is left as it is.
    if (tcgetattr(fd, &settings) == 0) {
        cfmakeraw(&settings);
        tcsetattr(fd, TCSANOW, &settings);
    }
}

bool WaitReadable(int fd, Clock::time_point deadline)
{
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd entry{fd, POLLIN, 0};
    // Once the deadline has come this is false without a look at the descriptor, so a Read with a
    // limit of 0 returns nothing even if bytes are waiting.
    return left > 0 && poll(&entry, 1, static_cast<int>(left)) > 0;
}

}  // namespace

RawStream RawStream::Connect(std::uint16_t port)
{
    // The stream owns the socket from here on, so the throw below closes it as well.
    RawStream stream(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const sockaddr_in address = Loopback(port);
    if (connect(stream.fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        throw std::runtime_error("cannot connect to port " + std::to_string(port));
    }
    return stream;
}

RawStream RawStream::OpenDevice(const std::string& path)
{
    // O_NOCTTY keeps the opened terminal from becoming the controlling terminal of the test
    // process.
    RawStream stream(open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (stream.fd_ < 0) {
        throw std::runtime_error("cannot open " + path);
    }
    MakeRaw(stream.fd_);
    return stream;
}

// The source is left with -1, which its destructor skips, so the descriptor is closed only once.
RawStream::RawStream(RawStream&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

RawStream::~RawStream()
{
    if (fd_ >= 0) {
        close(fd_);
    }
}

bool RawStream::Write(const ByteString& bytes) const
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = write(fd_, bytes.data() + done, bytes.size() - done);
        if (written <= 0) {
            return false;
        }
        // A short write goes on from where it stopped: with 3 of 8 bytes taken, the next call
        // offers the other 5.
        done += static_cast<std::size_t>(written);
    }
    return true;
}

ByteString RawStream::Read(std::size_t count, std::chrono::milliseconds limit) const
{
    const Clock::time_point deadline = Clock::now() + limit;
    ByteString bytes(count);
    std::size_t done = 0;
    while (done < count && WaitReadable(fd_, deadline)) {
        const ssize_t got = read(fd_, bytes.data() + done, count - done);
        // The end of the stream or an error stops the loop early; the caller sees only a shorter
        // result, as after a timeout.
        if (got <= 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    // The buffer was sized for the full count, so it is cut to what came: 3 bytes of a wanted 8
    // give a size of 3.
    bytes.resize(done);
    return bytes;
}

RawListener::RawListener(int backlog) : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
{
    sockaddr_in address = Loopback(0);
    socklen_t length = sizeof address;
    // Port 0 lets the system choose, and getsockname then writes the chosen port into address. It
    // must follow bind, and port_ is read only afterwards.
    if (bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd_, backlog) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("cannot listen on loopback");
    }
    port_ = ntohs(address.sin_port);
}

RawListener::~RawListener()
{
    close(fd_);
}

RawStream RawListener::Accept() const
{
    if (!WaitReadable(fd_, Clock::now() + std::chrono::seconds(10))) {
        throw std::runtime_error("no connection came");
    }
    return RawStream(accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC));
}

RawPty::RawPty() : master_(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC))
{
    char slave[128] = {};
    // The slave can be opened only after grantpt and unlockpt have succeeded, so both come before
    // its path is handed out. If a step fails, master_ is already built and closes its descriptor.
    if (master_.Fd() < 0 || grantpt(master_.Fd()) != 0 || unlockpt(master_.Fd()) != 0 ||
        ptsname_r(master_.Fd(), slave, sizeof slave) != 0) {
        throw std::runtime_error("cannot open a pty");
    }
    slavePath_ = slave;
    // Done before any test can use the pair, so the terminal does not echo or translate the first
    // bytes.
    MakeRaw(master_.Fd());
}

}  // namespace talvex::tools
