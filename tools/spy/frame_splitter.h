// Cuts the bytes of one direction into frames. A frame starts with its
// length byte and ends with a good CRC; the CRC is what tells a frame from
// noise, so bytes in front of a frame are shown as noise however they look.
// Bytes that no good CRC closes wait until they are given up (Flush): then
// a run whose length byte matches its size is a frame with a bad CRC, and
// anything else is a frame cut short or bytes that are no frame.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace talvex::spy {

struct Segment {
    enum class Kind { kFrame, kBadCrc, kNotFrame };

    Kind kind;
    std::vector<std::uint8_t> bytes;
    std::string reason;  // why the bytes are no frame
};

class FrameSplitter {
public:
    // Frames of this direction have length bytes from `smallest` to `largest`.
    FrameSplitter(std::size_t smallest, std::size_t largest);

    // Adds bytes; appends every segment that is now complete to `out`.
    void Append(std::span<const std::uint8_t> bytes, std::vector<Segment>& out);

    // Gives up the bytes held, `why` (a pause, the other side speaking, a
    // close) saying why no more of them are expected.
    void Flush(const std::string& why, std::vector<Segment>& out);

    bool Holding() const { return !held_.empty(); }

private:
    bool PossibleLength(std::uint8_t length) const;
    void Emit(std::size_t count, Segment::Kind kind, std::string reason, std::vector<Segment>& out);

    std::size_t smallest_;
    std::size_t largest_;
    std::vector<std::uint8_t> held_;
    // Every start of a frame that would end at or before this many held
    // bytes has been tried and failed; only frames ending later are tried,
    // so that each byte costs at most one CRC of each possible length.
    std::size_t tried_ = 0;
};

}  // namespace talvex::spy
