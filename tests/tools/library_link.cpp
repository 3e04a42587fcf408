/*
 * Opens a serial or network port in the constructor, chosen by the station's medium, and closes it
 * with the matching library call if the open succeeded.
 */
#include "library_link.h"

#include <Talvex.h>

namespace talvex::tools {

LibraryLink::LibraryLink(const SimStation& station, unsigned char address)
    : serial_(station.medium == "pty"), address_(address)
{
    result_ = serial_ ? OpenComPortByName(station.slave.c_str(), &address_, &handle_)
                      : OpenNetPort(station.port, station.host.c_str(), &address_, &handle_);
}

LibraryLink::~LibraryLink()
{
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
