// Printed lines on their way to stdout, written by a thread of their own so
// that a slow reader of stdout never holds up the spy. Lines that pile up
// beyond a bound are dropped and counted; a reader that went away (EPIPE)
// ends printing, and nothing else. At the end, what waits is written for at
// most kDrainLimit, so that a reader that stopped reading cannot keep the
// spy from exiting.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "spy/line_output.h"

namespace talvex::spy {

class OutputQueue final : public LineOutput {
public:
    // Printed lines waiting beyond this many bytes are dropped.
    static constexpr std::size_t kMostWaiting = std::size_t{4} * 1024 * 1024;
    static constexpr std::chrono::seconds kDrainLimit{2};

    explicit OutputQueue(int out);
    OutputQueue(const OutputQueue&) = delete;
    OutputQueue& operator=(const OutputQueue&) = delete;
    // Writes everything still waiting, then stops the thread.
    ~OutputQueue() override;

    void Print(std::string line) override;

private:
    void Write();
    // False once the reader is gone or the drain limit has passed.
    bool WriteAll(const std::string& text);

    int out_;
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

}  // namespace talvex::spy
