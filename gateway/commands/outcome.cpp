/*
 * Turns a call's outcome into the JSON answer, naming the result by the part of the library's text
 * before the first colon.
 */
#include "outcome.h"

#include <Talvex.h>

namespace talvex::gateway {

std::string ResultName(int result)
{
    const std::string text = GetResultText(result);
    const std::size_t colon = text.find(':');
    // A text starting "ERR_COMM:" yields ERR_COMM; one without a colon has no name to cut out.
    return colon == std::string::npos ? "UNKNOWN_RESULT" : text.substr(0, colon);
}

nlohmann::json OutcomeJson(const std::string& command, const Outcome& outcome)
{
    const std::string name = ResultName(outcome.result);
    nlohmann::json answer = {
        {"command", command},       {"result", outcome.result},
        {"result_name", name},      {"result_text", GetResultText(outcome.result)},
        {"detail", outcome.detail}, {"os_error", outcome.osError},
        {"values", outcome.values},
    };
    if (outcome.result != RESULT_OK) {
        // The detail is preferred as the more specific reason; the general result text stands in
        // when it is empty.
        const std::string why =
            outcome.detail.empty() ? GetResultText(outcome.result) : outcome.detail;
        answer["error"] =
            command + ": " + why + " (" + std::to_string(outcome.result) + ", " + name + ")";
    }
    return answer;
}

}  // namespace talvex::gateway
