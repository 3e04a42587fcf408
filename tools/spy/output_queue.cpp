/*
 * Passes lines from the threads that call Print and Log to one writing thread. Callers append to a
 * shared queue under the mutex and wake the writer, which takes the whole queue at once and writes
 * it with the mutex released, so a slow write does not hold callers up.
 */
#include "spy/output_queue.h"

namespace talvex::spy {

OutputQueue::OutputQueue(std::FILE* out, std::FILE* log)
    : out_(out), log_(log), thread_([this] { Write(); })
{
}

OutputQueue::~OutputQueue()
{
    {
        // Set under the mutex, so the writer cannot miss it between testing its condition and
        // going to sleep.
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void OutputQueue::Print(std::string line)
{
    {
        const std::lock_guard lock(mutex_);
        if (waitingBytes_ + line.size() > kMostWaiting) {
            ++dropped_;
            return;
        }
        // The notice goes in front of the first line accepted after a gap, where the lines are
        // missing.
        if (dropped_ > 0) {
            lines_.push_back({false, "... " + std::to_string(dropped_) +
                                         " lines dropped: stdout was not read fast enough"});
            dropped_ = 0;
        }
        waitingBytes_ += line.size();
        lines_.push_back({false, std::move(line)});
    }
    wake_.notify_one();
}

void OutputQueue::Log(std::string line)
{
    if (log_ == nullptr) {
        return;
    }
    {
        const std::lock_guard lock(mutex_);
        lines_.push_back({true, std::move(line)});
    }
    wake_.notify_one();
}

void OutputQueue::Write()
{
    std::unique_lock lock(mutex_);
    while (true) {
        wake_.wait(lock, [this] { return stopping_ || !lines_.empty(); });
        // Empty here means stopping, so the thread ends only once the queue is drained.
        if (lines_.empty()) {
            return;
        }
        std::deque<Line> batch;
        batch.swap(lines_);
        waitingBytes_ = 0;
        lock.unlock();
        for (const Line& line : batch) {
            std::FILE* file = line.log ? log_ : out_;
            std::fputs(line.text.c_str(), file);
            std::fputc('\n', file);
        }
        std::fflush(out_);
        if (log_ != nullptr) {
            std::fflush(log_);
        }
        lock.lock();
    }
}

}  // namespace talvex::spy
