/*
 * Ties a library handle to the lifetime of an object, for serial and network links alike. The
 * private constructor makes the open call and keeps its result without throwing, so a test can
 * check a failed open. The station constructor and the two factories only choose its arguments.
 */
#include "library_link.h"

#include <Talvex.h>

namespace talvex::tools {

LibraryLink::LibraryLink(bool serial,
                         const std::string& where,
                         std::uint16_t port,
                         unsigned char address)
    : serial_(serial), address_(address)
{
    result_ = serial_ ? OpenComPortByName(where.c_str(), &address_, &handle_)
                      : OpenNetPort(port, where.c_str(), &address_, &handle_);
}

LibraryLink::LibraryLink(const SimStation& station, unsigned char address)
    : LibraryLink(station.medium == "pty",
                  station.medium == "pty" ? station.slave : station.host,
                  station.port,
                  address)
{
}

LibraryLink LibraryLink::Net(std::uint16_t port, const std::string& host, unsigned char address)
{
    // The braces build the result in place, which is needed because a link can be neither copied
    // nor moved.
    return {false, host, port, address};
}

LibraryLink LibraryLink::Device(const std::string& path, unsigned char address)
{
    return {true, path, 0, address};
}

LibraryLink::~LibraryLink()
{
    // A link that failed to open has no handle to give back.
    if (result_ != RESULT_OK) {
        return;
    }
    if (serial_) {
        CloseSpecComPort(handle_);
    } else {
        CloseNetPort(handle_);
    }
}

}  // namespace talvex::tools
