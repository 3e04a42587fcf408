/*
 * Creates a pty, makes the COM port's link point at its slave, and cuts the byte stream arriving
 * at the master into whole frames. Bytes that do not yet complete a frame stay in a buffer between
 * reads. The destructor removes the link and closes both ends.
 */
#include "pty_port.h"

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <stdexcept>
#include <string>
#include <utility>

namespace talvex::wine_peer {
namespace {

constexpr std::size_t kSmallestFrame = 5;

void KeepFromChildren(int fd)
{
    // The peer later forks and runs the test program, which must not inherit these descriptors.
    fcntl(fd, F_SETFD, FD_CLOEXEC);
}

}  // namespace

PtyPort::PtyPort(int number, std::filesystem::path link) : number_(number), link_(std::move(link))
{
    std::array<char, 128> slaveName{};
    if (openpty(&master_, &slave_, slaveName.data(), nullptr, nullptr) != 0) {
        throw std::runtime_error("openpty failed for COM" + std::to_string(number));
    }
    KeepFromChildren(master_);
    KeepFromChildren(slave_);
    // create_symlink fails if the path exists, so an old link goes first.
    std::filesystem::remove(link_);
    std::filesystem::create_symlink(slaveName.data(), link_);
}

PtyPort::~PtyPort()
{
    std::error_code ignored;
    std::filesystem::remove(link_, ignored);
    close(slave_);
    close(master_);
}

std::vector<std::vector<std::uint8_t>> PtyPort::ReadFrames()
{
    std::array<std::uint8_t, 512> chunk{};
    const ssize_t count = read(master_, chunk.data(), chunk.size());
    if (count > 0) {
        pending_.insert(pending_.end(), chunk.begin(), chunk.begin() + count);
    }
    std::vector<std::vector<std::uint8_t>> frames;
    while (!pending_.empty()) {
        // The first byte counts the whole frame, itself included. With 03 05 00 47 35 36 pending,
        // 03 is dropped and the other five bytes form one frame.
        const std::size_t length = pending_.front();
        if (length < kSmallestFrame) {
            pending_.erase(pending_.begin());
            continue;
        }
        if (pending_.size() < length) {
            break;
        }
        const auto end = pending_.begin() + static_cast<std::ptrdiff_t>(length);
        frames.emplace_back(pending_.begin(), end);
        pending_.erase(pending_.begin(), end);
    }
    return frames;
}

void PtyPort::Send(std::span<const std::uint8_t> bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = write(master_, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            throw std::runtime_error("write to COM" + std::to_string(number_) + " failed");
        }
        // write may take only part of the bytes; the rest goes in the next round.
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
}

void PtyPort::KeepLineSettable()
{
    termios settings{};
    if (tcgetattr(slave_, &settings) != 0 || (settings.c_cflag & HUPCL) != 0) {
        return;
    }
    settings.c_cflag |= HUPCL;
    tcsetattr(slave_, TCSANOW, &settings);
}

}  // namespace talvex::wine_peer
