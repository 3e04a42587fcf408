// The HTTP API over real loopback HTTP: what it reads, its event replay and
// live stream, and every kind of bad request refused with a reason before
// anything reaches the portal, which is a real simulated controller.
#include <gtest/gtest.h>

#include <httplib.h>

#include <Talvex.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

#include "http/http_server.h"
#include "scratch_directory.h"
#include "worker_inbox.h"

namespace talvex::gateway {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// Runs an HttpServer inside the test process and talks to it with httplib clients. Reads are
// answered from an in-memory event list, while commands go through CommandDispatch and a
// WorkerInbox to a simulator process. Appending an event rings the bell that the server shares,
// which is how a test feeds an open stream. StartServer comes before any use of server_ or
// client_, since both are empty until then. The inbox's Posted count shows whether a request got
// as far as the portal or was answered before it.
const std::string kToken = "correct-horse-battery-staple";

// Two portals and a list of events the test appends to.
class MemorySources : public ApiSources {
public:
    // Keeps a reference, so the bell has to outlive this object; the fixture declares bell_ ahead
    // of sources_ for that.
    explicit MemorySources(EventBell& bell) : bell_(bell) {}

    // Dereferencing without a check holds only because Portal knows both ids; a new id here has to
    // be added there too.
    json Portals() override { return json::array({*Portal("p1"), *Portal("p2")}); }
    // An id other than the two gives nullopt, which the tests expect to see as a 404. The link
    // differs between the portals, so an answer shows which one was read.
    std::optional<json> Portal(const std::string& id) override
    {
        if (id != "p1" && id != "p2") {
            return std::nullopt;
        }
        return json{{"id", id}, {"link", id == "p1" ? "up" : "down"}};
    }
    // The portal filter comes before the limit is counted, so the limit counts matches and not
    // scanned events. With p1, p2, p1 stored, after=0, portal p1 and limit 2 give positions 1 and
    // 3. The lock is needed because the server reads while the test appends.
    std::vector<ApiEvent> Events(const EventQuery& query) override
    {
        std::lock_guard lock(mutex_);
        std::vector<ApiEvent> found;
        for (const auto& [portal, event] : events_) {
            if (event.position > query.after && (!query.portal || *query.portal == portal) &&
                found.size() < query.limit) {
                found.push_back(event);
            }
        }
        return found;
    }
    // Positions start at 1 and nothing is removed, so the list's size is also the last position,
    // and 0 means no event yet.
    std::int64_t LatestPosition() override
    {
        std::lock_guard lock(mutex_);
        return static_cast<std::int64_t>(events_.size());
    }
    std::string Metrics() override { return "talvexd_events_received_total 3\n"; }
    // The reason is filled in even when healthy, so it means something only when the result is
    // false.
    bool Healthy(std::string& why) override
    {
        why = "store unwritable";
        return healthy_;
    }

    // The position is taken and the event stored under one lock, so positions run 1, 2, 3 without
    // gaps or duplicates. The id repeats the position: the second event, if for p2, is "p2/2".
    void Append(const std::string& portal)
    {
        {
            std::lock_guard lock(mutex_);
            const auto position = static_cast<std::int64_t>(events_.size()) + 1;
            events_.emplace_back(
                portal, ApiEvent{position, "io.talvex.portal.tag.v1",
                                 json{{"id", portal + "/" + std::to_string(position)}}.dump()});
        }
        // Rings only after the event is stored and the lock released, so a woken reader finds the
        // event and need not wait for this thread.
        bell_.Ring();
    }
    void SetHealthy(bool healthy) { healthy_ = healthy; }

private:
    EventBell& bell_;
    std::mutex mutex_;
    std::vector<std::pair<std::string, ApiEvent>> events_;
    // Atomic because the test changes it while the server may be reading it from another thread.
    std::atomic<bool> healthy_{true};
};

class HttpApiTest : public ::testing::Test {
protected:
    // Small limits keep the tests quick: a 5000-digit body is already too large, a stream shows
    // itself within about 200 ms, and a third stream is one too many.
    HttpSettings Settings(bool withToken)
    {
        HttpSettings settings;
        settings.maxBodyBytes = 4096;
        settings.streamKeepAlive = 200ms;
        settings.maxStreams = 2;
        if (withToken) {
            const auto path = scratch_.Path() / "token";
            // The temporary stream closes at the end of this statement, so the token is on disk
            // before a server reads the file. The newline is not part of the token: Command sends
            // it without one and is accepted.
            std::ofstream(path) << kToken << "\n";
            settings.tokenFile = path.string();
        }
        return settings;
    }

    void StartServer(bool withToken = true)
    {
        server_ = std::make_unique<HttpServer>(Settings(withToken), sources_, dispatch_, bell_);
        // The port is asked for only after Start, and the client is built from it.
        server_->Start();
        client_ = std::make_unique<httplib::Client>("127.0.0.1", server_->Port());
        client_->set_read_timeout(30, 0);
    }

    // An empty token sends no Authorization header at all, which is a different case from sending
    // a wrong one.
    httplib::Result Command(const std::string& path,
                            const std::string& body,
                            const std::string& token = kToken)
    {
        httplib::Headers headers;
        if (!token.empty()) {
            headers.emplace("Authorization", "Bearer " + token);
        }
        return client_->Post(path, headers, body, "application/json");
    }

    // The order of these members matters. Each is built from ones above it: the inbox needs the
    // simulator's address, the dispatch needs the inbox, the sources need the bell. Destruction
    // runs the other way, so the client and the server go before the objects the server refers to.
    tools::ScratchDirectory scratch_;
    tools::SimProcess sim_{{"--tcp", "127.0.0.1:0"}};
    WorkerInbox inbox_{sim_.First("tcp")};
    CommandDispatch dispatch_{inbox_};
    EventBell bell_;
    MemorySources sources_{bell_};
    std::unique_ptr<HttpServer> server_;
    std::unique_ptr<httplib::Client> client_;
};

TEST_F(HttpApiTest, ReadsShowPortalsMetricsHealthAndTheCatalogue)
{
    StartServer();
    auto portals = client_->Get("/api/v1/portals");
    ASSERT_TRUE(portals);
    EXPECT_EQ(portals->status, 200);
    EXPECT_EQ(json::parse(portals->body)["portals"].size(), 2U);
    auto one = client_->Get("/api/v1/portals/p2");
    ASSERT_TRUE(one);
    EXPECT_EQ(json::parse(one->body)["link"], "down");
    auto unknown = client_->Get("/api/v1/portals/p9");
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->status, 404);
    EXPECT_EQ(json::parse(unknown->body)["error"], "unknown portal 'p9'");
    auto metrics = client_->Get("/metrics");
    ASSERT_TRUE(metrics);
    EXPECT_EQ(metrics->get_header_value("Content-Type"),
              "text/plain; version=0.0.4; charset=utf-8");
    EXPECT_EQ(metrics->body, "talvexd_events_received_total 3\n");
    EXPECT_EQ(client_->Get("/healthz")->status, 200);
    sources_.SetHealthy(false);
    auto failing = client_->Get("/healthz");
    EXPECT_EQ(failing->status, 503);
    EXPECT_EQ(json::parse(failing->body)["detail"], "store unwritable");
    auto catalogue = json::parse(client_->Get("/api/v1/commands")->body)["commands"];
    // Compared with the catalogue itself and not a fixed number, so adding a command does not
    // break this test.
    EXPECT_EQ(catalogue.size(), CommandCatalogue().size());
    auto nothing = client_->Get("/api/v1/nothing");
    EXPECT_EQ(nothing->status, 404);
    EXPECT_TRUE(json::parse(nothing->body).contains("error"));
}

TEST_F(HttpApiTest, TheReplayPagesThroughTheStoreByPositionAndPortal)
{
    StartServer();
    // Positions are shared by both portals: p1 gets 1, 3 and 4, p2 gets 2 and 5.
    for (const char* portal : {"p1", "p2", "p1", "p1", "p2"}) {
        sources_.Append(portal);
    }
    // 'after' is exclusive, so this page holds positions 2 and 3, and next_after is 3, ready to be
    // passed as the next 'after'.
    auto page = json::parse(client_->Get("/api/v1/events?after=1&limit=2")->body);
    ASSERT_EQ(page["events"].size(), 2U);
    EXPECT_EQ(page["events"][0]["id"], "p2/2");
    EXPECT_EQ(page["next_after"], 3);
    auto rest = json::parse(client_->Get("/api/v1/events?after=3")->body);
    EXPECT_EQ(rest["events"].size(), 2U);
    auto p2 = json::parse(client_->Get("/api/v1/events?portal=p2")->body);
    ASSERT_EQ(p2["events"].size(), 2U);
    EXPECT_EQ(p2["events"][1]["id"], "p2/5");
    // An empty page hands back the position it was asked for, so a client can keep polling from
    // there.
    auto none = json::parse(client_->Get("/api/v1/events?after=5")->body);
    EXPECT_TRUE(none["events"].empty());
    EXPECT_EQ(none["next_after"], 5);

    // The misspelt 'portl' has to be refused: if it were ignored, the client would get every
    // portal's events and take them for one portal's.
    const std::pair<const char*, const char*> bad[] = {
        {"/api/v1/events?after=-1", "'after' must be a whole number"},
        {"/api/v1/events?after=ten", "'after' must be a whole number"},
        {"/api/v1/events?limit=0", "'limit' must be a whole number from 1 to 1000"},
        {"/api/v1/events?limit=1001", "'limit' must be a whole number from 1 to 1000"},
        {"/api/v1/events?portl=p1", "unknown query parameter 'portl'"},
    };
    for (const auto& [path, reason] : bad) {
        SCOPED_TRACE(path);
        auto answer = client_->Get(path);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 400);
        EXPECT_NE(json::parse(answer->body)["error"].get<std::string>().find(reason),
                  std::string::npos)
            << answer->body;
    }
    // The query is well formed but names a portal that does not exist, hence 404 and not 400.
    EXPECT_EQ(client_->Get("/api/v1/events?portal=p9")->status, 404);
}

TEST_F(HttpApiTest, TheLiveStreamSendsNewEventsAndResumesAfterTheLastOneSeen)
{
    StartServer();
    sources_.Append("p1");  // before the stream: not sent to a new client
    std::mutex mutex;
    std::condition_variable grew;
    std::string text;
    httplib::Client streamer("127.0.0.1", server_->Port());
    std::thread reader([&] {
        streamer.Get("/api/v1/events/stream", [&](const char* data, std::size_t size) {
            std::lock_guard lock(mutex);
            text.append(data, size);
            grew.notify_all();
            // Returning false makes httplib drop the connection, which ends the Get and lets the
            // thread be joined.
            return text.find("id: 3\n") == std::string::npos;
        });
    });
    auto waitFor = [&](const std::string& piece) {
        // The predicate is checked before the first wait, so text that came in earlier is not
        // missed.
        std::unique_lock lock(mutex);
        return grew.wait_for(lock, 20s, [&] { return text.find(piece) != std::string::npos; });
    };
    // The keep-alive comment shows the stream is open before the events come.
    ASSERT_TRUE(waitFor(": keep-alive"));
    sources_.Append("p2");
    sources_.Append("p1");
    ASSERT_TRUE(waitFor("id: 3\n"));
    // After the join nothing writes to the text any more, so the checks below read it without the
    // lock.
    reader.join();
    EXPECT_EQ(text.find("id: 1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("id: 2\nevent: io.talvex.portal.tag.v1\ndata: {\"id\":\"p2/2\"}\n\n"),
              std::string::npos)
        << text;

    // Stored while no stream is open, so the resumed stream has to fetch positions 3 and 4 from
    // the sources instead of relying on the bell.
    sources_.Append("p1");
    std::string resumed;
    httplib::Client again("127.0.0.1", server_->Port());
    again.Get("/api/v1/events/stream", {{"Last-Event-ID", "2"}},
              [&](const char* data, std::size_t size) {
                  resumed.append(data, size);
                  return resumed.find("id: 4\n") == std::string::npos;
              });
    EXPECT_EQ(resumed.find("id: 2\n"), std::string::npos) << resumed;
    EXPECT_NE(resumed.find("id: 3\n"), std::string::npos) << resumed;
    EXPECT_NE(resumed.find("id: 4\n"), std::string::npos) << resumed;
    EXPECT_EQ(again.Get("/api/v1/events/stream", {{"Last-Event-ID", "x"}})->status, 400);
}

TEST_F(HttpApiTest, StreamsBeyondTheLimitAreRefusedAndAClosedOneFreesItsPlace)
{
    StartServer();
    // Each open stream shows itself with its first keep-alive comment.
    std::mutex mutex;
    std::condition_variable opened;
    int open = 0;
    std::atomic<bool> release{false};
    std::vector<std::thread> readers;
    readers.reserve(2);
    for (int i = 0; i < 2; ++i) {
        readers.emplace_back([&] {
            httplib::Client streamer("127.0.0.1", server_->Port());
            // The callback runs for each piece of data, but a stream may count only once, or one
            // stream could pass for two.
            bool counted = false;
            streamer.Get("/api/v1/events/stream", [&](const char*, std::size_t) {
                if (!counted) {
                    counted = true;
                    std::lock_guard lock(mutex);
                    ++open;
                    opened.notify_all();
                }
                // Looked at only when data arrives. No events are appended here, so it is the
                // keep-alive comments that let the readers notice the release and finish.
                return !release;
            });
        });
    }
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(opened.wait_for(lock, 20s, [&] { return open == 2; }));
    }
    auto refused = client_->Get("/api/v1/events/stream");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 503);
    EXPECT_NE(refused->body.find("too many live streams"), std::string::npos);
    release = true;
    for (std::thread& reader : readers) {
        reader.join();
    }
    // A place is free again once the server has seen a stream go.
    EXPECT_TRUE([&] {
        for (int attempt = 0; attempt < 2000; ++attempt) {
            bool admitted = false;
            httplib::Client streamer("127.0.0.1", server_->Port());
            streamer.Get("/api/v1/events/stream", [&](const char*, std::size_t) {
                admitted = true;
                return false;
            });
            if (admitted) {
                return true;
            }
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }());
}

TEST_F(HttpApiTest, CommandsRunOnThePortalAndARetryWithTheSameIdRunsOnce)
{
    StartServer();
    auto set = Command("/api/v1/portals/p1/commands/set_configuration",
                       R"({"request_id":"c1","bytes":"21 22 23 24 25 26 27"})");
    ASSERT_TRUE(set);
    EXPECT_EQ(set->status, 200) << set->body;
    EXPECT_EQ(json::parse(set->body)["result_name"], "RESULT_OK");
    auto retry = Command("/api/v1/portals/p1/commands/set_configuration",
                         R"({"request_id":"c1","bytes":"21 22 23 24 25 26 27"})");
    EXPECT_EQ(json::parse(retry->body)["repeated"], true);
    auto read = Command("/api/v1/portals/p1/commands/get_configuration", "");
    ASSERT_TRUE(read);
    EXPECT_EQ(json::parse(read->body)["values"]["bytes"], "21 22 23 24 25 26 27");
    // Three requests but two posts: the retry was answered by its request_id without going to the
    // portal again.
    EXPECT_EQ(inbox_.Posted(), 2);
}

TEST_F(HttpApiTest, BadCommandRequestsAreRefusedWithAReasonAndNothingReachesThePortal)
{
    StartServer();
    // Puts known bytes on the portal, so the read at the end can show that no refused request
    // changed them.
    ASSERT_EQ(Command("/api/v1/portals/p1/commands/set_configuration",
                      R"({"bytes":"11 12 13 14 15 16 17"})")
                  ->status,
              200);
    const int before = inbox_.Posted();
    // A token of "" sends no header, and the reason only has to appear somewhere in the error
    // text.
    struct Bad {
        const char* name;
        std::string path;
        std::string body;
        std::string token;
        int status;
        const char* reason;
    };
    // Valid JSON of 5012 bytes against a limit of 4096, so its size is refused before its content
    // matters.
    const std::string oversized = R"({"bytes":")" + std::string(5000, '0') + R"("})";
    // Each case has one thing wrong, so the status and reason can be tied to it. The wrong token
    // is the right one without its last letter, which shows that a matching start is not enough;
    // 256 is one past the largest value of a byte.
    const Bad cases[] = {
        {"no_token", "/api/v1/portals/p1/commands/relay", R"({"value":1})", "", 401,
         "commands need the token"},
        {"wrong_token", "/api/v1/portals/p1/commands/relay", R"({"value":1})",
         "correct-horse-battery-stapl", 401, "commands need the token"},
        {"malformed_json", "/api/v1/portals/p1/commands/set_configuration", R"({"bytes":)", kToken,
         400, "malformed JSON"},
        {"unknown_portal", "/api/v1/portals/p9/commands/relay", R"({"value":1})", kToken, 404,
         "unknown portal 'p9'"},
        {"unknown_command", "/api/v1/portals/p1/commands/clear_buffer", "{}", kToken, 404,
         "unknown command 'clear_buffer'"},
        {"out_of_range", "/api/v1/portals/p1/commands/relay", R"({"value":256})", kToken, 400,
         "'value' must be 0 to 255, got 256"},
        {"too_few_bytes", "/api/v1/portals/p1/commands/set_configuration",
         R"({"bytes":"01 02 03"})", kToken, 400, "set_configuration takes 7 bytes"},
        {"body_not_object", "/api/v1/portals/p1/commands/relay", "[1]", kToken, 400,
         "the body must be a JSON object"},
        {"oversized_body", "/api/v1/portals/p1/commands/set_configuration", oversized, kToken, 413,
         "larger than this server takes"},
    };
    for (const Bad& c : cases) {
        SCOPED_TRACE(c.name);
        auto answer = Command(c.path, c.body, c.token);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, c.status) << answer->body;
        EXPECT_NE(json::parse(answer->body)["error"].get<std::string>().find(c.reason),
                  std::string::npos)
            << answer->body;
    }
    // Compared before the read below, which posts a command itself.
    EXPECT_EQ(inbox_.Posted(), before);
    auto read = Command("/api/v1/portals/p1/commands/get_configuration", "");
    EXPECT_EQ(json::parse(read->body)["values"]["bytes"], "11 12 13 14 15 16 17");
}

TEST_F(HttpApiTest, APortalWithoutALinkOrAFailedCallIsReportedAsSuch)
{
    StartServer();
    inbox_.SetLinkDown(true);
    auto down = Command("/api/v1/portals/p1/commands/relay", R"({"value":1})");
    EXPECT_EQ(down->status, 503);
    // The link has to count as up again, or the next command would get the same 503 and never try
    // the stopped simulator. The call is then made and fails, giving 502 with the library's own
    // result.
    inbox_.SetLinkDown(false);
    sim_.Stop();
    auto failed = Command("/api/v1/portals/p1/commands/relay", R"({"value":1})");
    EXPECT_EQ(failed->status, 502);
    const json body = json::parse(failed->body);
    EXPECT_EQ(body["result"], ERR_COMM);
    EXPECT_EQ(body["result_name"], "ERR_COMM");
    EXPECT_NE(body["error"].get<std::string>().find("(48, ERR_COMM)"), std::string::npos);
}

TEST_F(HttpApiTest, WithoutATokenReadsAreOpenOnLoopbackAndCommandsAreRefused)
{
    StartServer(false);
    EXPECT_EQ(client_->Get("/api/v1/portals")->status, 200);
    // The client does send a token, but the server has none to compare it with, so the answer is
    // 403 and not the 401 of a wrong token.
    auto refused = Command("/api/v1/portals/p1/commands/get_info", "");
    EXPECT_EQ(refused->status, 403);
    EXPECT_EQ(inbox_.Posted(), 0);
}

TEST_F(HttpApiTest, AnAddressBeyondLoopbackNeedsAToken)
{
    HttpSettings settings = Settings(false);
    settings.listen = {"0.0.0.0", 0};
    // The constructor itself throws, so a bad setting is caught before Start is called.
    EXPECT_THROW(HttpServer(settings, sources_, dispatch_, bell_), std::runtime_error);
    settings.tokenFile = (scratch_.Path() / "missing").string();
    EXPECT_THROW(HttpServer(settings, sources_, dispatch_, bell_), std::runtime_error);
    std::ofstream(scratch_.Path() / "short") << "tooshort\n";
    // Back on loopback, where no token is required, so only the short token can be the cause: one
    // that is given has to be long enough.
    settings.listen = {"127.0.0.1", 0};
    settings.tokenFile = (scratch_.Path() / "short").string();
    EXPECT_THROW(HttpServer(settings, sources_, dispatch_, bell_), std::runtime_error);
}

TEST(ListenAddresses, ParseAndTellLoopback)
{
    EXPECT_EQ(ParseListenAddress("127.0.0.1:8080")->port, 8080);
    EXPECT_EQ(ParseListenAddress("[::1]:0")->host, "::1");
    // Without brackets it is unclear where an IPv6 address ends and the port begins, so this form
    // is refused. Below, 65536 is one past the largest port, while port 0 above is accepted.
    EXPECT_FALSE(ParseListenAddress("::1:80"));
    EXPECT_FALSE(ParseListenAddress("127.0.0.1:65536"));
    EXPECT_FALSE(ParseListenAddress("127.0.0.1:"));
    EXPECT_FALSE(ParseListenAddress("127.0.0.1"));
    for (const char* host : {"127.0.0.1", "127.10.0.3", "::1", "localhost"}) {
        EXPECT_TRUE(IsLoopback(host)) << host;
    }
    for (const char* host : {"0.0.0.0", "::", "192.0.2.1", "128.0.0.1", "example.test"}) {
        EXPECT_FALSE(IsLoopback(host)) << host;
    }
}

}  // namespace
}  // namespace talvex::gateway
