// Serial devices on Linux: termios for the line, poll for every wait. The
// Win32 read and write time-outs do not map onto VMIN/VTIME (100 ms steps,
// and VTIME restarts the whole wait after each byte), so the descriptor stays
// non-blocking and read_deadline decides how long each poll may wait.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "platform/os_error.h"
#include "platform/platform.h"
#include "platform/posix/termios_line.h"
#include "platform/read_deadline.h"

namespace talvex::platform {
namespace {

// What a serial handle refers to: the descriptor and the time-outs that its
// reads and writes honour, all zero (no time limits) until they are set.
struct Device {
    int fd;
    SerialTimeouts timeouts;
};

// The platform interface carries the record's address as an integer.
Device* ToDevice(SerialHandle handle)
{
    return handle == kNoSerialHandle
               ? nullptr
               : reinterpret_cast<Device*>(handle);  // NOLINT(performance-no-int-to-ptr)
}

int ToFd(SerialHandle handle)
{
    const Device* device = ToDevice(handle);
    return device != nullptr ? device->fd : -1;
}

int PollTimeout(std::uint32_t waitMs)
{
    return waitMs == kNoLimit ? -1 : static_cast<int>(std::min<std::uint32_t>(waitMs, INT_MAX));
}

// ---- Opening ------------------------------------------------------------------

SerialHandle OpenExclusive(const char* path)
{
    const int fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        SetLastOsError(errno);
        return kNoSerialHandle;
    }
    // Both locks, because each has a gap: TIOCEXCL makes the kernel refuse
    // every later open of the tty, but not an open by root (CAP_SYS_ADMIN);
    // flock is refused to root too, but only opens that ask for it (ours and
    // other cooperating programs) see it. A tty already in exclusive mode is
    // held by someone who opened it before us (a root open got past it).
    // A device held elsewhere reads as EBUSY, which is what the kernel
    // itself answers an open of a tty in exclusive mode.
    int alreadyExclusive = 0;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 ||
        (ioctl(fd, TIOCGEXCL, &alreadyExclusive) == 0 && alreadyExclusive != 0) ||
        ioctl(fd, TIOCEXCL) != 0) {
        SetLastOsError(errno == EWOULDBLOCK || alreadyExclusive != 0 ? EBUSY : errno);
        // Close only: the exclusive mode, if set, is the other holder's.
        close(fd);
        return kNoSerialHandle;
    }
    auto* device = static_cast<Device*>(std::calloc(1, sizeof(Device)));
    if (device == nullptr) {
        SetLastOsError(ENOMEM);
        flock(fd, LOCK_UN);
        ioctl(fd, TIOCNXCL);
        close(fd);
        return kNoSerialHandle;
    }
    device->fd = fd;
    return reinterpret_cast<SerialHandle>(device);
}

// ---- Reading ------------------------------------------------------------------

// The end of a read on a device that is gone. Bytes that this read already
// took are handed over; the next read reports kDeviceGone at once.
// `error` is the system's error behind it, 0 for a hang-up.
int Gone(int error, std::uint32_t received)
{
    if (received > 0) {
        return static_cast<int>(received);
    }
    SetLastOsError(error);
    return kDeviceGone;
}

int Failed(int error, std::uint32_t received)
{
    if (error == EIO || error == ENXIO || error == ENODEV || error == EBADF) {
        return Gone(error, received);
    }
    if (received > 0) {
        return static_cast<int>(received);
    }
    SetLastOsError(error);
    return kReadFailed;
}

// ---- Writing ------------------------------------------------------------------

// Bytes written to the tty that its driver has not sent yet. A pty sends at
// once and always reports 0.
std::uint32_t QueuedOutput(int fd)
{
    int queued = 0;
    return ioctl(fd, TIOCOUTQ, &queued) == 0 && queued > 0 ? static_cast<std::uint32_t>(queued) : 0;
}

// Only output that a write left stuck is discarded. On a pty a flush would
// also drop bytes already sent but not yet read by the far end.
void DiscardStuckOutput(int fd)
{
    if (QueuedOutput(fd) > 0) {
        tcflush(fd, TCOFLUSH);
    }
}

// Hands bytes to the driver until all are queued, the budget runs out or the
// device fails; gives the count queued. A short count leaves the reason for
// LastOsError.
std::uint32_t QueueWithin(int fd,
                          const std::uint8_t* buffer,
                          const SerialTimeouts& timeouts,
                          WriteProgress& progress)
{
    for (;;) {
        const ssize_t put = write(fd, buffer + progress.written, progress.size - progress.written);
        const int error = put < 0 ? errno : 0;
        if (put > 0) {
            progress.written += static_cast<std::uint32_t>(put);
        } else if (put == 0 || (error != EAGAIN && error != EINTR)) {
            SetLastOsError(error);
            return progress.written;
        }
        const DeadlineStep step = NextWriteStep(timeouts, progress, TickCount());
        if (step.state != DeadlineState::kWait) {
            SetLastOsError(0);
            return progress.written;
        }
        if (put > 0 || error == EINTR) {
            continue;
        }
        pollfd entry{fd, POLLOUT, 0};
        const int ready = poll(&entry, 1, PollTimeout(step.waitMs));
        if (ready < 0 && errno != EINTR) {
            SetLastOsError(errno);
            return progress.written;
        }
        if (ready > 0 && (entry.revents & POLLOUT) == 0) {
            SetLastOsError((entry.revents & POLLNVAL) != 0 ? EBADF : EIO);
            return progress.written;  // hung up, error, or not open
        }
    }
}

// A Win32 write ends once its bytes have left the port; write() ends once
// the driver has queued them. Waiting for the rest within the same budget
// keeps the next call's purge from discarding a frame that nobody answers,
// such as an acknowledgement. Gives the bytes still queued at the end.
std::uint32_t DrainWithin(int fd, const SerialTimeouts& timeouts, const WriteProgress& progress)
{
    const std::uint32_t budget = WriteTotalBudget(timeouts, progress.size);
    for (;;) {
        const std::uint32_t queued = QueuedOutput(fd);
        if (queued == 0 || (budget != kNoLimit && TickCount() - progress.startTick >= budget)) {
            return std::min(queued, progress.written);
        }
        poll(nullptr, 0, 1);  // a byte takes 0.29 ms at 38400 baud
    }
}

}  // namespace

SerialHandle SerialOpenPort(int portNumber)
{
    if (portNumber < 1 || portNumber > 255) {
        SetLastOsError(ENODEV);
        return kNoSerialHandle;
    }
    char path[16];
    SerialPortName(portNumber, path, sizeof path);
    return OpenExclusive(path);
}

SerialHandle SerialOpenDevice(const char* deviceName)
{
    if (deviceName == nullptr || deviceName[0] == '\0') {
        SetLastOsError(ENOENT);
        return kNoSerialHandle;
    }
    return OpenExclusive(deviceName);
}

void SerialPortName(int portNumber, char* name, std::size_t size)
{
    std::snprintf(name, size, "/dev/ttyS%d", portNumber - 1);
}

bool SerialSetLine(SerialHandle handle, const LineSettings& settings)
{
    const int fd = ToFd(handle);
    if (fd < 0) {
        SetLastOsError(EBADF);
        return false;
    }
    return ApplyLine(fd, settings);
}

bool SerialSetTimeouts(SerialHandle handle, const SerialTimeouts& timeouts)
{
    Device* device = ToDevice(handle);
    if (device == nullptr || fcntl(device->fd, F_GETFD) == -1) {
        SetLastOsError(device == nullptr ? EBADF : errno);
        return false;
    }
    device->timeouts = timeouts;
    return true;
}

// Linux has nothing to set for these: a tty has fixed-size kernel buffers,
// and no call of the library waits for device events.
void SerialSetEventMask(SerialHandle /*handle*/, std::uint32_t /*mask*/) {}
void SerialSetQueues(SerialHandle /*handle*/,
                     std::uint32_t /*inputSize*/,
                     std::uint32_t /*outputSize*/)
{
}

void SerialPurge(SerialHandle handle, std::uint32_t flags)
{
    // The abort flags have nothing to act on: no read or write is ever left
    // pending here, each one ends inside its own call.
    const int fd = ToFd(handle);
    if (fd < 0) {
        return;
    }
    if ((flags & kPurgeRxClear) != 0) {
        tcflush(fd, TCIFLUSH);
    }
    if ((flags & kPurgeTxClear) != 0) {
        DiscardStuckOutput(fd);
    }
}

int SerialRead(SerialHandle handle, std::uint8_t* buffer, int size)
{
    const int fd = ToFd(handle);
    if (fd < 0) {
        return Gone(EBADF, 0);
    }
    if (size < 0 || (buffer == nullptr && size > 0)) {
        return Failed(EINVAL, 0);
    }
    const SerialTimeouts& timeouts = ToDevice(handle)->timeouts;
    ReadProgress progress{TickCount(), 0, 0, static_cast<std::uint32_t>(size)};
    for (;;) {
        const DeadlineStep step = NextReadStep(timeouts, progress, TickCount());
        if (step.state != DeadlineState::kWait) {
            return static_cast<int>(progress.received);
        }
        pollfd entry{fd, POLLIN, 0};
        const int ready = poll(&entry, 1, PollTimeout(step.waitMs));
        if (ready < 0) {
            // A signal recomputes the remaining wait; it never ends the read.
            if (errno == EINTR) {
                continue;
            }
            return Failed(errno, progress.received);
        }
        if (ready == 0) {
            continue;
        }
        if ((entry.revents & POLLNVAL) != 0) {
            return Gone(EBADF, progress.received);
        }
        if ((entry.revents & POLLIN) != 0) {
            const ssize_t got = read(fd, buffer + progress.received,
                                     static_cast<std::size_t>(size) - progress.received);
            if (got > 0) {
                progress.received += static_cast<std::uint32_t>(got);
                progress.lastByteTick = TickCount();
                continue;
            }
            // A hung-up tty reads end-of-file (a pty whose master closed too).
            if (got == 0) {
                return Gone(0, progress.received);
            }
            if (errno != EINTR && errno != EAGAIN) {
                return Failed(errno, progress.received);
            }
        }
        // A hang-up or error with nothing to read ends the read at once;
        // polling again would only report it again, without end.
        if ((entry.revents & (POLLHUP | POLLERR)) != 0) {
            return Gone(0, progress.received);
        }
    }
}

int SerialWrite(SerialHandle handle, const std::uint8_t* buffer, int size)
{
    const int fd = ToFd(handle);
    if (fd < 0 || size <= 0 || buffer == nullptr) {
        SetLastOsError(fd < 0 ? EBADF : EINVAL);
        return 0;
    }
    const SerialTimeouts& timeouts = ToDevice(handle)->timeouts;
    WriteProgress progress{TickCount(), 0, static_cast<std::uint32_t>(size)};
    const std::uint32_t queued = QueueWithin(fd, buffer, timeouts, progress);
    progress.written = queued;
    const std::uint32_t stuck = DrainWithin(fd, timeouts, progress);
    if (stuck > 0) {
        SetLastOsError(0);  // the line did not take them within the budget
    }
    return static_cast<int>(queued - stuck);
}

bool SerialBytesWaiting(SerialHandle handle, std::uint32_t* count)
{
    // A tty keeps no error state that would block it until cleared, as a
    // Win32 device does; asking is all there is to do.
    const int fd = ToFd(handle);
    int waiting = 0;
    if (fd < 0 || count == nullptr || ioctl(fd, FIONREAD, &waiting) != 0 || waiting < 0) {
        SetLastOsError(fd < 0 || count == nullptr ? EBADF : errno);
        return false;
    }
    *count = static_cast<std::uint32_t>(waiting);
    return true;
}

bool SerialClose(SerialHandle handle)
{
    Device* device = ToDevice(handle);
    if (device == nullptr) {
        SetLastOsError(EBADF);
        return false;
    }
    const int fd = device->fd;
    // Linux releases the descriptor even when close() fails: a close after a
    // failed one has nothing left to release but the record.
    if (fd < 0) {
        std::free(device);
        SetLastOsError(EBADF);
        return false;
    }
    // Output still queued would make close() wait until it has drained (up
    // to the driver's closing_wait, 30 s by default): discard it.
    DiscardStuckOutput(fd);
    // The exclusive mode belongs to the tty, not to this descriptor: without
    // clearing it, it would outlive the close while any other descriptor
    // keeps the tty open, and refuse the next open.
    ioctl(fd, TIOCNXCL);
    flock(fd, LOCK_UN);
    if (close(fd) == 0 || errno == EINTR) {
        std::free(device);
        return true;
    }
    SetLastOsError(errno);
    device->fd = -1;
    return false;
}

}  // namespace talvex::platform
