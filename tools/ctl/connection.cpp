/*
 * Opens a controller link by network address, COM port, device name or a search of COM ports, and
 * closes it with the matching library call. Open records the kind of link before trying it, and
 * the destructor relies on that record. A Connection is meant for one Open, since a second would
 * overwrite the handle.
 */
#include "ctl/connection.h"

#include <Talvex.h>

#include <iostream>

namespace talvex::ctl {
namespace {

// AutoOpenComPort tries these; talvexctl tries them itself to show progress.
constexpr int kFirstAutoPort = 1;
// The messages in Open spell out "COM1 to COM10", so they must change along with this range.
constexpr int kLastAutoPort = 10;

}  // namespace

Connection::~Connection()
{
    // A negative handle means that no link was opened, so there is nothing to close.
    if (handle_ < 0) {
        return;
    }
    if (serial_) {
        CloseSpecComPort(handle_);
    } else {
        CloseNetPort(handle_);
    }
}

int Connection::Open(const LinkTarget& target, unsigned char address, bool progress)
{
    address_ = address;
    serial_ = target.kind != LinkTarget::Kind::kNet;
    switch (target.kind) {
        case LinkTarget::Kind::kNet:
            name_ = target.host + ":" + std::to_string(target.port);
            // The library receives a pointer to address_, so a call can replace the address that
            // was asked for. name_ is set first so that a failed attempt can still be named.
            return OpenNetPort(target.port, target.host.c_str(), &address_, &handle_);
        case LinkTarget::Kind::kCom:
            name_ = "COM" + std::to_string(target.port);
            return OpenComPort(target.port, &address_, &handle_);
        case LinkTarget::Kind::kDevice:
            name_ = target.device;
            return OpenComPortByName(target.device.c_str(), &address_, &handle_);
        case LinkTarget::Kind::kAuto:
            for (int port = kFirstAutoPort; port <= kLastAutoPort; ++port) {
                name_ = "COM" + std::to_string(port);
                if (progress) {
                    std::cerr << "\rtrying " << name_ << " ..." << std::flush;
                }
                if (OpenComPort(port, &address_, &handle_) == RESULT_OK) {
                    break;
                }
            }
            if (progress) {
                // The carriage return overwrites the progress text; both final messages are longer
                // than "trying COM10 ...", so no remnant shows.
                std::cerr << "\r"
                          << (handle_ >= 0 ? "found a controller on " + name_
                                           : "no controller on COM1 to COM10")
                          << std::endl;
            }
            if (handle_ < 0) {
                name_ = "COM1 to COM10";
                return ERR_COMM;
            }
            return RESULT_OK;
        case LinkTarget::Kind::kNone:
            break;
    }
    return ERR_COMM;
}

}  // namespace talvex::ctl
