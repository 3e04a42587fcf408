// The console's routes over real HTTP on loopback, with a backend fixture
// that records what reaches it: nothing may reach it from a request that
// lacks the session, the anti-forgery token or the operator role.
#include "console/console.h"

#include <gtest/gtest.h>

#include <crypt.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "console/credentials.h"

namespace talvex::gateway::console {
namespace {

// A live feed over a queue that the test fills. The queue has no lock, so events go in before the
// stream that reads them is opened.
class LiveQueue : public LiveFeed {
public:
    bool Closed() override { return false; }
    explicit LiveQueue(std::shared_ptr<std::deque<nlohmann::json>> events)
        : events_(std::move(events))
    {
    }
    // Takes the oldest event off the queue, or returns nothing when it is empty. The short sleep
    // keeps a caller that polls in a loop from spinning, and the 20 ms cap lets it look again soon
    // even if it asked for a long wait.
    std::optional<nlohmann::json> Next(std::chrono::milliseconds wait) override
    {
        if (events_->empty()) {
            std::this_thread::sleep_for(std::min(wait, std::chrono::milliseconds(20)));
            return std::nullopt;
        }
        nlohmann::json event = events_->front();
        events_->pop_front();
        return event;
    }

private:
    // Shared with the backend, so what a test pushes there shows up here. Reading removes an
    // event, so two feeds open at once would divide the events between them.
    std::shared_ptr<std::deque<nlohmann::json>> events_;
};

// Stands behind the console and notes the calls that get through. An empty record after a refused
// request proves that the console turned it away itself.
class RecordingBackend : public ConsoleBackend {
public:
    nlohmann::json Portals() override
    {
        return nlohmann::json::array({{{"id", "p1"}, {"name", "<script>alert(1)</script>"}}});
    }
    nlohmann::json Catalogue() override
    {
        return nlohmann::json::array({{{"name", "buzzer"}, {"changes_portal", true}},
                                      {{"name", "get_statistics"}, {"changes_portal", false}}});
    }
    EventPage Events(const EventSearch& query) override
    {
        const std::lock_guard lock(mutex);
        queries.push_back(query);
        // Two pages for the counts, the first with one pass in.
        EventPage page;
        // The cursor moves on by 10 per call. A search from 0 gets one event, next 10 and more =
        // true; from 10 it gets no events, next 20 and more = false, which ends the paging. A
        // search from 42 is a last page with next 52.
        page.next = query.after + 10;
        page.more = query.after == 0;
        if (page.more) {
            page.events.push_back({{"type", "io.talvex.portal.tag.v1"},
                                   {"data",
                                    {{"portal", "p1"},
                                     {"received_at", "2026-12-25T12:00:00.000Z"},
                                     {"raw", "0C 00 00 01 01 07 00 00 02 00 AA BB"}}}});
        }
        return page;
    }
    CommandOutcome Command(const std::string& portal,
                           const std::string& name,
                           const nlohmann::json& body,
                           bool mayChange) override
    {
        const std::lock_guard lock(mutex);
        commands.push_back(
            {{"portal", portal}, {"name", name}, {"body", body}, {"may_change", mayChange}});
        // The answer is 200 for whatever arrives, so another status seen by a test on the command
        // route was set by the console.
        return {200, {{"result", 0}, {"result_name", "RESULT_OK"}}};
    }
    // Each follower gets its own feed object over the one shared queue.
    std::unique_ptr<LiveFeed> Follow() override { return std::make_unique<LiveQueue>(live); }

    // Guards the two records below, which are written on server threads. Tests read them after the
    // reply has arrived, when the call that wrote them is over.
    std::mutex mutex;
    std::vector<nlohmann::json> commands;
    std::vector<EventSearch> queries;
    std::shared_ptr<std::deque<nlohmann::json>> live =
        std::make_shared<std::deque<nlohmann::json>>();
};

// Gives two ways in: the token, which logs in without a user name and gets the operator role, and
// the user vera, who is a viewer.
ConsoleSettings Settings(bool secure)
{
    ConsoleSettings settings;
    settings.tokenCheck = [](const std::string& secret) {
        return ConstantTimeEqual(secret, "the-token");
    };
    settings.secureCookie = secure;
    // Names a file that does not exist, so that the chart route can be tested for its 404.
    settings.chartJsPath = "chart-library-that-is-not-there.js";
    // "viewer password" hashed with a fixed salt.
    auto data = std::make_unique<crypt_data>();
    // crypt_r wants its work area zeroed before first use, which make_unique does here. The area
    // is large, so it lives on the heap and not on the stack.
    settings.users.push_back(
        {"vera", crypt_r("viewer password", "$6$fixedsalt$", data.get()), Role::Viewer});
    return settings;
}

class ConsoleRoutesTest : public ::testing::Test {
protected:
    // Routes are registered before the server listens, and the port is bound before the thread
    // starts, so the client knows its address at once. The system picks a free port, which lets
    // tests run side by side.
    void Start(bool secure = false)
    {
        console = std::make_shared<Console>(Settings(secure), backend);
        console->Register(server);
        port = server.bind_to_any_port("127.0.0.1");
        ASSERT_GT(port, 0);
        // listen_after_bind does not return until the server is stopped, so it needs a thread of
        // its own.
        thread = std::thread([this] { server.listen_after_bind(); });
        client = std::make_unique<httplib::Client>("127.0.0.1", port);
    }
    void SetUp() override { Start(); }
    // The server must be stopped before the join, or the join would wait for ever. The join itself
    // must happen too, since destroying a thread that is still joinable ends the program.
    void TearDown() override
    {
        console->Stop();
        server.stop();
        thread.join();
    }

    // The cookie field is the bare name=value pair that a client sends back; setCookie keeps the
    // whole header so that its attributes can be checked.
    struct Login {
        std::string cookie;  // "talvex_console=..."
        std::string csrf;
        std::string setCookie;
    };
    // Uses EXPECT because ASSERT returns without a value and cannot be used in a function that
    // returns one. The cookie is cut at the first semicolon: "a=b; Path=/x" gives "a=b".
    Login LogIn(const std::string& user, const std::string& secret)
    {
        const nlohmann::json body = {{"user", user}, {"secret", secret}};
        auto reply = client->Post("/console/api/login", body.dump(), "application/json");
        EXPECT_TRUE(reply);
        EXPECT_EQ(reply->status, 200) << reply->body;
        const std::string setCookie = reply->get_header_value("Set-Cookie");
        return {setCookie.substr(0, setCookie.find(';')),
                nlohmann::json::parse(reply->body)["csrf_token"], setCookie};
    }
    // Posts to buzzer, which the catalogue marks as changing the portal, so the operator role is
    // needed. The caller supplies the headers and with them whatever credentials it wants to try.
    httplib::Result PostCommand(const httplib::Headers& headers,
                                const std::string& body = "{\"request_id\":\"r1\"}")
    {
        return client->Post("/console/api/portals/p1/commands/buzzer", headers, body,
                            "application/json");
    }

    std::shared_ptr<RecordingBackend> backend = std::make_shared<RecordingBackend>();
    httplib::Server server;
    std::shared_ptr<Console> console;
    std::unique_ptr<httplib::Client> client;
    std::thread thread;
    int port = 0;
};

TEST_F(ConsoleRoutesTest, LoginSetsAStrictHttpOnlyCookieWithoutSecureOverPlainHttp)
{
    const Login login = LogIn("", "the-token");
    EXPECT_EQ(login.cookie.rfind("talvex_console=", 0), 0U);
    EXPECT_NE(login.setCookie.find("HttpOnly"), std::string::npos);
    EXPECT_NE(login.setCookie.find("SameSite=Strict"), std::string::npos);
    EXPECT_NE(login.setCookie.find("Path=/console"), std::string::npos);
    // Browsers do not send a Secure cookie back over plain HTTP, so with the attribute set here a
    // login would not last beyond its own reply.
    EXPECT_EQ(login.setCookie.find("Secure"), std::string::npos);
    auto session = client->Get("/console/api/session", {{"Cookie", login.cookie}});
    ASSERT_TRUE(session);
    EXPECT_EQ(session->status, 200);
    EXPECT_EQ(nlohmann::json::parse(session->body)["role"], "operator");
}

TEST(ConsoleRoutesUnderTls, CookieIsSecure)
{
    // The server speaks plain HTTP here too; the setting alone decides on the attribute. That is
    // also why this test builds its own server instead of using the fixture, which starts with the
    // setting off.
    auto console = std::make_shared<Console>(Settings(true), std::make_shared<RecordingBackend>());
    httplib::Server server;
    console->Register(server);
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread thread([&] { server.listen_after_bind(); });
    httplib::Client client("127.0.0.1", port);
    auto reply = client.Post("/console/api/login", R"({"secret":"the-token"})", "application/json");
    ASSERT_TRUE(reply);
    // The leading semicolon makes sure the attribute is matched and not a piece of the cookie's
    // value.
    EXPECT_NE(reply->get_header_value("Set-Cookie").find("; Secure"), std::string::npos);
    server.stop();
    thread.join();
}

struct RefusedLogin {
    const char* name;
    std::string body;
    std::string contentType;
    int status;
};

void PrintTo(const RefusedLogin& c, std::ostream* os)
{
    *os << c.name;
}

// Inherits the running server, so each row starts with a new console and its failed login does not
// add to another row's count.
class ConsoleLoginRefusal : public ConsoleRoutesTest,
                            public ::testing::WithParamInterface<RefusedLogin> {};

TEST_P(ConsoleLoginRefusal, GivesNoCookieAndAReason)
{
    auto reply = client->Post("/console/api/login", GetParam().body, GetParam().contentType);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, GetParam().status);
    EXPECT_FALSE(reply->has_header("Set-Cookie"));
    EXPECT_FALSE(nlohmann::json::parse(reply->body)["error"].get<std::string>().empty());
}

// The form and oversized rows carry the right token, so nothing but the content type or the size
// can refuse them. The type matters because a browser lets a page on another site post a form
// without asking first, which it does not do for JSON. wrong_token differs from the real one in
// the case of its last letter.
const RefusedLogin kRefusedLogins[] = {
    {"wrong_token", R"({"secret":"the-tokeN"})", "application/json", 401},
    {"wrong_password", R"({"user":"vera","secret":"viewer"})", "application/json", 401},
    {"form_post_from_another_site", "secret=the-token", "application/x-www-form-urlencoded", 415},
    {"malformed_json", R"({"secret":)", "application/json", 400},
    {"secret_not_text", R"({"secret":12})", "application/json", 400},
    {"oversized", std::string(5000, ' ') + R"({"secret":"the-token"})", "application/json", 415},
};
INSTANTIATE_TEST_SUITE_P(Logins,
                         ConsoleLoginRefusal,
                         ::testing::ValuesIn(kRefusedLogins),
                         [](const auto& info) { return std::string(info.param.name); });

// Ten wrong guesses are each answered with 401, and the eleventh request gets 429 though its token
// is right. The brake has to come before the secret is judged; otherwise a guesser could go on and
// would still learn which guess was right.
TEST_F(ConsoleRoutesTest, FailedLoginsFromOneAddressAreBrakedEvenForTheRightToken)
{
    for (int i = 0; i < 10; ++i) {
        auto reply =
            client->Post("/console/api/login", R"({"secret":"guess"})", "application/json");
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 401);
    }
    auto reply =
        client->Post("/console/api/login", R"({"secret":"the-token"})", "application/json");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 429);
    EXPECT_FALSE(reply->has_header("Set-Cookie"));
}

TEST_F(ConsoleRoutesTest, EveryDataRouteNeedsASession)
{
    // The counts path has a valid period, so the 401 cannot be mistaken for a complaint about the
    // query. Each path is tried without a cookie and with one that names no session.
    for (const char* path :
         {"/console/api/session", "/console/api/portals", "/console/api/catalogue",
          "/console/api/events", "/console/api/stream", "/console/api/counts?period=2026-12"}) {
        for (const std::string& cookie : {std::string(), std::string("talvex_console=forged")}) {
            httplib::Headers headers;
            if (!cookie.empty()) {
                headers.emplace("Cookie", cookie);
            }
            auto reply = client->Get(path, headers);
            ASSERT_TRUE(reply) << path;
            EXPECT_EQ(reply->status, 401) << path << " " << cookie;
        }
    }
    EXPECT_TRUE(backend->queries.empty());
}

TEST_F(ConsoleRoutesTest, CommandRunsOnlyWithSessionTokenAndRole)
{
    const Login operatorLogin = LogIn("", "the-token");
    const Login viewerLogin = LogIn("vera", "viewer password");
    // The port is chosen at run time, so the origin that counts as the console's own must be built
    // here.
    const std::string host = "127.0.0.1:" + std::to_string(port);
    struct Attempt {
        const char* name;
        httplib::Headers headers;
        int status;
    };
    // Each attempt falls short in one way. No session gives 401; with a session, a missing or
    // wrong token, a foreign origin or a weak role gives 403. wrong_token uses a real token from
    // the viewer's session, which shows that a token is tied to the session it was issued for.
    const Attempt refused[] = {
        {"no_session", {{"X-CSRF-Token", operatorLogin.csrf}}, 401},
        {"no_token", {{"Cookie", operatorLogin.cookie}}, 403},
        {"wrong_token",
         {{"Cookie", operatorLogin.cookie}, {"X-CSRF-Token", viewerLogin.csrf}},
         403},
        {"other_origin",
         {{"Cookie", operatorLogin.cookie},
          {"X-CSRF-Token", operatorLogin.csrf},
          {"Origin", "http://evil.example"}},
         403},
        {"viewer", {{"Cookie", viewerLogin.cookie}, {"X-CSRF-Token", viewerLogin.csrf}}, 403},
    };
    for (const Attempt& attempt : refused) {
        auto reply = PostCommand(attempt.headers);
        ASSERT_TRUE(reply) << attempt.name;
        EXPECT_EQ(reply->status, attempt.status) << attempt.name;
    }
    EXPECT_TRUE(backend->commands.empty());

    // The same headers as other_origin except that the origin matches host and port, so the origin
    // alone made the difference. The viewer's request further down sends no Origin and is
    // accepted: the header is checked when present but not required.
    auto reply = PostCommand({{"Cookie", operatorLogin.cookie},
                              {"X-CSRF-Token", operatorLogin.csrf},
                              {"Origin", "http://" + host}});
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200) << reply->body;
    ASSERT_EQ(backend->commands.size(), 1U);
    EXPECT_EQ(backend->commands[0]["portal"], "p1");
    EXPECT_EQ(backend->commands[0]["name"], "buzzer");
    EXPECT_EQ(backend->commands[0]["body"]["request_id"], "r1");
    EXPECT_EQ(backend->commands[0]["may_change"], true);

    // A viewer reads: it reaches the gateway, which may change nothing for it.
    auto read = client->Post("/console/api/portals/p1/commands/get_statistics",
                             {{"Cookie", viewerLogin.cookie}, {"X-CSRF-Token", viewerLogin.csrf}},
                             "{}", "application/json");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->status, 200);
    ASSERT_EQ(backend->commands.size(), 2U);
    // The viewer's command is passed on with may_change false. The console hands the limit to the
    // backend along with the command.
    EXPECT_EQ(backend->commands[1]["may_change"], false);

    // The credentials are in order, so the 400 is about the cut-off JSON. The record stays at two
    // commands, because the body is parsed before the backend is called.
    auto malformed = PostCommand(
        {{"Cookie", operatorLogin.cookie}, {"X-CSRF-Token", operatorLogin.csrf}}, "[1,");
    ASSERT_TRUE(malformed);
    EXPECT_EQ(malformed->status, 400);
    EXPECT_EQ(backend->commands.size(), 2U);
}

TEST_F(ConsoleRoutesTest, LogoutEndsTheSessionAndNeedsTheToken)
{
    const Login login = LogIn("", "the-token");
    // The cookie alone is not enough, because a browser may attach it to requests that the user
    // did not start. The session survives this attempt, as the logout that follows is still
    // accepted.
    auto forged =
        client->Post("/console/api/logout", {{"Cookie", login.cookie}}, "{}", "application/json");
    ASSERT_TRUE(forged);
    EXPECT_EQ(forged->status, 403);
    auto out = client->Post("/console/api/logout",
                            {{"Cookie", login.cookie}, {"X-CSRF-Token", login.csrf}}, "{}",
                            "application/json");
    ASSERT_TRUE(out);
    EXPECT_EQ(out->status, 200);
    // Sends the old cookie again. The 401 shows that the server has dropped the session and does
    // not rely on the browser to forget the cookie.
    auto after = client->Get("/console/api/portals", {{"Cookie", login.cookie}});
    ASSERT_TRUE(after);
    EXPECT_EQ(after->status, 401);
}

TEST_F(ConsoleRoutesTest, EventQueriesAreCheckedBeforeTheStore)
{
    const Login login = LogIn("", "the-token");
    const httplib::Headers headers = {{"Cookie", login.cookie}};
    // Each query has one bad value. The time in the "to" row is well formed but lacks the Z, so a
    // time without a zone is refused and not guessed. For limit, the values 0 and 1001 are both
    // out of range.
    for (const char* bad :
         {"/console/api/events?kind=everything", "/console/api/events?from=yesterday",
          "/console/api/events?to=2026-12-25T10:00:00", "/console/api/events?limit=0",
          "/console/api/events?limit=1001", "/console/api/events?limit=ten",
          "/console/api/events?after=-1", "/console/api/counts?period=2026-12-32",
          "/console/api/counts?period=2026-12&tz_offset=x",
          "/console/api/counts?period=2026-12&tz_offset=9999"}) {
        auto reply = client->Get(bad, headers);
        ASSERT_TRUE(reply) << bad;
        EXPECT_EQ(reply->status, 400) << bad;
    }
    // None of the bad queries was searched for, so the single record checked below belongs to the
    // good one.
    EXPECT_TRUE(backend->queries.empty());
    auto good = client->Get(
        "/console/api/events?portal=p1&kind=eas&from=2026-12-25T00:00:00Z&limit=5&after=42",
        headers);
    ASSERT_TRUE(good);
    EXPECT_EQ(good->status, 200);
    ASSERT_EQ(backend->queries.size(), 1U);
    EXPECT_EQ(backend->queries[0].portal, "p1");
    EXPECT_EQ(backend->queries[0].kind, "eas");
    EXPECT_EQ(backend->queries[0].limit, 5U);
    EXPECT_EQ(backend->queries[0].after, 42);
    // The cursor comes from the backend: 42 + 10 = 52.
    EXPECT_EQ(nlohmann::json::parse(good->body)["next"], 52);
}

TEST_F(ConsoleRoutesTest, CountsComeAsJsonOrCsvForTheDaysPortals)
{
    const Login login = LogIn("", "the-token");
    // With an offset of -60 minutes local time is an hour behind UTC, so the local day of 25
    // December begins at 01:00 UTC. That is the start expected in the reply and in the query to
    // the backend.
    auto json = client->Get("/console/api/counts?period=2026-12-25&tz_offset=-60",
                            {{"Cookie", login.cookie}});
    ASSERT_TRUE(json);
    EXPECT_EQ(json->status, 200);
    EXPECT_EQ(nlohmann::json::parse(json->body)["from"], "2026-12-25T01:00:00Z");
    EXPECT_EQ(nlohmann::json::parse(json->body)["site"][11]["in"], 1);  // 12:00 UTC is 11:00 here
    // The first page said there was more and gave 10 as its cursor, so a second search from 10
    // must follow. Stopping after one page would undercount. This is checked before the CSV
    // request, which makes searches of its own.
    ASSERT_EQ(backend->queries.size(), 2U);
    EXPECT_EQ(backend->queries[0].portal, "p1");
    EXPECT_EQ(backend->queries[0].from, "2026-12-25T01:00:00Z");
    EXPECT_EQ(backend->queries[1].after, 10);
    auto csv =
        client->Get("/console/api/counts?period=2026-12&format=csv", {{"Cookie", login.cookie}});
    ASSERT_TRUE(csv);
    EXPECT_EQ(csv->get_header_value("Content-Type"), "text/csv; charset=utf-8");
    EXPECT_EQ(csv->body.rfind("period,portal,in,out,eas", 0), 0U);
}

TEST_F(ConsoleRoutesTest, StreamSendsLiveEventsWithTheirIds)
{
    const Login login = LogIn("", "the-token");
    // The event has to be queued before the request, since the Get below occupies this thread
    // until the stream ends.
    backend->live->push_back({{"id", "site/p1/ab/7"}, {"type", "io.talvex.portal.tag.v1"}});
    std::string received;
    httplib::Headers headers = {{"Cookie", login.cookie}};
    // The feed never closes, so the receiver ends the request by returning false once the event
    // has come. Data may arrive in pieces, so it is gathered and the search covers all of it. The
    // result is not checked, because a request cancelled this way is reported as an error.
    client->Get("/console/api/stream", headers, [&](const char* data, std::size_t size) {
        received.append(data, size);
        return received.find("\n\ndata") == std::string::npos &&
               received.find("id: site/p1/ab/7\ndata: ") == std::string::npos;
    });
    EXPECT_NE(received.find("id: site/p1/ab/7\ndata: {"), std::string::npos) << received;
}

TEST_F(ConsoleRoutesTest, PagesComeWithAPolicyThatForbidsInlineScript)
{
    // No login is made: pages, script and style are served without a session, as the login page
    // has to be. The data behind them is guarded on its own routes.
    for (const char* path : {"/console/", "/console/fleet.html", "/console/login.html",
                             "/console/events.html", "/console/portal.html", "/console/counts.html",
                             "/console/console.js", "/console/console.css"}) {
        auto reply = client->Get(path);
        ASSERT_TRUE(reply) << path;
        EXPECT_EQ(reply->status, 200) << path;
        EXPECT_NE(reply->get_header_value("Content-Security-Policy").find("script-src 'self'"),
                  std::string::npos);
        EXPECT_EQ(reply->get_header_value("X-Content-Type-Options"), "nosniff");
    }
    EXPECT_EQ(client->Get("/console/fleet.html")->get_header_value("Content-Type"),
              "text/html; charset=utf-8");
    EXPECT_EQ(client->Get("/console/nothing.html")->status, 404);
    // A path that climbs out of the console's folder is answered like an unknown page.
    EXPECT_EQ(client->Get("/console/../CMakeLists.txt")->status, 404);
    auto chart = client->Get("/console/chart.js");
    ASSERT_TRUE(chart);
    EXPECT_EQ(chart->status, 404);
    // The reply says that the chart library is missing without giving away the configured path.
    EXPECT_EQ(chart->body.find("chart-library-that-is-not-there"), std::string::npos);
}

}  // namespace
}  // namespace talvex::gateway::console
