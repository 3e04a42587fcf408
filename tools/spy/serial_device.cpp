#include "spy/serial_device.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <cerrno>
#include <cstring>

namespace talvex::spy {
namespace {

bool SetLine(int fd)
{
    termios settings{};
    if (tcgetattr(fd, &settings) != 0) {
        return false;
    }
    cfmakeraw(&settings);
    settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARODD | CSTOPB | CRTSCTS);
    settings.c_cflag |= CS8 | PARENB | CREAD | CLOCAL;
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
    return cfsetispeed(&settings, B38400) == 0 && cfsetospeed(&settings, B38400) == 0 &&
           tcsetattr(fd, TCSANOW, &settings) == 0;
}

}  // namespace

tools::UniqueFd OpenSerialDevice(const std::string& path, std::string* error)
{
    tools::UniqueFd fd(open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.Valid()) {
        *error = "cannot open " + path + ": " + std::strerror(errno);
        return {};
    }
    if (flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
        *error = path + " is in use by another program: " + std::strerror(errno);
        return {};
    }
    if (ioctl(fd.Get(), TIOCEXCL) != 0 || !SetLine(fd.Get())) {
        *error = "cannot set up " + path + ": " + std::strerror(errno);
        return {};
    }
    return fd;
}

}  // namespace talvex::spy
