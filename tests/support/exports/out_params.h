// Out-parameters for one export call, preset so that a test can tell which
// ones the call wrote and what it wrote there.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Talvex.h"
#include "bytes.h"
#include "null_in_turn.h"

namespace talvex::test {

// Every pointer a call takes, out-parameter or in-buffer, passes through one
// counter: a test can make pointer number k NULL and learn how many a call
// takes. Each one is a heap block of exactly its size, so that under
// AddressSanitizer (the fuzz targets, the asan suites) a write one byte
// beyond it is reported where it happens.
class OutParams {
public:
    // Hands out pointer number `nullAt` (from 0, in the order the accessors
    // are called) as NULL; -1 for none.
    explicit OutParams(int nullAt = -1) { nulls_.nullAt = nullAt; }

    // One byte, preset to kUnwritten or to the value a call sends (in/out).
    unsigned char* Byte(const std::string& name, std::uint8_t preset = kUnwritten);
    // The ControllerAddr in/out byte, preset to the address sent.
    unsigned char* Addr(std::uint8_t sent = 0x00) { return Byte("ControllerAddr", sent); }
    unsigned char* Flags() { return Byte("StatusFlags"); }
    // A buffer of `size` bytes, preset to kUnwritten.
    unsigned char* Buffer(const std::string& name, std::size_t size);
    // A buffer preset to `contents`, for in-parameters a call must only read.
    unsigned char* Buffer(const std::string& name, const Bytes& contents);
    StatRecord* Stat(const std::string& name);
    int* Int(const std::string& name, int preset);
    // A pointer the call itself holds the value of, counted like the others.
    template <class T>
    T* In(T* pointer)
    {
        return nulls_.P(pointer);
    }

    // Hands out `where` for every pointer from now on, in place of the
    // out-parameters (which then keep their presets).
    void PointEveryPointerAt(void* where) { nulls_.everyPointer = where; }

    // How many pointers have been handed out, the NULL one included.
    int Pointers() const { return nulls_.pointers; }

    // Every out-parameter as text, by name: its bytes in hex with runs of
    // four or more equal bytes as "XX*n" and trailing kUnwritten bytes left
    // out; "-" when nothing was written. A StatRecord reads "1234:05", an int
    // in decimal.
    std::map<std::string, std::string> Shown() const;

    // The names of the out-parameters that no longer hold their presets.
    std::vector<std::string> Changed() const;

private:
    enum class Kind { kBytes, kStat, kInt };
    struct Out {
        std::string name;
        Kind kind;
        Bytes preset;  // the block's bytes as handed out
        std::unique_ptr<unsigned char[]> block;
        Bytes Held() const { return {block.get(), block.get() + preset.size()}; }
    };
    // A block of preset.size() bytes holding `preset`.
    unsigned char* Add(const std::string& name, Kind kind, const Bytes& preset);
    static std::string Show(const Out& out);
    static bool Unchanged(const Out& out);

    // A deque keeps every handed-out pointer valid as more are added.
    std::deque<Out> outs_;
    NullInTurn nulls_;
};

}  // namespace talvex::test
