// Lines on their way to stdout and to the raw log, written by a thread of
// their own so that a slow reader of stdout never holds up forwarding.
// Printed lines that pile up beyond a bound are dropped and counted; log
// lines are never dropped, as a replay needs every byte.
#pragma once

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace talvex::spy {

class OutputQueue {
public:
    // Printed lines waiting beyond this many bytes are dropped.
    static constexpr std::size_t kMostWaiting = std::size_t{4} * 1024 * 1024;

    // `log` may be null for a run without a raw log.
    OutputQueue(std::FILE* out, std::FILE* log);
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

    std::FILE* out_;
    std::FILE* log_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Line> lines_;
    std::size_t waitingBytes_ = 0;
    std::size_t dropped_ = 0;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace talvex::spy
