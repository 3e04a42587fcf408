// What the process holds at one moment: open descriptors and heap bytes in
// use, so that a soak can compare its end with its start.
#pragma once

#include <cstddef>

namespace talvex::stress {

struct ResourceUse {
    int descriptors;
    std::size_t heapBytes;
};

ResourceUse CurrentUse();

}  // namespace talvex::stress
