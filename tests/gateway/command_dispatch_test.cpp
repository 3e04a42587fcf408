// The dispatch in front of the catalogue: a repeated request id runs once,
// expired, forbidden and unknown commands never reach the portal.
#include <gtest/gtest.h>

#include <Talvex.h>

#include <condition_variable>
#include <ctime>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

#include "commands/command_dispatch.h"
#include "sim_process.h"
#include "worker_inbox.h"

namespace talvex::gateway {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// The members are declared in order of use: the inbox takes the simulator's TCP address and the
// dispatch takes the inbox. Construction follows that order and destruction reverses it, so moving
// a member would let one run on a neighbour that is not there yet or is already gone.
class CommandDispatchTest : public ::testing::Test {
protected:
    // Blocks until the answer comes or 10 s pass. Tests that need another deadline, or the
    // callback form, call the dispatch directly.
    CommandAnswer Run(const std::string& command, const json& body, bool mayChange = true)
    {
        return dispatch_.Run({"p1", command, body, mayChange}, 10s);
    }

    tools::SimProcess sim_{{"--tcp", "127.0.0.1:0"}};
    WorkerInbox inbox_{sim_.First("tcp")};
    CommandDispatch dispatch_{inbox_};
};

TEST_F(CommandDispatchTest, ARepeatedRequestIdIsAnsweredFromTheFirstRun)
{
    const CommandAnswer first = Run("relay", {{"request_id", "r1"}, {"value", 1}});
    ASSERT_EQ(first.verdict, Verdict::kDone) << first.body.dump();
    EXPECT_EQ(first.body["result"], RESULT_OK);
    EXPECT_EQ(first.body["request_id"], "r1");
    const CommandAnswer again = Run("relay", {{"request_id", "r1"}, {"value", 1}});
    EXPECT_EQ(again.verdict, Verdict::kDone);
    EXPECT_EQ(again.body["result"], RESULT_OK);
    EXPECT_EQ(again.body["repeated"], true);
    // The count is still 1 after two calls with id r1, so the second answer came from memory and
    // not from another post.
    EXPECT_EQ(inbox_.Posted(), 1);
    // Another portal's id space is its own; no id means no memory.
    EXPECT_EQ(Run("relay", {{"value", 1}}).verdict, Verdict::kDone);
    EXPECT_EQ(Run("relay", {{"value", 1}}).verdict, Verdict::kDone);
    // Two runs without an id add one post each to the one made for r1: 1 + 2 = 3.
    EXPECT_EQ(inbox_.Posted(), 3);
}

TEST_F(CommandDispatchTest, ARepeatWhileTheFirstIsQueuedWaitsForItAndRunsNothing)
{
    // The hold must be in place before the request goes out. Otherwise the worker could finish it
    // within the 1 ms deadline and there would be no queued first run to repeat.
    inbox_.Hold(true);
    const CommandAnswer late =
        dispatch_.Run({"p1", "voice", {{"request_id", "v"}, {"value", 2}}}, 1ms);
    // A timeout ends the wait and not the command: it stays queued under id v, and the counts at
    // the end show that it still runs once.
    EXPECT_EQ(late.verdict, Verdict::kTimedOut);
    EXPECT_EQ(late.body["request_id"], "v");
    std::promise<CommandAnswer> second;
    // Submit returns without waiting, so the repeat can be joined to the queued run before the
    // hold is lifted. The callback refers to the local promise, which must live until the answer
    // has been taken from it.
    dispatch_.Submit({"p1", "voice", {{"request_id", "v"}, {"value", 2}}},
                     [&](CommandAnswer answer) { second.set_value(std::move(answer)); });
    inbox_.Hold(false);
    const CommandAnswer answer = second.get_future().get();
    EXPECT_EQ(answer.verdict, Verdict::kDone) << answer.body.dump();
    EXPECT_EQ(answer.body["repeated"], true);
    EXPECT_EQ(inbox_.Posted(), 1);
    EXPECT_EQ(inbox_.Ran(), 1);
}

TEST_F(CommandDispatchTest, TheSameIdForAnotherCommandIsAConflict)
{
    ASSERT_EQ(Run("relay", {{"request_id", "x"}, {"value", 1}}).verdict, Verdict::kDone);
    // Portal, command name and id all match the first call; just the value differs, 2 instead of
    // 1. The arguments therefore count towards what makes a request the same.
    const CommandAnswer other = Run("relay", {{"request_id", "x"}, {"value", 2}});
    EXPECT_EQ(other.verdict, Verdict::kConflict);
    EXPECT_NE(other.body["error"].get<std::string>().find("used for another command"),
              std::string::npos);
    EXPECT_EQ(inbox_.Posted(), 1);
}

struct Refused {
    const char* name;
    const char* portal;
    const char* command;
    // Pairs in double braces become a JSON object, so {{"value", 1}} is {"value":1}. An empty
    // object has to be spelled json::object(), because plain {} would give null.
    json body;
    bool mayChange;
    Verdict verdict;
    const char* reason;
};

TEST_F(CommandDispatchTest, RefusedCommandsNeverReachThePortal)
{
    // Each row breaks one rule and is otherwise acceptable, so its verdict and reason can be
    // traced to that rule. A new row should keep to this, or the order of the checks would decide
    // its result.
    const Refused cases[] = {
        {"unknown_portal",
         "p9",
         "relay",
         {{"value", 1}},
         true,
         Verdict::kUnknownPortal,
         "unknown portal 'p9'"},
        {"unknown_command", "p1", "self_destruct", json::object(), true, Verdict::kUnknownCommand,
         "unknown command 'self_destruct'"},
        {"bad_argument",
         "p1",
         "relay",
         {{"value", 300}},
         true,
         Verdict::kBadRequest,
         "'value' must be 0 to 255, got 300"},
        {"read_only_caller",
         "p1",
         "relay",
         {{"value", 1}},
         false,
         Verdict::kForbidden,
         "this caller may only read"},
        {"expired",
         "p1",
         "relay",
         {{"value", 1}, {"expires", "2001-01-01T00:00:00Z"}},
         true,
         Verdict::kExpired,
         "expired"},
        {"expiry_not_a_time",
         "p1",
         "relay",
         {{"value", 1}, {"expires", "soon"}},
         true,
         Verdict::kBadRequest,
         "'expires' must be a UTC time"},
        {"request_id_number",
         "p1",
         "relay",
         {{"value", 1}, {"request_id", 5}},
         true,
         Verdict::kBadRequest,
         "'request_id' must be a string"},
        {"request_id_empty",
         "p1",
         "relay",
         {{"value", 1}, {"request_id", ""}},
         true,
         Verdict::kBadRequest,
         "'request_id' must be a string"},
        {"body_array", "p1", "relay", json::array(), true, Verdict::kBadRequest,
         "the body must be a JSON object"},
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.name);
        const CommandAnswer answer = dispatch_.Run({c.portal, c.command, c.body, c.mayChange}, 10s);
        EXPECT_EQ(answer.verdict, c.verdict) << answer.body.dump();
        EXPECT_NE(answer.body["error"].get<std::string>().find(c.reason), std::string::npos)
            << answer.body.dump();
    }
    EXPECT_EQ(inbox_.Posted(), 0);
    // The read_only_caller row was refused for relay, yet a caller with the same rights may run
    // get_info. The refusal depends on the command and not on the caller alone.
    EXPECT_EQ(Run("get_info", json::object(), false).verdict, Verdict::kDone);
}

TEST_F(CommandDispatchTest, ACommandWhoseExpiryPassesInTheQueueIsNotRun)
{
    inbox_.Hold(true);
    // The expiry must still lie ahead when Submit checks it, or the command would be refused
    // before reaching the queue. The 300 ms leave room for that.
    const auto expires = std::chrono::system_clock::now() + 300ms;
    const std::time_t seconds = std::chrono::system_clock::to_time_t(expires);
    // The calendar fields hold whole seconds, so the milliseconds are worked out apart. Without
    // them an expiry of 12.800 s, set at 12.500 s, would be sent as 12 s and would already have
    // passed.
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(expires.time_since_epoch()) % 1000;
    char text[96];
    std::tm fields{};
    gmtime_r(&seconds, &fields);
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", fields.tm_year + 1900,
                  fields.tm_mon + 1, fields.tm_mday, fields.tm_hour, fields.tm_min, fields.tm_sec,
                  static_cast<int>(millis.count()));
    std::promise<CommandAnswer> answered;
    dispatch_.Submit({"p1", "buzzer_led", {{"bytes", "01 01 01 01 01 01"}, {"expires", text}}},
                     [&](CommandAnswer answer) { answered.set_value(std::move(answer)); });
    // Waits on the same clock the expiry was taken from, and until it is strictly past, so the
    // hold is never lifted while the command is still valid.
    while (std::chrono::system_clock::now() <= expires) {
        std::this_thread::sleep_for(20ms);
    }
    inbox_.Hold(false);
    const CommandAnswer answer = answered.get_future().get();
    EXPECT_EQ(answer.verdict, Verdict::kExpired) << answer.body.dump();
    // One post and no run: the command passed the check on entry and was dropped when its turn
    // came.
    EXPECT_EQ(inbox_.Posted(), 1);
    EXPECT_EQ(inbox_.Ran(), 0);
}

TEST_F(CommandDispatchTest, ALinkDownRefusesAndARetryWithTheSameIdRunsLater)
{
    inbox_.SetLinkDown(true);
    const CommandAnswer down = Run("relay", {{"request_id", "d"}, {"value", 1}});
    EXPECT_EQ(down.verdict, Verdict::kUnavailable);
    EXPECT_NE(down.body["error"].get<std::string>().find("nothing was sent"), std::string::npos);
    inbox_.SetLinkDown(false);
    const CommandAnswer up = Run("relay", {{"request_id", "d"}, {"value", 1}});
    EXPECT_EQ(up.verdict, Verdict::kDone) << up.body.dump();
    // The refused attempt left nothing behind under id d, so the retry counts as a first run. Were
    // refusals remembered, a caller could not retry with the same id once the link is back.
    EXPECT_FALSE(up.body.contains("repeated"));
    EXPECT_EQ(inbox_.Ran(), 1);
}

}  // namespace
}  // namespace talvex::gateway
