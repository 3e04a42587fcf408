// Plain descriptors for tests that play a host or a controller byte by
// byte: loopback TCP sockets and pty pairs, with reads that wait a while.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace talvex::tools {

using ByteString = std::vector<std::uint8_t>;

class RawStream {
public:
    // A connection to 127.0.0.1:port.
    static RawStream Connect(std::uint16_t port);
    // The device at `path`, opened raw as a host opens a serial port.
    static RawStream OpenDevice(const std::string& path);
    explicit RawStream(int fd) : fd_(fd) {}
    RawStream(RawStream&& other) noexcept;
    RawStream(const RawStream&) = delete;
    RawStream& operator=(const RawStream&) = delete;
    ~RawStream();

    int Fd() const { return fd_; }
    bool Write(const ByteString& bytes) const;
    // Reads until `count` bytes came or `limit` passed; returns what came.
    ByteString Read(std::size_t count, std::chrono::milliseconds limit) const;

private:
    int fd_;
};

// A listening socket on 127.0.0.1 that plays the controller.
class RawListener {
public:
    // With a `backlog` of 0 and one connection left unaccepted, no further
    // connect completes: a controller whose accept queue is full.
    explicit RawListener(int backlog = 4);
    RawListener(const RawListener&) = delete;
    RawListener& operator=(const RawListener&) = delete;
    ~RawListener();

    std::uint16_t Port() const { return port_; }
    // The next connection; throws when none comes within a few seconds.
    RawStream Accept() const;

private:
    int fd_;
    std::uint16_t port_ = 0;
};

// A pty pair in raw mode: the master plays the controller, the slave is the
// device that the spy opens.
class RawPty {
public:
    RawPty();
    RawPty(const RawPty&) = delete;
    RawPty& operator=(const RawPty&) = delete;

    const RawStream& Master() const { return master_; }
    const std::string& SlavePath() const { return slavePath_; }

private:
    RawStream master_;
    std::string slavePath_;
};

}  // namespace talvex::tools
