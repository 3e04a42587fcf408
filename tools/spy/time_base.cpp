#include "spy/time_base.h"

#include <cstdio>
#include <ctime>

namespace talvex::spy {

std::string TimeBase::Text(Clock::time_point time, char separator) const
{
    using std::chrono::duration_cast;
    using std::chrono::microseconds;
    const auto wall =
        wallStart_ + duration_cast<std::chrono::system_clock::duration>(time - start_);
    const std::time_t seconds = std::chrono::system_clock::to_time_t(wall);
    const long micros =
        static_cast<long>(duration_cast<microseconds>(wall.time_since_epoch()).count() % 1000000);
    std::tm fields{};
    localtime_r(&seconds, &fields);
    char text[48];
    const char format[] = {'%', 'Y', '-', '%', 'm', '-', '%', 'd', separator,
                           '%', 'H', ':', '%', 'M', ':', '%', 'S', '\0'};
    const std::size_t length = std::strftime(text, sizeof text, format, &fields);
    std::snprintf(text + length, sizeof text - length, ".%06ld", micros < 0 ? 0 : micros);
    return text;
}

}  // namespace talvex::spy
