/*
 * Works the controller end of a pseudo-terminal pair as a byte transport with deadlines. The
 * constructor opens both ends, and after that Read and Write use the non-blocking master, waiting
 * in WaitFor before each attempt. The slave descriptor serves only to look at the host's unread
 * input and to keep the device alive. Close sets master_ to -1, which makes a later Accept or Read
 * fail at once.
 */
#include "pty_peer.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <thread>

namespace talvex::test {
namespace {

// Waits until `fd` is ready for `events`, restarting after a signal.
// False at the deadline.
bool WaitFor(int fd, short events, Deadline deadline)
{
    for (;;) {
        pollfd entry{fd, events, 0};
        const int ready = poll(&entry, 1, RemainingMs(deadline));
        // A hang-up or error also counts as ready; the read or write that follows finds out which
        // it was.
        if (ready > 0) {
            return true;
        }
        // After a signal the loop asks RemainingMs again, so interruptions do not lengthen the
        // wait.
        if (ready == 0 || errno != EINTR) {
            return false;
        }
    }
}

}  // namespace

PtyDevice::PtyDevice()
{
    termios raw{};
    cfmakeraw(&raw);
    char name[128] = {};
    if (openpty(&master_, &slave_, name, &raw, nullptr) != 0) {
        throw std::runtime_error("openpty failed");
    }
    tcsetattr(master_, TCSANOW, &raw);
    // Without O_NONBLOCK a write larger than the free queue space could block past the deadline.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    devicePath_ = name;
}

PtyDevice::~PtyDevice()
{
    PtyDevice::Close();  // this class's own: a subclass is already gone here
    close(slave_);
}

int PtyDevice::QueuedBytes() const
{
    int count = 0;
    // The -1 for a failed query is below any count from 0 up, so WaitUntilQueued just keeps
    // looking.
    return ioctl(slave_, FIONREAD, &count) == 0 ? count : -1;
}

bool PtyDevice::WaitUntilQueued(int count, Deadline deadline) const
{
    // The queue has no readiness event for a byte count: look again shortly.
    while (QueuedBytes() < count) {
        if (PeerClock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

bool PtyDevice::Accept(Deadline /*deadline*/)
{
    return master_ >= 0;
}

int PtyDevice::Read(std::uint8_t* buffer, int size, Deadline deadline)
{
    while (master_ >= 0) {
        if (!WaitFor(master_, POLLIN, deadline)) {
            return 0;
        }
        const ssize_t count = read(master_, buffer, static_cast<std::size_t>(size));
        if (count > 0) {
            return static_cast<int>(count);
        }
        if (count < 0 && errno != EAGAIN && errno != EINTR) {
            return -1;
        }
    }
    return -1;
}

bool PtyDevice::Write(const std::uint8_t* bytes, int size, Deadline deadline)
{
    int written = 0;
    while (master_ >= 0 && written < size) {
        if (!WaitFor(master_, POLLOUT, deadline)) {
            return false;
        }
        const ssize_t count =
            write(master_, bytes + written, static_cast<std::size_t>(size - written));
        // A write may take only part: of 10 bytes with 4 taken, the next round sends 6 from offset
        // 4.
        if (count > 0) {
            written += static_cast<int>(count);
        } else if (count < 0 && errno != EAGAIN && errno != EINTR) {
            return false;
        }
    }
    return written == size;
}

void PtyDevice::Close()
{
    if (master_ >= 0) {
        close(master_);
        master_ = -1;
    }
}

}  // namespace talvex::test
