// A link opened through the library's public interface and closed, when it
// goes, with the close call of its medium.
#pragma once

#include <cstdint>
#include <string>

namespace talvex::bench {

class LibraryLink {
public:
    // OpenNetPort to 127.0.0.host:port.
    static LibraryLink Net(std::uint16_t port, std::uint8_t host = 1);
    // OpenComPortByName on a serial device, a pty slave here.
    static LibraryLink Serial(const std::string& device);

    LibraryLink(const LibraryLink&) = delete;
    LibraryLink& operator=(const LibraryLink&) = delete;
    ~LibraryLink();

    bool IsOpen() const { return handle_ > 0; }
    int Handle() const { return handle_; }

private:
    enum class Medium { kSerial, kNet };
    LibraryLink(Medium medium, int handle) : medium_(medium), handle_(handle) {}

    Medium medium_;
    int handle_;
};

}  // namespace talvex::bench
