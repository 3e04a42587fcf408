// What a command prints: named fields, shown as "name: value" lines (or as
// one line for events), or as one JSON object with --json. Byte strings are
// upper-case hex with spaces for people and scripts alike.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace talvex::ctl {

class Report {
public:
    explicit Report(bool json) : json_(json) {}

    void Number(const std::string& name, long value);
    void Bytes(const std::string& name, std::span<const std::uint8_t> bytes);
    void Text(const std::string& name, const std::string& text);
    // A record of named numbers: a JSON object, "value16=3 value8=1" for people.
    void Record(const std::string& name,
                std::initializer_list<std::pair<const char*, long>> fields);

    // Leaves stdout to the command's data: PrintBlock prints nothing.
    void Withhold() { withheld_ = true; }

    // The fields, one per line, or as JSON with "result": 0 first.
    void PrintBlock() const;
    // The fields on one line, as events are printed.
    void PrintLine() const;

private:
    bool json_;
    bool withheld_ = false;
    nlohmann::ordered_json object_ = nlohmann::ordered_json::object();
    struct Line {
        std::string name;
        std::string value;
        bool bare;  // texts go on event lines without their names
    };
    std::vector<Line> human_;
};

// The library's sentence on why the last call on this thread failed; empty
// when it has none.
std::string LastErrorDetail();

// Prints a failed call, `what` (may be empty) followed by the library's
// detail and the code: on stderr for people, as JSON on stdout for scripts,
// with the detail and the system's error number in fields of their own.
void PrintFailure(bool json, const std::string& what, int result);

// Prints why the command could not run (a bad command line, a file), on
// stderr or as a JSON object on stdout; the exit status is 64.
void PrintUsageError(bool json, const std::string& message);

}  // namespace talvex::ctl
