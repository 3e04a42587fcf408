/*
 * Collects a command's results and prints them, and prints failures in the same two styles. Each
 * field is stored twice as it is added, once in a JSON object and once in a list of lines for
 * people, and the flag given to the constructor decides which of the two is printed. Both keep the
 * order of the calls. Printing clears nothing, so a report serves a single round and Session
 * builds a new one for the next. The failure printers use no report; they take the library's last
 * error detail or a ready message.
 */
#include "ctl/report.h"

#include <Talvex.h>

#include <algorithm>
#include <iostream>

#include "common/hex.h"
#include "ctl/result_text.h"

namespace talvex::ctl {
namespace {

// Text fields can hold what the user typed (paths); bytes in them that are
// not UTF-8 are replaced, so that printing a report never throws.
std::string Dump(const nlohmann::ordered_json& object)
{
    // An indent of -1 keeps the object on one line, so a script can read one object per line. The
    // false leaves characters outside ASCII as UTF-8 instead of escaping them.
    return object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// Works on its own copy, so the stored name and the JSON key keep their underscores: "bit_length"
// is shown as "bit length".
std::string Label(std::string name)
{
    std::replace(name.begin(), name.end(), '_', ' ');
    return name;
}

}  // namespace

void Report::Number(const std::string& name, long value)
{
    // A name used twice replaces the value here but adds a second line below, so names must be
    // unique within a report for both forms to agree.
    object_[name] = value;
    human_.push_back({name, std::to_string(value), false});
}

void Report::Bytes(const std::string& name, std::span<const std::uint8_t> bytes)
{
    object_[name] = tools::HexBytes(bytes);
    // People see "(none)" for an empty span instead of a label with nothing after it; a bit length
    // of 0 leads here.
    human_.push_back({name, bytes.empty() ? "(none)" : tools::HexBytes(bytes), false});
}

void Report::Text(const std::string& name, const std::string& text)
{
    object_[name] = text;
    human_.push_back({name, text, true});
}

void Report::Record(const std::string& name,
                    std::initializer_list<std::pair<const char*, long>> fields)
{
    nlohmann::ordered_json record = nlohmann::ordered_json::object();
    std::string text;
    for (const auto& [field, value] : fields) {
        record[field] = value;
        // Appended piece by piece: GCC 12 at -O3 sees a false overlap in a chain of +.
        if (!text.empty()) {
            text += ' ';
        }
        text += field;
        text += '=';
        text += std::to_string(value);
    }
    object_[name] = record;
    human_.push_back({name, text, false});
}

void Report::PrintBlock() const
{
    // Tested before the format is chosen, so a withheld report prints no JSON either.
    if (withheld_) {
        return;
    }
    if (json_) {
        // "result" goes in first because ordered_json keeps insertion order; update then appends
        // the fields. A field named "result" would overwrite the 0.
        nlohmann::ordered_json object = {{"result", 0}};
        object.update(object_);
        std::cout << Dump(object) << std::endl;
        return;
    }
    for (const Line& line : human_) {
        std::cout << Label(line.name) << ": " << line.value << "\n";
    }
    std::cout << std::flush;
}

void Report::PrintLine() const
{
    if (json_) {
        std::cout << Dump(object_) << std::endl;
        return;
    }
    std::string text;
    for (const Line& line : human_) {
        // Two spaces part the fields, and a text drops its label: the text "door" followed by the
        // number bit_length 12 gives "door  bit length 12".
        text += (text.empty() ? "" : "  ") + (line.bare ? "" : Label(line.name) + " ") + line.value;
    }
    std::cout << text << std::endl;
}

std::string LastErrorDetail()
{
    char text[256];
    GetLastErrorDetail(text, sizeof text);
    return text;
}

void PrintFailure(bool json, const std::string& what, int result)
{
    char detail[256];
    const int osError = GetLastErrorDetail(detail, sizeof detail);
    // The library's own sentence wins over the general wording, which stands in when there is no
    // detail. With `what` "cannot open X", no detail and ERR_COMM, the message is "cannot open X:
    // no reply from the controller (48, ERR_COMM)".
    const std::string words =
        detail[0] != '\0' ? std::string(detail) + " " + ResultCode(result) : DescribeResult(result);
    const std::string message = what.empty() ? words : what + ": " + words;
    if (json) {
        const nlohmann::ordered_json object = {{"result", result},
                                               {"result_name", ResultName(result)},
                                               {"error", message},
                                               {"detail", detail},
                                               {"os_error", osError}};
        std::cout << Dump(object) << std::endl;
        return;
    }
    std::cerr << "talvexctl: " << message << std::endl;
}

void PrintUsageError(bool json, const std::string& message)
{
    if (json) {
        // Has the same five keys as PrintFailure, so scripts parse both alike. The 64 repeats
        // Session::kUsageError and must change with it.
        const nlohmann::ordered_json object = {{"result", 64},
                                               {"result_name", "EX_USAGE"},
                                               {"error", message},
                                               {"detail", ""},
                                               {"os_error", 0}};
        std::cout << Dump(object) << std::endl;
        return;
    }
    std::cerr << "talvexctl: " << message << std::endl;
}

}  // namespace talvex::ctl
