// A Modbus TCP server made with libmodbus on 127.0.0.1, on a port the
// system picks, answering every request from a small register map on a
// thread of its own, one connection after another.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

namespace talvex::bench {

class ModbusPeer {
public:
    ModbusPeer();
    ModbusPeer(const ModbusPeer&) = delete;
    ModbusPeer& operator=(const ModbusPeer&) = delete;
    ~ModbusPeer();

    // 0 when the server could not listen.
    std::uint16_t Port() const { return port_; }

private:
    void Serve();

    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace talvex::bench
