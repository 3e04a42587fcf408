#include "spy/serial_device.h"

#include <fcntl.h>
#include <linux/major.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>

#include <cerrno>
#include <cstring>

namespace talvex::spy {
namespace {

constexpr tcflag_t kParityBits = PARENB | PARODD | CMSPAR;
constexpr tcflag_t kControlBits = CSIZE | CSTOPB | CRTSCTS | CREAD | CLOCAL | kParityBits;
// What cfmakeraw clears, which must stay cleared for a binary-safe line.
constexpr tcflag_t kRawInputOff = IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON;
constexpr tcflag_t kRawLocalOff = ECHO | ECHONL | ICANON | ISIG | IEXTEN;

bool IsPtySlave(const struct stat& status)
{
    const unsigned int deviceMajor = major(status.st_rdev);
    return S_ISCHR(status.st_mode) && deviceMajor >= UNIX98_PTY_SLAVE_MAJOR &&
           deviceMajor < UNIX98_PTY_SLAVE_MAJOR + UNIX98_PTY_MAJOR_COUNT;
}

bool IsPtySlave(int fd)
{
    struct stat status {};
    return fstat(fd, &status) == 0 && IsPtySlave(status);
}

// Whether `held`, read back from the device, is the line `wanted` in all
// that the spy sets; a pty keeps no parity, so its parity bits do not count.
bool LineHolds(const termios& held, const termios& wanted, bool pty)
{
    const tcflag_t control = pty ? kControlBits & ~kParityBits : kControlBits;
    return (held.c_cflag & control) == (wanted.c_cflag & control) &&
           (held.c_iflag & kRawInputOff) == 0 && (held.c_oflag & OPOST) == 0 &&
           (held.c_lflag & kRawLocalOff) == 0 && held.c_cc[VMIN] == wanted.c_cc[VMIN] &&
           held.c_cc[VTIME] == wanted.c_cc[VTIME] && cfgetispeed(&held) == cfgetispeed(&wanted) &&
           cfgetospeed(&held) == cfgetospeed(&wanted);
}

bool SetLine(int fd)
{
    termios settings{};
    if (tcgetattr(fd, &settings) != 0) {
        return false;
    }
    cfmakeraw(&settings);
    settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    settings.c_cflag |= CS8 | PARENB | CREAD | CLOCAL;
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
    if (cfsetispeed(&settings, B38400) != 0 || cfsetospeed(&settings, B38400) != 0) {
        return false;
    }
    if (tcsetattr(fd, TCSANOW, &settings) == 0) {
        return true;
    }
    // The C library reads the line back and reports EINVAL when a bit did
    // not stick, which PARENB never does on a pty; the line read back decides.
    const int error = errno;
    termios held{};
    if (tcgetattr(fd, &held) == 0 && LineHolds(held, settings, IsPtySlave(fd))) {
        return true;
    }
    errno = error;
    return false;
}

}  // namespace

tools::UniqueFd OpenSerialDevice(const std::string& path, std::string* error)
{
    tools::UniqueFd fd(open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.Valid()) {
        *error = "cannot open " + path + ": " + std::strerror(errno);
        if (errno == EBUSY) {
            *error +=
                " (the kernel refused the open: the device is in use or held in "
                "exclusive mode)";
        }
        return {};
    }
    if (flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
        *error =
            path + " is in use: another open of it holds its lock (" + std::strerror(errno) + ")";
        return {};
    }
    // A root open gets past the exclusive mode; the mode being set says
    // that another open holds the device.
    int exclusive = 0;
    if (ioctl(fd.Get(), TIOCGEXCL, &exclusive) == 0 && exclusive != 0) {
        *error = path + " is in use: another open of it holds it in exclusive mode";
        flock(fd.Get(), LOCK_UN);
        return {};
    }
    if (ioctl(fd.Get(), TIOCEXCL) != 0 || !SetLine(fd.Get())) {
        *error = "cannot set up " + path + ": " + std::strerror(errno);
        ReleaseSerialDevice(fd.Get());
        return {};
    }
    return fd;
}

void ReleaseSerialDevice(int fd)
{
    if (fd >= 0) {
        ioctl(fd, TIOCNXCL);
        flock(fd, LOCK_UN);
    }
}

bool MayReopen(const std::string& path)
{
    struct stat status {};
    return lstat(path.c_str(), &status) != 0 || !IsPtySlave(status);
}

}  // namespace talvex::spy
