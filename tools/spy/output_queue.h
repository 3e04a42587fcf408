// Lines on their way to stdout and to the raw log, written by a thread of
// their own so that a slow reader of stdout never holds up forwarding.
// Printed lines that pile up beyond a bound are dropped and counted; log
// lines are never dropped, as a replay needs every byte. At the end, what
// waits is written for at most kDrainLimit, so that a reader that stopped
// reading cannot keep the spy from exiting.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace talvex::spy {

class OutputQueue {
public:
    // Printed lines waiting beyond this many bytes are dropped.
    static constexpr std::size_t kMostWaiting = std::size_t{4} * 1024 * 1024;
    static constexpr std::chrono::seconds kDrainLimit{2};

    // Descriptors to write to; `log` is -1 for a run without a raw log.
    OutputQueue(int out, int log);
    OutputQueue(const OutputQueue&) = delete;
    OutputQueue& operator=(const OutputQueue&) = delete;
    // Writes everything still waiting, then stops the thread.
    ~OutputQueue();

    // One line for stdout, without its newline.
    void Print(std::string line);
    // One line for the raw log, without its newline.
    void Log(std::string line);

private:
    struct Line {
        bool log;
        std::string text;
    };

    void Write();
    // False once the drain limit has passed with bytes still unwritten.
    bool WriteAll(int fd, const std::string& text);

    int out_;
    int log_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Line> lines_;
    std::size_t waitingBytes_ = 0;
    std::size_t dropped_ = 0;
    bool stopping_ = false;
    std::chrono::steady_clock::time_point drainDeadline_{};
    std::thread thread_;
};

}  // namespace talvex::spy
