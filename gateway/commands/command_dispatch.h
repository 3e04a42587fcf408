// Takes a command for a portal from any front end, checks it against the
// catalogue, answers a repeated request id from the first run, and hands the
// call to the portal's worker through its inbox.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/portal_inboxes.h"

namespace talvex::gateway {

enum class Verdict {
    kDone,            // the export ran: the body holds its result
    kBadRequest,      // malformed or out-of-range arguments
    kUnknownCommand,  //
    kUnknownPortal,   //
    kForbidden,       // a change asked by a read-only caller
    kConflict,        // a request id already used for another command
    kExpired,         // its expiry passed before it could run
    kUnavailable,     // the portal's link is down or its inbox full
    kTimedOut,        // still queued or running when the caller stopped waiting
};

struct CommandRequest {
    std::string portal;
    std::string command;
    nlohmann::json body = nlohmann::json::object();
    bool mayChange = true;
};

// Its implicit move is noexcept, as nlohmann::json's own is; clang-tidy
// cannot see through the json value's move that nothing there throws.
struct CommandAnswer {  // NOLINT(bugprone-exception-escape)
    Verdict verdict = Verdict::kDone;
    // The outcome's JSON for kDone, {"error": reason} otherwise; both with
    // portal, command and request_id.
    nlohmann::json body;
};

class CommandDispatch {
public:
    using Clock = std::chrono::system_clock;

    explicit CommandDispatch(PortalInboxes& inbox, std::size_t rememberedRequests = 4096);
    CommandDispatch(const CommandDispatch&) = delete;
    CommandDispatch& operator=(const CommandDispatch&) = delete;

    // Answers through `done`, exactly once, on any thread. Never blocks.
    void Submit(const CommandRequest& request, std::function<void(CommandAnswer)> done);

    // Submit, then waits up to `limit`; for front ends that run on threads of
    // their own.
    CommandAnswer Run(const CommandRequest& request, std::chrono::milliseconds limit);

private:
    struct Entry {  // NOLINT(bugprone-exception-escape): as CommandAnswer
        std::string fingerprint;
        bool finished = false;
        CommandAnswer answer;
        std::vector<std::function<void(CommandAnswer)>> waiters;
    };

    void Finish(const std::string& key, const CommandAnswer& answer);
    void Forget();

    PortalInboxes& inbox_;
    std::size_t remembered_;
    std::mutex mutex_;
    std::unordered_map<std::string, Entry> requests_;
    std::deque<std::string> order_;
};

}  // namespace talvex::gateway
