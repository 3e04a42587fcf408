// Wall time of one call, for the few tests that bound a time limit.
#pragma once

#include <chrono>

namespace talvex::test {

class Stopwatch {
public:
    std::chrono::milliseconds Elapsed() const
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - start_);
    }

private:
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace talvex::test
