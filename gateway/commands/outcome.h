// What one command did on a portal: the export's result, the library's error
// detail behind a failure, and the values a successful read brought back.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace talvex::gateway {

struct Outcome {
    int result = 0;
    std::string detail;
    int osError = 0;
    nlohmann::json values = nlohmann::json::object();
    // Why the worker did not make the call, if it did not.
    enum class Skipped { kNo, kExpired, kNoLink };
    Skipped skipped = Skipped::kNo;
};

// "RESULT_OK", "ERR_COMM", "CONTROLLER_STATUS", ...: the name the library's
// result text begins with.
std::string ResultName(int result);

// The answer every front end gives: result, result_name, result_text, detail,
// os_error and values, plus "error" in the one error form when the result is
// not RESULT_OK.
nlohmann::json OutcomeJson(const std::string& command, const Outcome& outcome);

}  // namespace talvex::gateway
