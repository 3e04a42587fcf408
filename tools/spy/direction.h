// Which way bytes travel through the spy.
#pragma once

#include "common/deadline.h"

namespace talvex::spy {

using tools::Clock;

enum class Direction { kToController, kToHost };

}  // namespace talvex::spy
