/*
 * Moves bytes between one descriptor and the loop without waiting on either side. Receive reads
 * into reader_ until the descriptor is empty or TakesBytes says stop; Send and SendUnasked put
 * pieces in queue_, and Flush writes those that are due. unsent_ is the number of bytes queued but
 * not yet written, and the limits on a slow host rest on it. The descriptor has to be
 * non-blocking, since Receive and Flush stop at EAGAIN.
 */
#include "sim/host_link.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

namespace talvex::sim {

HostLink::HostLink(UniqueFd fd, Medium medium, std::string peer)
    : fd_(std::move(fd)), medium_(medium), peer_(std::move(peer))
{
}

bool HostLink::Receive(Clock::time_point now)
{
    std::array<std::uint8_t, 4096> chunk{};
    // The limit is tested before each read, so a last full chunk can take the held bytes from
    // 65535 to 69631.
    while (TakesBytes()) {
        const ssize_t count = read(fd_.Get(), chunk.data(), chunk.size());
        if (count > 0) {
            reader_.Append(std::span(chunk.data(), static_cast<std::size_t>(count)), now);
            continue;
        }
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return true;
        }
        if (count == 0 && medium_ == Medium::kTcp) {
            // The host sends no more but may still read: its replies go
            // out before the link closes.
            hostFinished_ = true;
            return true;
        }
        // A pty reports EIO while no host has its slave open; it stays ours.
        return medium_ == Medium::kPty && count < 0 && errno == EIO;
    }
    return true;
}

void HostLink::Send(const std::vector<TimedBytes>& pieces, Clock::time_point now)
{
    for (const TimedBytes& piece : pieces) {
        // Each delay counts from the same now, not from the piece before.
        Queue(now + piece.after, piece.bytes);
    }
}

bool HostLink::SendUnasked(std::vector<std::uint8_t> bytes, Clock::time_point now)
{
    if (unsent_ + bytes.size() > kMostUnsent) {
        return false;
    }
    Queue(now, std::move(bytes));
    return true;
}

void HostLink::Queue(Clock::time_point due, std::vector<std::uint8_t> bytes)
{
    // Pieces leave in the order they were queued, whatever their delays.
    if (!queue_.empty()) {
        // After a piece due at 300 ms, one meant for 100 ms becomes due at 300 ms too. Flush looks
        // just at the front, so due times must not fall along the queue.
        due = std::max(due, queue_.back().due);
    }
    unsent_ += bytes.size();
    queue_.push_back({due, std::move(bytes)});
}

bool HostLink::Flush(Clock::time_point now)
{
    blocked_ = false;
    while (!queue_.empty() && queue_.front().due <= now) {
        Piece& piece = queue_.front();
        const long written =
            Write(piece.bytes.data() + piece.sent, piece.bytes.size() - piece.sent);
        if (written < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                blocked_ = true;
                return true;
            }
            return false;
        }
        piece.sent += static_cast<std::size_t>(written);
        unsent_ -= static_cast<std::size_t>(written);
        if (piece.sent == piece.bytes.size()) {
            queue_.pop_front();
        }
    }
    // A piece still queued, even one not yet due, keeps a closing link alive.
    return !((closing_ || hostFinished_) && queue_.empty());
}

long HostLink::Write(const std::uint8_t* bytes, std::size_t size)
{
    while (true) {
        // MSG_NOSIGNAL makes a lost connection come back as EPIPE instead of a SIGPIPE, which by
        // default ends the program; a pty is no socket and needs plain write.
        const ssize_t written = medium_ == Medium::kTcp ? send(fd_.Get(), bytes, size, MSG_NOSIGNAL)
                                                        : write(fd_.Get(), bytes, size);
        if (written >= 0 || errno != EINTR) {
            return written;
        }
    }
}

std::optional<HostLink::Clock::time_point> HostLink::NextDue() const
{
    // A due time already past would wake the loop again and again; a blocked link waits for
    // POLLOUT instead.
    if (queue_.empty() || blocked_) {
        return std::nullopt;
    }
    return queue_.front().due;
}

}  // namespace talvex::sim
