/*
 * Carries a command from a front end to a portal's worker and brings one answer back through a
 * callback. Submit makes its checks first, then records the request id, and only then posts the
 * call, so a refused command leaves no trace. The worker's outcome becomes an answer that Finish
 * stores and hands to repeats waiting on the same id, while Forget bounds how many are kept. The
 * id table and its age order share one mutex, which is released before a callback runs. Run wraps
 * Submit for callers that can block.
 */
#include "commands/command_dispatch.h"

#include <future>
#include <memory>
#include <optional>

#include "commands/utc_time.h"

namespace talvex::gateway {

namespace {

constexpr std::size_t kMaxRequestIdLength = 128;

CommandAnswer Refusal(Verdict verdict, const CommandRequest& request, const std::string& reason)
{
    return {verdict, {{"portal", request.portal}, {"command", request.command}, {"error", reason}}};
}

// The command and its arguments without the request's own keys: a repeated
// request id must come with the same command to be answered from the first.
std::string Fingerprint(const CommandRequest& request)
{
    // Works on a copy, and the default JSON object keeps its keys sorted, so the order in which a
    // caller wrote them does not matter: command c with {"b":2,"a":1,"request_id":"r7"} gives c
    // {"a":1,"b":2}. Dropping the expiry lets a retry carry a later one and still match.
    nlohmann::json arguments = request.body;
    arguments.erase(kRequestIdKey);
    arguments.erase(kExpiresKey);
    return request.command + " " + arguments.dump();
}

}  // namespace

CommandDispatch::CommandDispatch(PortalInboxes& inbox, std::size_t rememberedRequests)
    : inbox_(inbox), remembered_(rememberedRequests)
{
}

void CommandDispatch::Submit(const CommandRequest& request, std::function<void(CommandAnswer)> done)
{
    if (!inbox_.Knows(request.portal)) {
        return done(
            Refusal(Verdict::kUnknownPortal, request, "unknown portal '" + request.portal + "'"));
    }
    const CatalogueEntry* known = FindCatalogueEntry(request.command);
    if (known == nullptr) {
        return done(Refusal(Verdict::kUnknownCommand, request,
                            "unknown command '" + request.command + "'"));
    }
    if (!request.body.is_object()) {
        return done(Refusal(Verdict::kBadRequest, request, "the body must be a JSON object"));
    }
    std::optional<std::string> requestId;
    if (const auto id = request.body.find(kRequestIdKey); id != request.body.end()) {
        if (!id->is_string() || id->get<std::string>().empty() ||
            id->get<std::string>().size() > kMaxRequestIdLength) {
            return done(Refusal(Verdict::kBadRequest, request,
                                "'request_id' must be a string of 1 to 128 characters"));
        }
        requestId = id->get<std::string>();
    }
    std::optional<Clock::time_point> expires;
    if (const auto text = request.body.find(kExpiresKey); text != request.body.end()) {
        // A value that is not a string ends up as nullopt, just like text that does not parse, so
        // both get the same refusal.
        expires = text->is_string() ? ParseUtcTime(text->get<std::string>()) : std::nullopt;
        if (!expires) {
            return done(Refusal(Verdict::kBadRequest, request,
                                "'expires' must be a UTC time such as \"2026-12-25T10:15:02Z\""));
        }
        if (Clock::now() >= *expires) {
            return done(Refusal(Verdict::kExpired, request, "the command expired before it ran"));
        }
    }
    // Tested before the arguments, so a read-only caller is told it may not change the portal even
    // when the arguments are wrong too.
    if (known->changesPortal && !request.mayChange) {
        return done(Refusal(Verdict::kForbidden, request,
                            request.command + " changes the portal; this caller may only read"));
    }
    PortalCall call;
    try {
        // Last check before the id is recorded: a request refused up to here can be corrected and
        // sent again under the same id without a conflict.
        call = PrepareCommand(*known, request.body);
    } catch (const ArgumentError& error) {
        return done(Refusal(Verdict::kBadRequest, request, error.what()));
    }

    std::string key;
    if (requestId) {
        // The portal is part of the key, so the same id sent to two portals names two separate
        // requests.
        key = request.portal + '\n' + *requestId;
        const std::string fingerprint = Fingerprint(request);
        std::unique_lock lock(mutex_);
        if (auto found = requests_.find(key); found != requests_.end()) {
            Entry& entry = found->second;
            if (entry.fingerprint != fingerprint) {
                // The mutex is not recursive and the callback may call Submit again, so the lock
                // must go before done runs.
                lock.unlock();
                return done(
                    Refusal(Verdict::kConflict, request,
                            "request_id '" + *requestId + "' was used for another command"));
            }
            if (!entry.finished) {
                // The first run is still queued or running. This caller joins it instead of
                // sending the call twice, and is answered by Finish, or by the refusal below if
                // the post fails.
                entry.waiters.push_back(std::move(done));
                return;
            }
            // Copied under the lock, because the entry may be forgotten once it is released. The
            // stored answer itself stays without the repeated mark.
            CommandAnswer answer = entry.answer;
            lock.unlock();
            answer.body["repeated"] = true;
            return done(answer);
        }
        // Must be in place before Post: the worker may finish before Post even returns, and Finish
        // stores an answer only for a key it finds.
        requests_[key] = Entry{fingerprint, false, {}, {}};
        order_.push_back(key);
    }

    // Runs later, possibly on another thread, so it holds copies of the request and the key. It
    // also copies done rather than moving it, since the refusal at the end of this function still
    // needs it. It uses this, so the dispatch must outlive every queued call.
    auto answered = [this, key, request, requestId, done](const Outcome& outcome) {
        CommandAnswer answer;
        if (outcome.skipped == Outcome::Skipped::kExpired) {
            answer = Refusal(Verdict::kExpired, request, "the command expired before it ran");
        } else if (outcome.skipped == Outcome::Skipped::kNoLink) {
            answer = Refusal(Verdict::kUnavailable, request,
                             "portal '" + request.portal + "' has no link; nothing was sent");
        } else {
            answer.body = OutcomeJson(request.command, outcome);
            answer.body["portal"] = request.portal;
        }
        if (requestId) {
            answer.body["request_id"] = *requestId;
            // Stored before done is called, so a caller that repeats the id as soon as it has its
            // answer finds the finished entry.
            Finish(key, answer);
        }
        done(answer);
    };
    // The worker checks the expiry again: a command queued behind a slow
    // portal must not sound a buzzer long after its caller gave up.
    PortalCall guarded = [call = std::move(call), expires](int handle, std::uint8_t address) {
        if (expires && Clock::now() >= *expires) {
            Outcome skipped;
            skipped.skipped = Outcome::Skipped::kExpired;
            return skipped;
        }
        return call(handle, address);
    };
    const PostResult posted = inbox_.Post(request.portal, std::move(guarded), answered);
    if (posted == PostResult::kQueued) {
        return;
    }
    // Not run: a retry with the same id must be free to try again.
    std::vector<std::function<void(CommandAnswer)>> waiters;
    if (requestId) {
        std::lock_guard lock(mutex_);
        // Repeats may have joined since the lock was released above. They are taken out before the
        // entry is erased, or their callbacks would be lost with it and never answered.
        waiters = std::move(requests_[key].waiters);
        requests_.erase(key);
        std::erase(order_, key);
    }
    const CommandAnswer refusal =
        posted == PostResult::kUnknownPortal
            ? Refusal(Verdict::kUnknownPortal, request, "unknown portal '" + request.portal + "'")
        : posted == PostResult::kLinkDown
            ? Refusal(Verdict::kUnavailable, request,
                      "portal '" + request.portal + "' has no link; nothing was sent")
            : Refusal(Verdict::kUnavailable, request,
                      "portal '" + request.portal + "' has too many commands waiting");
    for (auto& waiter : waiters) {
        waiter(refusal);
    }
    done(refusal);
}

void CommandDispatch::Finish(const std::string& key, const CommandAnswer& answer)
{
    std::vector<std::function<void(CommandAnswer)>> waiters;
    {
        std::lock_guard lock(mutex_);
        const auto found = requests_.find(key);
        if (found == requests_.end()) {
            return;
        }
        found->second.finished = true;
        found->second.answer = answer;
        // Taken out before Forget, which may erase this very entry if it is the oldest.
        waiters = std::move(found->second.waiters);
        Forget();
    }
    CommandAnswer repeated = answer;
    repeated.body["repeated"] = true;
    for (auto& waiter : waiters) {
        waiter(repeated);
    }
}

// Drops the oldest finished entries until the limit holds; the caller must hold the mutex. With a
// limit of 2 and three entries, one goes if the oldest is finished. An unfinished oldest entry
// stops the loop, since its waiters still need it, so the table can exceed the limit until a later
// Finish.
void CommandDispatch::Forget()
{
    while (requests_.size() > remembered_ && !order_.empty()) {
        const auto oldest = requests_.find(order_.front());
        if (oldest != requests_.end() && !oldest->second.finished) {
            break;
        }
        if (oldest != requests_.end()) {
            requests_.erase(oldest);
        }
        order_.pop_front();
    }
}

CommandAnswer CommandDispatch::Run(const CommandRequest& request, std::chrono::milliseconds limit)
{
    // Shared with the callback, because an answer may arrive after the wait has ended and this
    // function has returned; the promise must still exist then.
    auto promise = std::make_shared<std::promise<CommandAnswer>>();
    std::future<CommandAnswer> future = promise->get_future();
    Submit(request, [promise](CommandAnswer answer) { promise->set_value(std::move(answer)); });
    if (future.wait_for(limit) == std::future_status::ready) {
        return future.get();
    }
    CommandAnswer late = Refusal(
        Verdict::kTimedOut, request,
        "no answer within " + std::to_string(limit.count()) +
            " ms; the command may still run: repeat it with the same request_id for its result");
    if (const auto id = request.body.find(kRequestIdKey); id != request.body.end()) {
        late.body["request_id"] = *id;
    }
    return late;
}

}  // namespace talvex::gateway
