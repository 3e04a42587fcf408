/*
 * Turns one received MQTT message into a command request, and its outcome into one published
 * answer. Take matches the topic first, then prepares the answer's topic and correlation data
 * before it looks at the body, so a parse failure and a dispatched result share the same
 * addressing. A body that parses goes to the dispatch, whose callback later fills in the payload.
 * On both paths `publish` is reached only through the Post function.
 */
#include "mqtt/command_intake.h"

#include <chrono>

#include "commands/command_dispatch.h"

#include "events/event.h"

namespace talvex::gateway {

namespace {

constexpr const char* kJson = "application/json";

// An MQTT 5 expiry becomes the command's own: the worker checks it again
// just before the call, so a buzzer queued behind a slow portal stays quiet
// once its time is up. An earlier `expires` in the body stays.
void ApplyExpiry(nlohmann::json& body, const std::optional<std::uint32_t>& expirySeconds)
{
    if (!expirySeconds || body.contains(kExpiresKey)) {
        return;
    }
    // The cast comes before the multiplication, so the product is formed in UnixMillis and not in
    // the 32 bits of the MQTT field; an expiry of 30 adds 30000 to the present time.
    body[kExpiresKey] = Rfc3339(NowMillis() + static_cast<UnixMillis>(*expirySeconds) * 1000);
}

// The name an answer gives its verdict: "done", "bad_request", ...
const char* VerdictName(Verdict verdict)
{
    switch (verdict) {
        case Verdict::kDone:
            return "done";
        case Verdict::kBadRequest:
            return "bad_request";
        case Verdict::kUnknownCommand:
            return "unknown_command";
        case Verdict::kUnknownPortal:
            return "unknown_portal";
        case Verdict::kForbidden:
            return "forbidden";
        case Verdict::kConflict:
            return "conflict";
        case Verdict::kExpired:
            return "expired";
        case Verdict::kUnavailable:
            return "unavailable";
        case Verdict::kTimedOut:
            return "timed_out";
    }
    return "unknown";
}

}  // namespace

CommandIntake::CommandIntake(CommandDispatch& dispatch, const Topics& topics, Post post)
    : dispatch_(dispatch), topics_(topics), post_(std::move(post))
{
}

bool CommandIntake::Take(const MqttMessage& message,
                         const std::function<void(MqttPublication)>& publish)
{
    const std::optional<Topics::Command> command = topics_.ParseCommand(message.topic);
    if (!command) {
        return false;
    }
    MqttPublication answer;
    answer.topic = message.responseTopic.value_or(Topics::ResponseTo(message.topic));
    answer.correlationData = message.correlationData;
    answer.contentType = kJson;

    CommandRequest request;
    request.portal = command->portal;
    request.command = command->name;
    // The false turns exceptions off: a malformed payload gives a discarded value, which the next
    // test answers as bad_request.
    request.body = nlohmann::json::parse(message.payload, nullptr, false);
    if (request.body.is_discarded()) {
        answer.payload = nlohmann::json{{"portal", command->portal},
                                        {"command", command->name},
                                        {"verdict", VerdictName(Verdict::kBadRequest)},
                                        {"error", "the body is not JSON"}}
                             .dump();
        post_([publish, answer] { publish(answer); });
        return true;
    }
    // Valid JSON need not be an object. A body such as [1] goes to the dispatch unchanged, since
    // setting a string key on an array would throw.
    if (request.body.is_object()) {
        ApplyExpiry(request.body, message.expirySeconds);
    }
    // The callback owns copies of all it uses, so it needs neither this object nor the message
    // when the result comes.
    dispatch_.Submit(request, [post = post_, publish, answer](CommandAnswer result) mutable {
        result.body["verdict"] = VerdictName(result.verdict);
        answer.payload = result.body.dump();
        post([publish, answer] { publish(answer); });
    });
    return true;
}

}  // namespace talvex::gateway
