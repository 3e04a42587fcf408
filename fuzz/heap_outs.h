// Out-parameters each on a heap block of exactly its documented size, so that
// AddressSanitizer reports a write one byte beyond it.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

#include "Talvex.h"

namespace talvex::fuzz {

class HeapOuts {
public:
    // `size` bytes, filled with a byte no reply field is likely to hold.
    unsigned char* Bytes(std::size_t size)
    {
        blocks_.push_back(std::make_unique<unsigned char[]>(size));
        std::memset(blocks_.back().get(), 0xA5, size);
        return blocks_.back().get();
    }
    unsigned char* Byte() { return Bytes(1); }
    StatRecord* Stat() { return reinterpret_cast<StatRecord*>(Bytes(sizeof(StatRecord))); }
    unsigned short* Word() { return reinterpret_cast<unsigned short*>(Bytes(sizeof(short))); }
    int* Int() { return reinterpret_cast<int*>(Bytes(sizeof(int))); }

private:
    std::vector<std::unique_ptr<unsigned char[]>> blocks_;
};

}  // namespace talvex::fuzz
