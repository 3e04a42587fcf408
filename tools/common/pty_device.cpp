/*
 * Opens a pty pair for a tool that acts as a serial device, and looks after the link that names
 * the slave. Open() builds the device step by step and gives up at the first failure, with
 * linkPath_ set last. The destructor therefore leaves the link path alone unless this device made
 * the link and it still leads to this slave.
 */
#include "common/pty_device.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace talvex::tools {
namespace {

bool MakeRaw(int fd)
{
    termios settings{};
    if (tcgetattr(fd, &settings) != 0) {
        return false;
    }
    // Raw mode, so that no echo, line editing or newline translation alters the bytes.
    cfmakeraw(&settings);
    cfsetispeed(&settings, B38400);
    cfsetospeed(&settings, B38400);
    return tcsetattr(fd, TCSANOW, &settings) == 0;
}

std::string LinkTarget(const std::string& path)
{
    // readlink() adds no terminating zero, so the string is built from the length; a failure gives
    // an empty target, which matches no slave.
    std::array<char, 4096> target{};
    const ssize_t length = readlink(path.c_str(), target.data(), target.size() - 1);
    return length > 0 ? std::string(target.data(), static_cast<std::size_t>(length)) : "";
}

}  // namespace

std::unique_ptr<PtyDevice> PtyDevice::Open(const std::string& linkPath, std::string* error)
{
    std::unique_ptr<PtyDevice> device(new PtyDevice);
    device->master_ = UniqueFd(posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    std::array<char, 128> slave{};
    if (!device->master_.Valid() || grantpt(device->master_.Get()) != 0 ||
        unlockpt(device->master_.Get()) != 0 ||
        ptsname_r(device->master_.Get(), slave.data(), slave.size()) != 0) {
        *error = std::string("cannot open a pty: ") + std::strerror(errno);
        return nullptr;
    }
    device->slavePath_ = slave.data();
    // O_NOCTTY keeps the pty from becoming the tool's controlling terminal.
    device->anchor_ = UniqueFd(open(slave.data(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!device->anchor_.Valid() || !MakeRaw(device->anchor_.Get()) ||
        !MakeRaw(device->master_.Get())) {
        *error = "cannot set up " + device->slavePath_ + ": " + std::strerror(errno);
        return nullptr;
    }
    if (linkPath.empty()) {
        return device;
    }
    struct stat existing {};
    // lstat() looks at the link itself, so a link whose old slave is gone is still found and
    // replaced.
    if (lstat(linkPath.c_str(), &existing) == 0) {
        if (!S_ISLNK(existing.st_mode)) {
            *error = linkPath + " exists and is not a symbolic link";
            return nullptr;
        }
        unlink(linkPath.c_str());
    }
    if (symlink(device->slavePath_.c_str(), linkPath.c_str()) != 0) {
        *error = "cannot create " + linkPath + ": " + std::strerror(errno);
        return nullptr;
    }
    device->linkPath_ = linkPath;
    return device;
}

PtyDevice::~PtyDevice()
{
    if (!linkPath_.empty() && LinkTarget(linkPath_) == slavePath_) {
        unlink(linkPath_.c_str());
    }
}

}  // namespace talvex::tools
