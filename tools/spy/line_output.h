// Where the printers' lines go: the live run's queue to stdout, which drops
// lines nobody reads in time, or a replay's stdout, which waits for its reader.
#pragma once

#include <string>

#include "common/line_queue.h"

namespace talvex::spy {

class LineOutput {
public:
    virtual ~LineOutput() = default;
    // One line, without its newline.
    virtual void Print(std::string line) = 0;
};

// The live run's stdout.
class QueuedOutput final : public LineOutput {
public:
    explicit QueuedOutput(tools::LineQueue& queue) : queue_(queue) {}
    void Print(std::string line) override { queue_.Print(std::move(line)); }

private:
    tools::LineQueue& queue_;
};

// Writes each line at once, waiting as long as the reader takes. Once the
// reader is gone (EPIPE) nothing more is written, and Closed() says so.
class DirectOutput final : public LineOutput {
public:
    explicit DirectOutput(int fd) : fd_(fd) {}
    void Print(std::string line) override;
    bool Closed() const { return closed_; }

private:
    int fd_;
    bool closed_ = false;
};

}  // namespace talvex::spy
