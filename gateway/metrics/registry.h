// A small metrics registry: counters, gauges and histograms with labels,
// rendered in the Prometheus text format. Safe from any thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace talvex::gateway {

// Label pairs in the order given: {{"portal", "p07"}}.
using Labels = std::vector<std::pair<std::string, std::string>>;

class MetricsRegistry {
public:
    // Registers a family once; later calls with the same name return it.
    void DescribeCounter(const std::string& name, const std::string& help);
    void DescribeGauge(const std::string& name, const std::string& help);
    // `bounds` are the upper bounds of the buckets, ascending; +Inf is added.
    void DescribeHistogram(const std::string& name,
                           const std::string& help,
                           std::vector<double> bounds);

    void Add(const std::string& name, const Labels& labels, double amount = 1);
    void Set(const std::string& name, const Labels& labels, double value);
    void Observe(const std::string& name, const Labels& labels, double value);
    // Drops one series (a portal that a reload removed).
    void Remove(const std::string& name, const Labels& labels);

    // The current value of a counter or gauge series; 0 when it has none.
    double Value(const std::string& name, const Labels& labels) const;

    // Every family, its HELP and TYPE lines, then its series.
    std::string RenderPrometheus() const;

private:
    enum class Type { kCounter, kGauge, kHistogram };
    struct Series {
        double value = 0;
        std::vector<std::uint64_t> buckets;
        std::uint64_t count = 0;
        double sum = 0;
    };
    struct Family {
        Type type = Type::kCounter;
        std::string help;
        std::vector<double> bounds;
        std::map<Labels, Series> series;
    };

    void Describe(const std::string& name,
                  Type type,
                  const std::string& help,
                  std::vector<double> bounds);
    Series& Find(const std::string& name, const Labels& labels, Type type);

    mutable std::mutex mutex_;
    std::map<std::string, Family> families_;
};

}  // namespace talvex::gateway
