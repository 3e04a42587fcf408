// The pointer arguments of an export. The library is never told the sizes of
// the buffers they name, but it can refuse the one value that is surely wrong.
#pragma once

#include <initializer_list>

namespace talvex::link {

using Pointers = std::initializer_list<const void*>;

// True when any of `pointers` is NULL.
inline bool AnyNull(Pointers pointers)
{
    for (const void* pointer : pointers) {
        if (pointer == nullptr) {
            return true;
        }
    }
    return false;
}

}  // namespace talvex::link
