/*
 * Keeps counters, gauges and histograms in memory and writes them out in the Prometheus text
 * format. A metric is described once under its name, and its series then appear label set by label
 * set as values come in. The public methods take one mutex, so threads may update while another
 * renders. Updating a metric that was not described, or was described with another type, throws.
 */
#include "metrics/registry.h"

#include <array>
#include <charconv>
#include <cmath>
#include <stdexcept>

namespace talvex::gateway {

namespace {

// Backslash, quote and newline would end or break a quoted label value. For example a"b becomes
// a\"b, and a newline becomes a backslash and an n.
std::string Escape(const std::string& value)
{
    std::string text;
    for (const char c : value) {
        if (c == '\\' || c == '"') {
            text.push_back('\\');
            text.push_back(c);
        } else if (c == '\n') {
            text += "\\n";
        } else {
            text.push_back(c);
        }
    }
    return text;
}

// `extra` is a finished label such as le="0.5", added last and not escaped again. With neither
// labels nor extra the result is empty, without braces. A size above 1 means that a label already
// follows the brace, so a comma is due.
std::string LabelText(const Labels& labels, const std::string& extra = {})
{
    if (labels.empty() && extra.empty()) {
        return {};
    }
    std::string text = "{";
    for (const auto& [key, value] : labels) {
        if (text.size() > 1) {
            text += ",";
        }
        text += key + "=\"" + Escape(value) + "\"";
    }
    if (!extra.empty()) {
        if (text.size() > 1) {
            text += ",";
        }
        text += extra;
    }
    return text + "}";
}

std::string Number(double value)
{
    // Infinity and NaN are handled first, because to_chars would write them as "inf" and "nan".
    if (std::isinf(value)) {
        return value > 0 ? "+Inf" : "-Inf";
    }
    if (std::isnan(value)) {
        return "NaN";
    }
    // The shortest text that reads back as the same double.
    std::array<char, 32> text{};
    const auto written = std::to_chars(text.data(), text.data() + text.size(), value);
    // to_chars writes no terminating NUL, so the end comes from the returned pointer.
    return {text.data(), written.ptr};
}

}  // namespace

void MetricsRegistry::Describe(const std::string& name,
                               Type type,
                               const std::string& help,
                               std::vector<double> bounds)
{
    std::lock_guard lock(mutex_);
    // The first description wins. A later one with the same name changes nothing, not even the
    // type or the bounds, so recorded buckets keep matching their bounds.
    auto [family, fresh] = families_.try_emplace(name);
    if (fresh) {
        family->second.type = type;
        family->second.help = help;
        family->second.bounds = std::move(bounds);
    }
}

void MetricsRegistry::DescribeCounter(const std::string& name, const std::string& help)
{
    Describe(name, Type::kCounter, help, {});
}

void MetricsRegistry::DescribeGauge(const std::string& name, const std::string& help)
{
    Describe(name, Type::kGauge, help, {});
}

void MetricsRegistry::DescribeHistogram(const std::string& name,
                                        const std::string& help,
                                        std::vector<double> bounds)
{
    Describe(name, Type::kHistogram, help, std::move(bounds));
}

// The caller must hold mutex_ and use the reference only while it does, since Remove may erase the
// series. A label set not seen before gets a new series here.
MetricsRegistry::Series& MetricsRegistry::Find(const std::string& name,
                                               const Labels& labels,
                                               Type type)
{
    const auto family = families_.find(name);
    if (family == families_.end() || family->second.type != type) {
        throw std::logic_error("metric " + name + " is not registered with that type");
    }
    Series& series = family->second.series[labels];
    // A new histogram series needs one zeroed bucket per bound before Observe indexes into it.
    if (type == Type::kHistogram && series.buckets.empty()) {
        series.buckets.assign(family->second.bounds.size(), 0);
    }
    return series;
}

void MetricsRegistry::Add(const std::string& name, const Labels& labels, double amount)
{
    std::lock_guard lock(mutex_);
    Find(name, labels, Type::kCounter).value += amount;
}

void MetricsRegistry::Set(const std::string& name, const Labels& labels, double value)
{
    std::lock_guard lock(mutex_);
    Find(name, labels, Type::kGauge).value = value;
}

void MetricsRegistry::Observe(const std::string& name, const Labels& labels, double value)
{
    std::lock_guard lock(mutex_);
    Series& series = Find(name, labels, Type::kHistogram);
    const auto& bounds = families_.at(name).bounds;
    // Buckets are cumulative: a value counts in every bucket whose bound it does not exceed. With
    // bounds 1, 5 and 10, a 3 raises the last two, a 5 does the same, and a 20 raises none and
    // shows only in the count and the sum.
    for (std::size_t i = 0; i < bounds.size(); ++i) {
        if (value <= bounds[i]) {
            ++series.buckets[i];
        }
    }
    ++series.count;
    series.sum += value;
}

void MetricsRegistry::Remove(const std::string& name, const Labels& labels)
{
    std::lock_guard lock(mutex_);
    const auto family = families_.find(name);
    if (family != families_.end()) {
        // Only the series goes. The family stays described, so its HELP and TYPE lines are still
        // rendered, and a later update starts a fresh series.
        family->second.series.erase(labels);
    }
}

// Gives 0 for an unknown name or label set and creates nothing. It reads the field that Add and
// Set write; Observe does not touch it, so this is not the way to read a histogram.
double MetricsRegistry::Value(const std::string& name, const Labels& labels) const
{
    std::lock_guard lock(mutex_);
    const auto family = families_.find(name);
    if (family == families_.end()) {
        return 0;
    }
    const auto series = family->second.series.find(labels);
    return series == family->second.series.end() ? 0 : series->second.value;
}

std::string MetricsRegistry::RenderPrometheus() const
{
    // Indexed by the numeric value of Type, so the order must follow that enum.
    static constexpr const char* kTypeNames[] = {"counter", "gauge", "histogram"};
    // Held for the whole text, so that the buckets, sum and count of a series belong to the same
    // moment.
    std::lock_guard lock(mutex_);
    std::string text;
    for (const auto& [name, family] : families_) {
        text += "# HELP " + name + " " + family.help + "\n";
        text += "# TYPE " + name + " " + kTypeNames[static_cast<int>(family.type)] + "\n";
        for (const auto& [labels, series] : family.series) {
            if (family.type != Type::kHistogram) {
                text += name + LabelText(labels) + " " + Number(series.value) + "\n";
                continue;
            }
            for (std::size_t i = 0; i < family.bounds.size(); ++i) {
                text += name + "_bucket" +
                        LabelText(labels, "le=\"" + Number(family.bounds[i]) + "\"") + " " +
                        std::to_string(series.buckets[i]) + "\n";
            }
            // The +Inf bucket is the total count, as every observation lies under it. After a 3
            // and a 20 with bounds 1, 5 and 10 the buckets read 0, 1, 1 and 2, with sum 23 and
            // count 2.
            text += name + "_bucket" + LabelText(labels, "le=\"+Inf\"") + " " +
                    std::to_string(series.count) + "\n";
            text += name + "_sum" + LabelText(labels) + " " + Number(series.sum) + "\n";
            text += name + "_count" + LabelText(labels) + " " + std::to_string(series.count) + "\n";
        }
    }
    return text;
}

}  // namespace talvex::gateway
