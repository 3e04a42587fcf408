#include "console/login_limiter.h"

#include <gtest/gtest.h>

namespace talvex::gateway::console {
namespace {

using namespace std::chrono_literals;

TEST(LoginLimiter, RefusesAnAddressAfterItsFailuresUntilTheWindowPasses)
{
    std::chrono::steady_clock::time_point now{};
    LoginLimiter limiter(3, 60s, [&] { return now; });
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(limiter.Allows("10.0.0.1"));
        limiter.Failed("10.0.0.1");
        now += 10s;
    }
    EXPECT_FALSE(limiter.Allows("10.0.0.1"));
    EXPECT_TRUE(limiter.Allows("10.0.0.2"));  // another address is not held back
    now += 30s;  // 60 s after the first failure: that one no longer counts
    EXPECT_TRUE(limiter.Allows("10.0.0.1"));
    limiter.Failed("10.0.0.1");
    EXPECT_FALSE(limiter.Allows("10.0.0.1"));
}

}  // namespace
}  // namespace talvex::gateway::console
