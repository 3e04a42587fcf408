#include "http/command_status.h"

namespace talvex::gateway {

int CommandStatus(Verdict verdict, const nlohmann::json& body)
{
    switch (verdict) {
        case Verdict::kDone:
            // The portal answered but the command failed there: a bad gateway
            // in HTTP's words, with the library's result in the body.
            return body.value("result", 0) == 0 ? 200 : 502;
        case Verdict::kBadRequest:
            return 400;
        case Verdict::kUnknownCommand:
        case Verdict::kUnknownPortal:
            return 404;
        case Verdict::kForbidden:
            return 403;
        case Verdict::kConflict:
            return 409;
        case Verdict::kExpired:
            return 410;
        case Verdict::kUnavailable:
            return 503;
        case Verdict::kTimedOut:
            return 504;
    }
    return 500;
}

}  // namespace talvex::gateway
