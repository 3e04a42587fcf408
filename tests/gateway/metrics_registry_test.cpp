// The metrics registry's text exposition: values print as the shortest text
// that reads back as the same double.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "metrics/registry.h"

namespace talvex::gateway {
namespace {

// The value printed on the series line "NAME VALUE".
std::string PrintedValue(double value)
{
    MetricsRegistry metrics;
    metrics.DescribeGauge("talvexd_test_value", "A value under test");
    metrics.Set("talvexd_test_value", {}, value);
    const std::string text = metrics.RenderPrometheus();
    // The newline ties the match to the start of a line. The name alone could also match inside a
    // comment line that describes the metric.
    const std::string prefix = "\ntalvexd_test_value ";
    const auto start = text.find(prefix);
    if (start == std::string::npos) {
        // Matches no expected text, so the comparison in the test fails and shows the whole
        // exposition.
        return "missing in: " + text;
    }
    const auto from = start + prefix.size();
    return text.substr(from, text.find('\n', from) - from);
}

TEST(MetricsRegistryTest, ValuesPrintAsTheShortestTextOfTheSameDouble)
{
    struct Case {
        double value;
        const char* text;
    };
    // The sum 0.1 + 0.2 is a different double from 0.3 and needs 17 digits to read back, while
    // 5e-324 is the smallest positive double and needs only one.
    const Case cases[] = {
        {-0.945, "-0.945"},
        {0.1, "0.1"},
        {0.1 + 0.2, "0.30000000000000004"},
        {0, "0"},
        {42, "42"},
        {1e21, "1e+21"},
        {5e-324, "5e-324"},
        {std::numeric_limits<double>::infinity(), "+Inf"},
        {-std::numeric_limits<double>::infinity(), "-Inf"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
    };
    for (const Case& test : cases) {
        const std::string printed = PrintedValue(test.value);
        EXPECT_EQ(printed, test.text);
        // NaN is unequal even to itself, and from_chars takes no leading plus sign as in "+Inf",
        // so only finite values are read back.
        if (std::isfinite(test.value)) {
            double back = 0;
            std::from_chars(printed.data(), printed.data() + printed.size(), back);
            EXPECT_EQ(back, test.value) << printed;
        }
    }
}

TEST(MetricsRegistryTest, HistogramBoundsAndSumsPrintShortToo)
{
    MetricsRegistry metrics;
    metrics.DescribeHistogram("talvexd_test_seconds", "Durations under test", {0.005, 0.1});
    // Buckets are cumulative: 0.07 is above 0.005 and below 0.1, so the first bucket stays at 0
    // and the second counts 1. With a single observation the sum is that value itself.
    metrics.Observe("talvexd_test_seconds", {}, 0.07);
    const std::string text = metrics.RenderPrometheus();
    EXPECT_NE(text.find("talvexd_test_seconds_bucket{le=\"0.005\"} 0\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("talvexd_test_seconds_bucket{le=\"0.1\"} 1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("talvexd_test_seconds_sum 0.07\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace talvex::gateway
