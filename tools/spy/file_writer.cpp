/*
 * Collects written bytes in one string under a mutex, while a worker thread swaps that string out
 * and writes it to the descriptor unlocked. The atomic count of queued bytes falls only as the
 * system accepts them, so it includes the batch being written.
 */
#include "spy/file_writer.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace talvex::spy {

FileWriter::FileWriter(tools::UniqueFd fd,
                       std::string name,
                       std::function<void(std::string)> failed)
    : fd_(std::move(fd)),
      name_(std::move(name)),
      failed_(std::move(failed)),
      thread_([this] { Run(); })
{
}

FileWriter::~FileWriter()
{
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void FileWriter::Write(const std::string& bytes)
{
    {
        const std::lock_guard lock(mutex_);
        if (broken_) {
            return;
        }
        queued_ += bytes.size();
        pending_.append(bytes);
    }
    wake_.notify_one();
}

void FileWriter::Run()
{
    std::unique_lock lock(mutex_);
    while (true) {
        wake_.wait(lock, [this] { return stopping_ || !pending_.empty(); });
        // The wait also ends on stopping, but the thread returns only when nothing is pending, so
        // the destructor's join waits for the remaining bytes.
        if (pending_.empty()) {
            return;
        }
        std::string batch;
        batch.swap(pending_);
        lock.unlock();
        std::size_t done = 0;
        int error = 0;
        while (done < batch.size()) {
            const ssize_t written = write(fd_.Get(), batch.data() + done, batch.size() - done);
            if (written < 0 && errno == EINTR) {
                continue;
            }
            if (written <= 0) {
                // A write that returns 0 sets no errno, so it is reported as a full disk instead
                // of being retried forever.
                error = written < 0 ? errno : ENOSPC;
                break;
            }
            done += static_cast<std::size_t>(written);
            queued_ -= static_cast<std::size_t>(written);
        }
        lock.lock();
        if (error != 0) {
            broken_ = true;
            pending_.clear();
            queued_ = 0;
            // The callback runs without the lock, so it can call Write without a deadlock.
            lock.unlock();
            failed_("cannot write " + name_ + ": " + std::strerror(error));
            return;
        }
    }
}

}  // namespace talvex::spy
