// The JSON Lines output: one CloudEvent per line in a file, written and
// flushed to disk before it counts as delivered; the file is rotated by size.
#pragma once

#include <cstdint>
#include <string>

#include "config/config.h"
#include "forward/output.h"

namespace talvex::gateway {

class JsonLinesOutput final : public Output {
public:
    // Opens (appending to) the file; throws std::runtime_error.
    explicit JsonLinesOutput(JsonLinesConfig config);
    JsonLinesOutput(const JsonLinesOutput&) = delete;
    JsonLinesOutput& operator=(const JsonLinesOutput&) = delete;
    ~JsonLinesOutput() override;

    const std::string& Name() const override { return config_.name; }
    void Send(const std::string& portal, const std::vector<OutgoingEvent>& events) override;

private:
    void OpenFile();
    void Rotate();
    bool WriteAll(const std::string& text);

    JsonLinesConfig config_;
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

}  // namespace talvex::gateway
