// Which way bytes travel through the spy.
#pragma once

#include <chrono>

namespace talvex::spy {

using Clock = std::chrono::steady_clock;

enum class Direction { kToController, kToHost };

}  // namespace talvex::spy
