// One open link to a controller through the library, closed on destruction.
#pragma once

#include <string>

namespace talvex::ctl {

struct LinkTarget {
    enum class Kind { kNone, kNet, kCom, kDevice, kAuto };
    Kind kind = Kind::kNone;
    std::string host;  // kNet
    int port = 0;      // kNet: TCP port; kCom: COM port number
    std::string device;
};

class Connection {
public:
    Connection() = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection();

    // Opens the link and probes the controller with `address`. `progress`
    // names each port that --auto tries on stderr. Returns the result code.
    int Open(const LinkTarget& target, unsigned char address, bool progress);

    int Handle() const { return handle_; }
    // The address of the controller, as the latest call taught it.
    unsigned char* Address() { return &address_; }
    bool Serial() const { return serial_; }
    // "127.0.0.1:4001", "COM3", "/dev/pts/4".
    const std::string& Name() const { return name_; }

private:
    int handle_ = -1;
    unsigned char address_ = 0;
    bool serial_ = false;
    std::string name_;
};

}  // namespace talvex::ctl
