// A link opened through the library's public interface, as a host opens
// one, and closed with its medium's close call when it goes.
#pragma once

#include <cstdint>
#include <string>

#include "sim_station.h"

namespace talvex::tools {

class LibraryLink {
public:
    // To one of the simulator's controllers; Result() tells how that went.
    explicit LibraryLink(const SimStation& station, unsigned char address = 0x00);
    // OpenNetPort to host:port.
    static LibraryLink Net(std::uint16_t port,
                           const std::string& host = "127.0.0.1",
                           unsigned char address = 0x00);
    // OpenComPortByName on a serial device or pty slave.
    static LibraryLink Device(const std::string& path, unsigned char address = 0x00);

    LibraryLink(const LibraryLink&) = delete;
    LibraryLink& operator=(const LibraryLink&) = delete;
    ~LibraryLink();

    int Result() const { return result_; }
    bool IsOpen() const { return result_ == 0; }
    int Handle() const { return handle_; }
    bool Serial() const { return serial_; }
    unsigned char* Address() { return &address_; }

private:
    LibraryLink(bool serial, const std::string& where, std::uint16_t port, unsigned char address);

    int result_;
    int handle_ = -1;
    bool serial_;
    unsigned char address_;
};

}  // namespace talvex::tools
