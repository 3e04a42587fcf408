// A link opened through the library to one of the simulator's controllers,
// closed again when the test is done with it.
#pragma once

#include <string>

#include "sim_process.h"

namespace talvex::tools {

class LibraryLink {
public:
    // Opens the link; Result() tells how that went.
    explicit LibraryLink(const SimStation& station, unsigned char address = 0x00);
    LibraryLink(const LibraryLink&) = delete;
    LibraryLink& operator=(const LibraryLink&) = delete;
    ~LibraryLink();

    int Result() const { return result_; }
    int Handle() const { return handle_; }
    bool Serial() const { return serial_; }
    unsigned char* Address() { return &address_; }

private:
    int result_;
    int handle_ = -1;
    bool serial_;
    unsigned char address_;
};

}  // namespace talvex::tools
