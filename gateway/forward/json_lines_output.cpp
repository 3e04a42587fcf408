/*
 * Appends each batch to the file in one go and acknowledges it only after fdatasync succeeds. Send
 * rotates first when the file has reached its limit, then writes; any failure is logged and
 * rewinds the portal, so the forwarder offers the events again. Acknowledgement and rewind both
 * happen inside Send, on the caller's stack.
 */
#include "forward/json_lines_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "log/log.h"

namespace talvex::gateway {

JsonLinesOutput::JsonLinesOutput(JsonLinesConfig config) : config_(std::move(config))
{
    OpenFile();
}

JsonLinesOutput::~JsonLinesOutput()
{
    if (fd_ >= 0) {
        close(fd_);
    }
}

void JsonLinesOutput::OpenFile()
{
    fd_ = open(config_.path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0640);
    if (fd_ < 0) {
        throw std::runtime_error("cannot open " + config_.path + ": " + std::strerror(errno));
    }
    struct stat info {};
    // Counts what earlier runs wrote, so the rotation limit holds across restarts.
    size_ = fstat(fd_, &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
}

void JsonLinesOutput::Rotate()
{
    close(fd_);
    fd_ = -1;
    // events.jsonl.N is dropped; each older file moves one number up.
    if (config_.keep == 0) {
        std::remove(config_.path.c_str());
    } else {
        // Goes from the highest number down, so no file is overwritten before it has moved. With
        // keep at 3, .2 becomes .3, .1 becomes .2, and the current file becomes .1.
        for (unsigned n = config_.keep; n > 1; --n) {
            const std::string from = config_.path + "." + std::to_string(n - 1);
            const std::string to = config_.path + "." + std::to_string(n);
            std::rename(from.c_str(), to.c_str());
        }
        std::rename(config_.path.c_str(), (config_.path + ".1").c_str());
    }
    OpenFile();
}

bool JsonLinesOutput::WriteAll(const std::string& text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t written = write(fd_, text.data() + done, text.size() - done);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        // A write may take only part of the text; the loop continues from there.
        done += static_cast<std::size_t>(written);
    }
    size_ += text.size();
    return true;
}

void JsonLinesOutput::Send(const std::string& portal, const std::vector<OutgoingEvent>& events)
{
    try {
        // Checked before writing, so a file can exceed the limit by its last batch.
        if (size_ >= config_.rotateBytes) {
            Rotate();
        }
    } catch (const std::exception& error) {
        LogLine("output " + config_.name + ": " + error.what());
        RewindPortal(portal);
        return;
    }
    std::string text;
    for (const OutgoingEvent& event : events) {
        text += event.body.dump();
        text += '\n';
    }
    // Delivered means on disk: the line survives a crash of the machine.
    if (!WriteAll(text) || fdatasync(fd_) != 0) {
        LogLine("output " + config_.name + ": cannot write " + config_.path + ": " +
                std::strerror(errno));
        RewindPortal(portal);
        return;
    }
    // The last seq covers the whole batch, which must not be empty.
    Acknowledge(portal, events.back().stored.event.seq);
}

}  // namespace talvex::gateway
