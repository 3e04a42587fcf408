// Lines on their way to stdout or stderr, written by a thread of their own
// so that a slow reader never holds up the tool. Lines that pile up beyond
// a bound are dropped and counted; a reader that went away (EPIPE) ends
// printing, and nothing else. At the end, what waits is written for at most
// kDrainLimit, so that a reader that stopped reading cannot keep the tool
// from exiting.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace talvex::tools {

class LineQueue {
public:
    // Printed lines waiting beyond this many bytes are dropped.
    static constexpr std::size_t kMostWaiting = std::size_t{4} * 1024 * 1024;
    static constexpr std::chrono::seconds kDrainLimit{2};

    // Writes to `out`, called `name` ("stdout") in the notice of lines dropped.
    LineQueue(int out, std::string name);
    LineQueue(const LineQueue&) = delete;
    LineQueue& operator=(const LineQueue&) = delete;
    // Writes everything still waiting, then stops the thread.
    ~LineQueue();

    // One line, without its newline.
    void Print(std::string line);

private:
    void Write();
    // False once the reader is gone or the drain limit has passed.
    bool WriteAll(const std::string& text);

    int out_;
    std::string name_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::string> lines_;
    std::size_t waitingBytes_ = 0;
    std::size_t dropped_ = 0;
    bool stopping_ = false;
    bool closed_ = false;
    std::chrono::steady_clock::time_point drainDeadline_{};
    std::thread thread_;
};

}  // namespace talvex::tools
