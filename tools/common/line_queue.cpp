/*
 * Print queues lines under the mutex and wakes the writer thread, which takes the whole queue as
 * one batch and writes it with the mutex released, so callers don't wait for the output. The
 * destructor sets the stop flag and a deadline, then joins the thread.
 */
#include "common/line_queue.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace talvex::tools {
namespace {

// A pipe that polls writable takes this many bytes without blocking.
constexpr std::size_t kPieceSize = 4096;
// Bounds how long a blocked output can hide a stop request from the writer.
constexpr int kPollSliceMs = 100;

}  // namespace

LineQueue::LineQueue(int out, std::string name)
    : out_(out), name_(std::move(name)), thread_([this] { Write(); })
{
}

LineQueue::~LineQueue()
{
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
        drainDeadline_ = std::chrono::steady_clock::now() + kDrainLimit;
    }
    wake_.notify_one();
    thread_.join();
}

void LineQueue::Print(std::string line)
{
    {
        const std::lock_guard lock(mutex_);
        if (closed_) {
            return;
        }
        if (waitingBytes_ + line.size() > kMostWaiting) {
            ++dropped_;
            return;
        }
        // The notice goes in ahead of the first line accepted again, which is where the gap is.
        if (dropped_ > 0) {
            std::string notice = "... " + std::to_string(dropped_) + " lines dropped: " + name_ +
                                 " was not read fast enough";
            waitingBytes_ += notice.size();
            lines_.push_back(std::move(notice));
            dropped_ = 0;
        }
        waitingBytes_ += line.size();
        lines_.push_back(std::move(line));
    }
    wake_.notify_one();
}

void LineQueue::Write()
{
    std::unique_lock lock(mutex_);
    while (true) {
        wake_.wait(lock, [this] { return stopping_ || !lines_.empty(); });
        // Reached with an empty queue only when stopping, so lines still queued at the stop are
        // written first.
        if (lines_.empty()) {
            return;
        }
        std::deque<std::string> batch;
        batch.swap(lines_);
        lock.unlock();
        std::string text;
        for (const std::string& line : batch) {
            text.append(line).push_back('\n');
        }
        const bool written = WriteAll(text);
        lock.lock();
        // Print doesn't count newlines, so they are taken off: two 10-byte lines make 22 bytes of
        // text and release 20. Until here the batch still counts towards kMostWaiting.
        waitingBytes_ -= std::min(waitingBytes_, text.size() - batch.size());
        if (!written) {
            // The thread ends here, so Print must stop queuing lines that nobody would take out.
            closed_ = true;
            lines_.clear();
            return;
        }
    }
}

bool LineQueue::WriteAll(const std::string& text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        pollfd entry{out_, POLLOUT, 0};
        if (poll(&entry, 1, kPollSliceMs) <= 0) {
            // Write released the mutex before this call; holding it here would deadlock.
            const std::lock_guard lock(mutex_);
            if (stopping_ && std::chrono::steady_clock::now() >= drainDeadline_) {
                return false;
            }
            continue;
        }
        const ssize_t written =
            write(out_, text.data() + done, std::min(kPieceSize, text.size() - done));
        if (written < 0 && errno != EINTR && errno != EAGAIN) {
            return false;  // nobody reads any more
        }
        // An interrupted or refused write adds nothing, and the same bytes are tried again.
        done += written > 0 ? static_cast<std::size_t>(written) : 0;
    }
    return true;
}

}  // namespace talvex::tools
