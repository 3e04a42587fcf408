// Arguments for calls that are made once with each pointer argument NULL.
#pragma once

namespace talvex::test {

// Every pointer argument of a call passes through P: the one numbered
// `nullAt` (from 0, in the order they pass through P) becomes NULL.
struct NullInTurn {
    template <class T>
    T* P(T* pointer)
    {
        if (everyPointer != nullptr) {
            ++pointers;
            return static_cast<T*>(everyPointer);
        }
        if (pointers++ != nullAt) {
            return pointer;
        }
        nulled = pointer;
        return nullptr;
    }

    int nullAt = -1;
    // When set, every pointer argument is this one instead, NULL or not.
    void* everyPointer = nullptr;
    int pointers = 0;
    // The argument that was made NULL.
    const void* nulled = nullptr;
};

}  // namespace talvex::test
