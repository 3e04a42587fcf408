/*
 * Turns a result code into text in three steps: its name, the name with the number, and a full
 * sentence built from both. The functions hold no state and accept any int. Two switches cover the
 * same constants, so a new code needs a case in each; without one it falls to the default branch.
 */
#include "ctl/result_text.h"

#include <Talvex.h>

namespace talvex::ctl {
namespace {

// Both ends are included, and 0 is left out because it means success. The named cases are tried
// first. A status of 7 becomes "the controller answered with status code 7 (7,
// CONTROLLER_STATUS)"; a number outside the range and without a case is unknown.
constexpr int kLowestStatus = 1;
constexpr int kHighestStatus = 15;

std::string Meaning(int result)
{
    switch (result) {
        case RESULT_OK:
            return "success";
        case ERR_COMM:
            return "no reply from the controller";
        case ERR_CRC:
            return "the reply arrived with a wrong CRC";
        case ERR_INVALID_HANDLE:
            return "no usable link";
        case ERR_NO_DATA:
            return "no data waiting, or the link was closed";
        case ERR_INVALID_ARGUMENT:
            return "an argument the frame cannot carry";
        default:
            return result >= kLowestStatus && result <= kHighestStatus
                       ? "the controller answered with status code " + std::to_string(result)
                       : "unknown result";
    }
}

}  // namespace

std::string ResultName(int result)
{
    switch (result) {
        case RESULT_OK:
            return "RESULT_OK";
        case ERR_COMM:
            return "ERR_COMM";
        case ERR_CRC:
            return "ERR_CRC";
        case ERR_INVALID_HANDLE:
            return "ERR_INVALID_HANDLE";
        case ERR_NO_DATA:
            return "ERR_NO_DATA";
        case ERR_INVALID_ARGUMENT:
            return "ERR_INVALID_ARGUMENT";
        default:
            // All controller statuses share one name, so callers that need to tell them apart must
            // use the number.
            return result >= kLowestStatus && result <= kHighestStatus ? "CONTROLLER_STATUS"
                                                                       : "UNKNOWN";
    }
}

std::string ResultCode(int result)
{
    // Appended piece by piece: GCC 12 at -O3 takes "(" + a temporary for an
    // overlapping copy (-Wrestrict).
    std::string code = "(";
    code += std::to_string(result);
    code += ", ";
    code += ResultName(result);
    code += ")";
    return code;
}

std::string DescribeResult(int result)
{
    return Meaning(result) + " " + ResultCode(result);
}

}  // namespace talvex::ctl
