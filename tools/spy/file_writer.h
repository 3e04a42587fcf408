// A file that the spy records into (the raw log, the capture), written by a
// thread of its own so that forwarding never waits on the disk. Nothing
// queued is ever dropped: a reader of the record needs every byte. Memory
// stays bounded because the relays stop reading while Backlogged().
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "common/unique_fd.h"

namespace talvex::spy {

class FileWriter {
public:
    // Queued bytes beyond this make Backlogged() true.
    static constexpr std::size_t kMostQueued = std::size_t{8} * 1024 * 1024;

    // Writes to `fd`, which it owns. `failed` is called once, on the
    // writer's thread, with the reason when a write fails; what is queued
    // afterwards is discarded.
    FileWriter(tools::UniqueFd fd, std::string name, std::function<void(std::string)> failed);
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;
    // Writes everything queued, then closes the file.
    ~FileWriter();

    void Write(const std::string& bytes);
    bool Backlogged() const { return queued_.load() > kMostQueued; }

private:
    void Run();

    tools::UniqueFd fd_;
    std::string name_;
    std::function<void(std::string)> failed_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::string pending_;
    std::atomic<std::size_t> queued_ = 0;
    bool stopping_ = false;
    bool broken_ = false;
    std::thread thread_;
};

}  // namespace talvex::spy
