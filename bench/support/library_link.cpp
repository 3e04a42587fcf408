#include "library_link.h"

#include "Talvex.h"
#include "controller_frames.h"

namespace talvex::bench {

LibraryLink LibraryLink::Net(std::uint16_t port)
{
    unsigned char address = kAddress;
    int handle = -1;
    OpenNetPort(port, "127.0.0.1", &address, &handle);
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
