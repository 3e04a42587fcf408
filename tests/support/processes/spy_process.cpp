/*
 * Runs the spy with JSON output and parses each line it prints into a json value. The constructor
 * consumes everything up to "ready" and keeps the station; later reads continue from there, so a
 * record is returned once. FrameNamed and EventNamed build the predicates that ReadUntil takes.
 */
#include "spy_process.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

namespace talvex::tools {
namespace {

using nlohmann::json;

constexpr std::chrono::seconds kLimit{10};

std::vector<std::string> WithJson(std::vector<std::string> args)
{
    args.insert(args.begin(), "--json");
    return args;
}

}  // namespace

SpyProcess::SpyProcess(const std::vector<std::string>& args)
    : process_(TALVEX_SPY_PATH, WithJson(args))
{
    // Events other than "listening" and "ready" are dropped here, so no later read returns them.
    while (std::optional<std::string> line = process_.ReadLine(kLimit)) {
        const json event = json::parse(*line);
        if (event.value("event", "") == "ready") {
            return;
        }
        if (event.value("event", "") == "listening") {
            std::istringstream fields(event["detail"].get<std::string>());
            fields >> station_.medium;
            if (station_.medium == "tcp") {
                fields >> station_.host >> station_.port;
            } else {
                fields >> station_.slave >> station_.link;
            }
        }
    }
    throw std::runtime_error("talvex-spy did not get ready: " + process_.Stderr());
}

std::vector<json> SpyProcess::ReadUntil(const std::function<bool(const json&)>& done)
{
    std::vector<json> lines;
    while (std::optional<std::string> line = process_.ReadLine(kLimit)) {
        lines.push_back(json::parse(*line));
        if (done(lines.back())) {
            return lines;
        }
    }
    // ADD_FAILURE does not end the test: the caller still gets the lines read so far, and the last
    // of them is not a match.
    ADD_FAILURE() << "the awaited line did not come; so far:\n"
                  << json(lines).dump(1) << "\nstderr: " << process_.Stderr();
    return lines;
}

std::vector<json> SpyProcess::ReadAvailable(std::chrono::milliseconds quiet)
{
    std::vector<json> lines;
    // The wait restarts with every line, so steady output keeps this loop going.
    while (std::optional<std::string> line = process_.ReadLine(quiet)) {
        lines.push_back(json::parse(*line));
    }
    return lines;
}

std::function<bool(const json&)> FrameNamed(const std::string& direction, const std::string& name)
{
    // Captures copies, because the arguments may be temporaries gone before the predicate runs. A
    // line without the key yields "" and so does not match a non-empty name.
    return [direction, name](const json& line) {
        return line.value("direction", "") == direction && line.value("name", "") == name;
    };
}

std::function<bool(const json&)> EventNamed(const std::string& what)
{
    return [what](const json& line) { return line.value("event", "") == what; };
}

}  // namespace talvex::tools
