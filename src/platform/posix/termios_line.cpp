// LineSettings as termios sees them: speed, size, parity and stop bits on a
// binary-safe line.
#include "platform/posix/termios_line.h"

#include <cerrno>

#include <linux/major.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>

#include "platform/os_error.h"

namespace talvex::platform {
namespace {

bool SpeedFor(std::uint32_t baudRate, speed_t* speed)
{
    struct Rate {
        std::uint32_t baud;
        speed_t speed;
    };
    static constexpr Rate kRates[] = {
        {50, B50},       {75, B75},         {110, B110},       {134, B134},       {150, B150},
        {200, B200},     {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
        {2400, B2400},   {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
        {57600, B57600}, {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600},
    };
    for (const Rate& rate : kRates) {
        if (rate.baud == baudRate) {
            *speed = rate.speed;
            return true;
        }
    }
    return false;
}

bool CharacterSizeFor(std::uint8_t byteSize, tcflag_t* flag)
{
    static constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
    if (byteSize < 5 || byteSize > 8) {
        return false;
    }
    *flag = kSizes[byteSize - 5];
    return true;
}

// The bits that the binary-safe line clears (cfmakeraw, plus IXOFF, IXANY
// and IUCLC), and the c_cflag bits that the settings decide. CRTSCTS, INPCK
// and IGNPAR are in none of them: they stay as the device had them.
constexpr tcflag_t kRawInputOff =
    IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IUCLC | IXON | IXOFF | IXANY;
constexpr tcflag_t kRawOutputOff = OPOST;
constexpr tcflag_t kRawLocalOff = ECHO | ECHONL | ICANON | ISIG | IEXTEN;
constexpr tcflag_t kParityBits = PARENB | PARODD | CMSPAR;
constexpr tcflag_t kControlBits = CSIZE | CSTOPB | CLOCAL | CREAD | kParityBits;

bool MakeLine(const LineSettings& settings, termios* line)
{
    speed_t speed = B0;
    tcflag_t size = 0;
    if (!SpeedFor(settings.baudRate, &speed) || !CharacterSizeFor(settings.byteSize, &size)) {
        return false;
    }
    tcflag_t control = size | CLOCAL | CREAD;
    switch (settings.parity) {
        case Parity::kNone:
            break;
        case Parity::kOdd:
            control |= PARENB | PARODD;
            break;
        case Parity::kEven:
            control |= PARENB;
            break;
        default:
            return false;
    }
    switch (settings.stopBits) {
        case StopBits::kOne:
            break;
        case StopBits::kTwo:
            control |= CSTOPB;
            break;
        // A UART sends 1.5 stop bits for CSTOPB with 5-bit characters only.
        case StopBits::kOnePointFive:
            if (settings.byteSize != 5) {
                return false;
            }
            control |= CSTOPB;
            break;
        default:
            return false;
    }
    line->c_iflag &= ~kRawInputOff;
    line->c_oflag &= ~kRawOutputOff;
    line->c_lflag &= ~kRawLocalOff;
    line->c_cflag = (line->c_cflag & ~kControlBits) | control;
    // read() returns what has arrived; poll does all the waiting.
    line->c_cc[VMIN] = 1;
    line->c_cc[VTIME] = 0;
    return cfsetispeed(line, speed) == 0 && cfsetospeed(line, speed) == 0;
}

// A Unix98 pty slave: it has no parity bit to set (the kernel clears PARENB).
bool IsPtySlave(int fd)
{
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISCHR(status.st_mode)) {
        return false;
    }
    const unsigned int deviceMajor = major(status.st_rdev);
    return deviceMajor >= UNIX98_PTY_SLAVE_MAJOR &&
           deviceMajor < UNIX98_PTY_SLAVE_MAJOR + UNIX98_PTY_MAJOR_COUNT;
}

// Whether the device's line `held` is the line `wanted` in everything that
// SerialSetLine sets, leaving out the parity bits on a pty.
bool LineHolds(const termios& held, const termios& wanted, bool isPty)
{
    const tcflag_t controlBits = isPty ? kControlBits & ~kParityBits : kControlBits;
    return (held.c_iflag & kRawInputOff) == 0 && (held.c_oflag & kRawOutputOff) == 0 &&
           (held.c_lflag & kRawLocalOff) == 0 &&
           (held.c_cflag & controlBits) == (wanted.c_cflag & controlBits) &&
           held.c_cc[VMIN] == wanted.c_cc[VMIN] && held.c_cc[VTIME] == wanted.c_cc[VTIME] &&
           cfgetispeed(&held) == cfgetispeed(&wanted) && cfgetospeed(&held) == cfgetospeed(&wanted);
}

}  // namespace

bool ApplyLine(int fd, const LineSettings& settings)
{
    termios line{};
    if (tcgetattr(fd, &line) != 0) {
        SetLastOsError(errno);
        return false;
    }
    if (!MakeLine(settings, &line)) {
        SetLastOsError(EINVAL);
        return false;
    }
    if (tcsetattr(fd, TCSANOW, &line) == 0) {
        return true;
    }
    const int error = errno;
    // glibc reads the line back after setting it and reports EINVAL when
    // PARENB did not stick, which on a pty it never does; the kernel has
    // applied everything else. So the line read back decides.
    termios held{};
    if (tcgetattr(fd, &held) == 0 && LineHolds(held, line, IsPtySlave(fd))) {
        return true;
    }
    SetLastOsError(error);
    return false;
}

}  // namespace talvex::platform
