/*
 * Opens a link through the library and keeps its medium beside the handle, so that the destructor
 * can pick the matching close call; the open's result code is dropped, and callers check IsOpen().
 */
#include "library_link.h"

#include "Talvex.h"
#include "controller_frames.h"

namespace talvex::bench {

LibraryLink LibraryLink::Net(std::uint16_t port, std::uint8_t host)
{
    unsigned char address = kAddress;
    int handle = -1;
    const std::string text = "127.0.0." + std::to_string(host);
    OpenNetPort(port, text.c_str(), &address, &handle);
    // Constructs the result in place, since the class can't be copied or moved.
    return {Medium::kNet, handle};
}

LibraryLink LibraryLink::Serial(const std::string& device)
{
    unsigned char address = kAddress;
    int handle = -1;
    OpenComPortByName(device.c_str(), &address, &handle);
    return {Medium::kSerial, handle};
}

LibraryLink::~LibraryLink()
{
    if (!IsOpen()) {
        return;
    }
    if (medium_ == Medium::kNet) {
        CloseNetPort(handle_);
    } else {
        CloseSpecComPort(handle_);
    }
}

}  // namespace talvex::bench
