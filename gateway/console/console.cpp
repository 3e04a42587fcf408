/*
 * Serves the browser console over cpp-httplib: its pages, a JSON API and a live event stream, all
 * under /console. Register binds the routes to methods; those that deal with gateway data first
 * call Authorize, which finds the session behind the cookie, then ask the ConsoleBackend. Login
 * opens the session and hands out the anti-forgery token that Logout and RunCommand require.
 * Handlers may run on several threads at once and share the sessions, the login limiter, the count
 * tallies and the stream counter. A stream lives on after its handler has returned, until Stop,
 * the end of its session or a failed write.
 */
#include "console/console.h"

#include <fstream>
#include <sstream>

#include "console/assets.h"
#include "console/counts.h"

namespace talvex::gateway::console {
namespace {

constexpr const char* kCookieName = "talvex_console";
constexpr const char* kCsrfHeader = "X-CSRF-Token";
constexpr std::size_t kMaxLoginBody = 4096;
constexpr std::size_t kMaxCommandBody = 65536;
constexpr std::size_t kMaxEventsPerPage = 1000;
// The largest number with nine digits, which is the most ParseCount will read.
constexpr std::size_t kMaxPosition = 999'999'999;
constexpr std::size_t kFailedLoginsPerMinute = 10;
// Periods times portals whose counts stay known between requests.
constexpr std::size_t kCountTallies = 1024;
// Also roughly the longest an idle stream takes to notice Stop or the end of its session, as both
// are checked between two waits.
constexpr auto kStreamWait = std::chrono::milliseconds(500);
// A closed page is noticed only when a write fails, and until then it holds
// one of the server's threads: so an idle stream writes every two seconds,
// and the console keeps a few streams at most.
constexpr int kWaitsPerKeepAlive = 4;
constexpr std::size_t kMaxStreams = 6;

// Writes compact JSON without line breaks, which Stream relies on for its one-line frames. Bytes
// that are not valid UTF-8 are replaced, where the library's default would throw in the middle of
// an answer.
std::string Dump(const nlohmann::json& value)
{
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The policy allows scripts and styles from the console's own origin only, so inline ones in a
// page will not run. Framing is forbidden twice, by frame-ancestors and by X-Frame-Options for
// browsers that know only the older header.
void Protect(httplib::Response& response)
{
    response.set_header(
        "Content-Security-Policy",
        "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data:; "
        "connect-src 'self'; frame-ancestors 'none'; base-uri 'none'; form-action 'self'");
    response.set_header("X-Content-Type-Options", "nosniff");
    response.set_header("Referrer-Policy", "no-referrer");
    response.set_header("X-Frame-Options", "DENY");
}

// no-store keeps answers out of caches, as they may carry event data or a session's anti-forgery
// token.
void SendJson(httplib::Response& response, int status, const nlohmann::json& body)
{
    Protect(response);
    response.status = status;
    response.set_header("Cache-Control", "no-store");
    response.set_content(Dump(body), "application/json");
}

void Refuse(httplib::Response& response, int status, const std::string& reason)
{
    SendJson(response, status, {{"error", reason}});
}

// Walks the "a=1; b=2" pairs and returns the first value whose name matches exactly, or an empty
// string if there is none.
std::string CookieValue(const httplib::Request& request, const std::string& name)
{
    const std::string header = request.get_header_value("Cookie");
    std::size_t at = 0;
    while (at < header.size()) {
        std::size_t end = header.find(';', at);
        if (end == std::string::npos) {
            end = header.size();
        }
        std::string_view pair(header.data() + at, end - at);
        while (!pair.empty() && pair.front() == ' ') {
            pair.remove_prefix(1);
        }
        // The length test comes first so that the '=' can be looked up in range. Testing for '='
        // right behind the name keeps "talvex_console2=x" from matching "talvex_console".
        if (pair.size() > name.size() && pair.substr(0, name.size()) == name &&
            pair[name.size()] == '=') {
            return std::string(pair.substr(name.size() + 1));
        }
        at = end + 1;
    }
    return {};
}

// Compares only the start, so "application/json; charset=utf-8" passes too. A missing header reads
// as empty and fails.
bool IsJson(const httplib::Request& request)
{
    const std::string type = request.get_header_value("Content-Type");
    return type.rfind("application/json", 0) == 0;
}

// Parses with exceptions switched off, so malformed text comes back as a discarded value. Arrays
// and bare values are refused too, since callers look up keys.
std::optional<nlohmann::json> ParseBody(const httplib::Request& request)
{
    nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
    if (body.is_discarded() || !body.is_object()) {
        return std::nullopt;
    }
    return body;
}

// Accepts 1 to `max`. Zero, signs, blanks and empty text give nothing.
std::optional<std::size_t> ParseCount(const std::string& text, std::size_t max)
{
    if (text.empty() || text.size() > 9 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    // Cannot overflow: nine digits fit into an unsigned long.
    const std::size_t value = std::stoul(text);
    if (value == 0 || value > max) {
        return std::nullopt;
    }
    return value;
}

// Has to agree with the list in ListEvents' error message.
bool IsKind(const std::string& kind)
{
    return kind == "tag" || kind == "channel" || kind == "eas" || kind == "link" || kind == "alarm";
}

}  // namespace

// credentials_ and sessions_ are built from settings_ and not from the parameter, which has been
// moved from. Members are initialised in the order the class declares them, so settings_ must be
// declared ahead of both. The limiter and the sessions use the steady clock, which a change of the
// system time does not move.
Console::Console(ConsoleSettings settings, std::shared_ptr<ConsoleBackend> backend)
    : settings_(std::move(settings)),
      backend_(std::move(backend)),
      credentials_(settings_.tokenCheck, settings_.users),
      tallies_(kCountTallies),
      limiter_(kFailedLoginsPerMinute,
               std::chrono::minutes(1),
               [] { return std::chrono::steady_clock::now(); }),
      sessions_(settings_.sessionIdle, settings_.maxSessions, [] {
          return std::chrono::steady_clock::now();
      })
{
}

// The registered handlers and open streams each own a reference to the console, so this runs only
// once they are gone. Ending streams at shutdown takes an explicit call to Stop.
Console::~Console()
{
    Stop();
}

// Only sets the flag and does not wait; each open stream sees it on its next pass.
void Console::Stop()
{
    stopping_ = true;
}

// The console must already be owned by a shared_ptr, or shared_from_this throws. Each handler that
// needs the console copies `self`, which keeps it alive for as long as the server holds its
// routes.
void Console::Register(httplib::Server& server)
{
    using Request = httplib::Request;
    using Response = httplib::Response;
    const std::shared_ptr<Console> self = shared_from_this();
    server.Post("/console/api/login", [self](const Request& q, Response& r) { self->Login(q, r); });
    server.Post("/console/api/logout",
                [self](const Request& q, Response& r) { self->Logout(q, r); });
    server.Get("/console/api/session",
               [self](const Request& q, Response& r) { self->ShowSession(q, r); });
    server.Get("/console/api/portals", [self](const Request& q, Response& r) {
        if (self->Authorize(q, r, false)) {
            SendJson(r, 200, self->backend_->Portals());
        }
    });
    server.Get("/console/api/catalogue", [self](const Request& q, Response& r) {
        if (self->Authorize(q, r, false)) {
            SendJson(r, 200, self->backend_->Catalogue());
        }
    });
    server.Get("/console/api/events",
               [self](const Request& q, Response& r) { self->ListEvents(q, r); });
    server.Get("/console/api/stream",
               [self](const Request& q, Response& r) { self->Stream(q, r); });
    server.Get("/console/api/counts",
               [self](const Request& q, Response& r) { self->Counts(q, r); });
    server.Post(R"(/console/api/portals/([^/]+)/commands/([A-Za-z0-9_-]+))",
                [self](const Request& q, Response& r) { self->RunCommand(q, r); });
    // Registered ahead of the general page route, which would match "chart.js" as well; httplib
    // takes the first route that fits.
    server.Get("/console/chart.js", [self](const Request&, Response& r) { self->ServeChartJs(r); });
    // The trailing slash matters to the pages: relative links then resolve below /console/.
    server.Get("/console", [](const Request&, Response& r) { r.set_redirect("/console/"); });
    // The pattern admits no further slash, so it covers single names only, and the empty name for
    // the start page.
    server.Get(R"(/console/([A-Za-z0-9_.-]*))",
               [self](const Request& q, Response& r) { self->ServeAsset(q, r); });
}

// Returns the session, or nothing after having written the refusal itself; callers then just
// return. `changesState` adds the cross-site checks and is set for logging out and for commands.
std::optional<Session> Console::Authorize(const httplib::Request& request,
                                          httplib::Response& response,
                                          bool changesState)
{
    const std::string id = CookieValue(request, kCookieName);
    std::optional<Session> session = id.empty() ? std::nullopt : sessions_.Find(id);
    if (!session) {
        Refuse(response, 401, "log in first: no session");
        return std::nullopt;
    }
    if (changesState) {
        // Browsers send Origin with every cross-site POST; the token is the
        // defence, the origin check a second one.
        const std::string origin = request.get_header_value("Origin");
        const std::string host = request.get_header_value("Host");
        const std::string expected = (settings_.secureCookie ? "https://" : "http://") + host;
        if (!origin.empty() && origin != expected) {
            Refuse(response, 403, "refused: the request comes from another site");
            return std::nullopt;
        }
        // The token comes in a header, which a plain HTML form cannot set. The comparison is meant
        // to take the same time wherever the first difference lies.
        if (!ConstantTimeEqual(request.get_header_value(kCsrfHeader), session->csrfToken)) {
            Refuse(response, 403, "refused: the anti-forgery token is missing or wrong");
            return std::nullopt;
        }
    }
    return session;
}

void Console::Login(const httplib::Request& request, httplib::Response& response)
{
    // A JSON body cannot come from a plain cross-site form, and SameSite
    // keeps the cookie from riding on one.
    if (!IsJson(request) || request.body.size() > kMaxLoginBody) {
        Refuse(response, 415, "log in with a JSON body of at most 4096 bytes");
        return;
    }
    const auto body = ParseBody(request);
    if (!body || !(*body)["secret"].is_string() ||
        (body->contains("user") && !(*body)["user"].is_string())) {
        Refuse(response, 400,
               "log in with {\"user\": name or empty for the token, \"secret\": text}");
        return;
    }
    // Asked before the credentials are checked, so once an address is blocked even a correct
    // secret gets 429 until the limiter lets it through again.
    if (!limiter_.Allows(request.remote_addr)) {
        Refuse(response, 429, "too many failed logins from this address; wait a minute");
        return;
    }
    const auto identity =
        credentials_.Check(body->value("user", ""), (*body)["secret"].get<std::string>());
    if (!identity) {
        // Only failures count; a refusal for a malformed body returns earlier and does not use up
        // an attempt.
        limiter_.Failed(request.remote_addr);
        Refuse(response, 401, "wrong user name, password or token");
        return;
    }
    const Session session = sessions_.Open(identity->user, identity->role);
    // Path=/console keeps the cookie away from the server's other routes, and HttpOnly hides it
    // from scripts.
    std::string cookie =
        std::string(kCookieName) + "=" + session.id + "; Path=/console; HttpOnly; SameSite=Strict";
    if (settings_.secureCookie) {
        cookie += "; Secure";
    }
    response.set_header("Set-Cookie", cookie);
    // The token travels in the body because the page's script has to copy it into the X-CSRF-Token
    // header.
    SendJson(response, 200,
             {{"user", session.user},
              {"role", RoleName(session.role)},
              {"csrf_token", session.csrfToken}});
}

void Console::Logout(const httplib::Request& request, httplib::Response& response)
{
    if (const auto session = Authorize(request, response, true)) {
        sessions_.Close(session->id);
        // A browser drops a cookie when one with the same name and path arrives with Max-Age=0, so
        // the path must stay the same as in Login.
        std::string cookie =
            std::string(kCookieName) + "=; Path=/console; Max-Age=0; HttpOnly; SameSite=Strict";
        if (settings_.secureCookie) {
            cookie += "; Secure";
        }
        response.set_header("Set-Cookie", cookie);
        SendJson(response, 200, {{"logged_out", true}});
    }
}

// Gives a reloaded page its user, role and anti-forgery token back without a new login.
void Console::ShowSession(const httplib::Request& request, httplib::Response& response)
{
    if (const auto session = Authorize(request, response, false)) {
        SendJson(response, 200,
                 {{"user", session->user},
                  {"role", RoleName(session->role)},
                  {"csrf_token", session->csrfToken}});
    }
}

// An empty portal, kind, from or to counts as not given, so a form can send its blank fields. An
// empty limit or after is refused, because ParseCount does not take empty text.
void Console::ListEvents(const httplib::Request& request, httplib::Response& response)
{
    if (!Authorize(request, response, false)) {
        return;
    }
    EventSearch query;
    if (request.has_param("portal") && !request.get_param_value("portal").empty()) {
        query.portal = request.get_param_value("portal");
    }
    if (request.has_param("kind") && !request.get_param_value("kind").empty()) {
        query.kind = request.get_param_value("kind");
        if (!IsKind(*query.kind)) {
            Refuse(response, 400,
                   "kind must be tag, channel, eas, link or alarm, got \"" + *query.kind + "\"");
            return;
        }
    }
    for (const char* bound : {"from", "to"}) {
        if (request.has_param(bound) && !request.get_param_value(bound).empty()) {
            const std::string text = request.get_param_value(bound);
            // The parsed time is used only as a check; the backend receives the text as it was
            // sent.
            if (!ParseUtcTime(text)) {
                Refuse(response, 400,
                       std::string(bound) +
                           " must be a UTC time like 2026-12-25T10:15:02Z, got \"" + text + "\"");
                return;
            }
            (std::string_view(bound) == "from" ? query.from : query.to) = text;
        }
    }
    if (request.has_param("limit")) {
        const auto limit = ParseCount(request.get_param_value("limit"), kMaxEventsPerPage);
        if (!limit) {
            Refuse(response, 400, "limit must be a number from 1 to 1000");
            return;
        }
        query.limit = *limit;
    }
    // Left out for the first page, which starts at position 0; later pages pass the `next` of the
    // answer before.
    if (request.has_param("after")) {
        const auto after = ParseCount(request.get_param_value("after"), kMaxPosition);
        if (!after) {
            Refuse(response, 400, "after must be a store position from 1 on");
            return;
        }
        query.after = static_cast<std::int64_t>(*after);
    }
    const EventPage page = backend_->Events(query);
    SendJson(response, 200, {{"events", page.events}, {"next", page.next}, {"more", page.more}});
}

void Console::Stream(const httplib::Request& request, httplib::Response& response)
{
    const auto session = Authorize(request, response, false);
    if (!session) {
        return;
    }
    // Takes the place first and then looks at the count before it: values 0 to 5 are admitted, 6
    // is handed back. Testing first and adding later would let two simultaneous requests share the
    // last place. For admitted streams the callback at the end of the provider gives the place
    // back.
    if (streams_.fetch_add(1) >= kMaxStreams) {
        streams_.fetch_sub(1);
        Refuse(response, 503, "too many live console pages open; close one and try again");
        return;
    }
    // Followed before the first write, so events stored while the greeting goes out belong to the
    // feed already.
    std::shared_ptr<LiveFeed> feed = backend_->Follow();
    Protect(response);
    response.set_header("Cache-Control", "no-store");
    // Asks a proxy such as nginx not to buffer, which would hold events back.
    response.set_header("X-Accel-Buffering", "no");
    // On the heap because the provider runs after this method has returned, and its lambda is not
    // mutable and so cannot change plain copies.
    auto first = std::make_shared<bool>(true);
    auto idleWaits = std::make_shared<int>(0);
    const std::string sessionId = session->id;
    // httplib calls the provider again and again while it returns true. Each call does one step:
    // the greeting, one event, a keep-alive or a silent wait.
    response.set_chunked_content_provider(
        "text/event-stream",
        [self = shared_from_this(), feed, first, idleWaits, sessionId](std::size_t,
                                                                       httplib::DataSink& sink) {
            if (*first) {
                *first = false;
                // Tells the browser to reconnect 2000 ms after a break. The line starting with a
                // colon is a comment to EventSource, but it gets bytes out at once.
                const std::string hello = "retry: 2000\n: live events follow\n\n";
                return sink.write(hello.data(), hello.size());
            }
            // Authorize ran only when the stream was opened; looking the session up on each pass
            // ends the stream after a logout or expiry.
            if (self->stopping_ || feed->Closed() || !sink.is_writable() ||
                !self->sessions_.Find(sessionId)) {
                sink.done();
                return false;
            }
            if (const auto event = feed->Next(kStreamWait)) {
                *idleWaits = 0;
                std::string frame = "data: " + Dump(*event) + "\n\n";
                // The id line goes into the same frame, ahead of the data; the blank line after
                // the data ends the event.
                if (event->contains("id") && (*event)["id"].is_string()) {
                    frame = "id: " + (*event)["id"].get<std::string>() + "\n" + frame;
                }
                return sink.write(frame.data(), frame.size());
            }
            // Counts only waits in a row, since an event sets the count back to 0. Four empty
            // waits of 500 ms lead to one keep-alive.
            if (++*idleWaits >= kWaitsPerKeepAlive) {
                *idleWaits = 0;
                const std::string keepAlive = ": keep-alive\n\n";
                return sink.write(keepAlive.data(), keepAlive.size());
            }
            return true;
        },
        [self = shared_from_this()](bool) { self->streams_.fetch_sub(1); });
}

void Console::Counts(const httplib::Request& request, httplib::Response& response)
{
    if (!Authorize(request, response, false)) {
        return;
    }
    int offset = 0;
    const std::string offsetText = request.get_param_value("tz_offset");
    if (!offsetText.empty()) {
        // The sign is not counted among the at most four digits: "-300" and "60" pass, while "-"
        // and "+60" are refused. After this test std::stoi can neither throw nor overflow.
        const std::size_t digits = offsetText[0] == '-' ? 1 : 0;
        if (offsetText.size() > digits + 4 || offsetText.size() == digits ||
            offsetText.find_first_not_of("0123456789", digits) != std::string::npos) {
            Refuse(response, 400,
                   "tz_offset must be minutes east of UTC, got \"" + offsetText + "\"");
            return;
        }
        offset = std::stoi(offsetText);
    }
    const std::string periodText = request.get_param_value("period");
    const auto period = CountPeriod::Parse(periodText, offset);
    if (!period) {
        Refuse(response, 400,
               "period must be a day YYYY-MM-DD or a month YYYY-MM, got \"" + periodText + "\"");
        return;
    }
    // Without a portal parameter the counts cover all portals the backend lists; entries without a
    // text id are passed over.
    std::vector<std::string> portals;
    if (!request.get_param_value("portal").empty()) {
        portals.push_back(request.get_param_value("portal"));
    } else {
        for (const auto& portal : backend_->Portals()) {
            if (portal.is_object() && portal.contains("id") && portal["id"].is_string()) {
                portals.push_back(portal["id"].get<std::string>());
            }
        }
    }
    PeopleCounts counts(*period);
    for (const std::string& portal : portals) {
        // The key holds the period and the offset, such as "2026-12-25 60", because the same day
        // covers different hours under another offset.
        tallies_.AddTo(counts, periodText + " " + std::to_string(offset), *period, portal,
                       *backend_);
    }
    if (request.get_param_value("format") == "csv") {
        Protect(response);
        response.set_header("Cache-Control", "no-store");
        // periodText gets into the header only after CountPeriod::Parse has accepted it.
        response.set_header("Content-Disposition",
                            "attachment; filename=\"counts-" + periodText + ".csv\"");
        response.set_content(counts.ToCsv(), "text/csv; charset=utf-8");
        return;
    }
    SendJson(response, 200, counts.ToJson());
}

void Console::RunCommand(const httplib::Request& request, httplib::Response& response)
{
    const auto session = Authorize(request, response, true);
    if (!session) {
        return;
    }
    const std::string name = request.matches[2];
    // Handed on to the backend as well, which by its contract then lets through only commands that
    // change nothing.
    const bool mayChange = session->role == Role::Operator;
    // Stands before the body checks, so a user without the right gets 403 whatever the body holds.
    if (!mayChange && ChangesPortal(name)) {
        Refuse(response, 403,
               "refused: user " + session->user + " may read the portal but not change it (" +
                   name + ")");
        return;
    }
    if (!IsJson(request) || request.body.size() > kMaxCommandBody) {
        Refuse(response, 415,
               "send the command's arguments as a JSON object of at most 65536 bytes");
        return;
    }
    const auto body = ParseBody(request);
    if (!body) {
        Refuse(response, 400, "the body is not a JSON object");
        return;
    }
    // matches[1] is the portal and matches[2] the command, in the order of the groups in the
    // route's pattern.
    const CommandOutcome outcome = backend_->Command(request.matches[1], name, *body, mayChange);
    SendJson(response, outcome.httpStatus, outcome.body);
}

// Leans towards refusing: a catalogue entry without "changes_portal" counts as changing the
// portal.
bool Console::ChangesPortal(const std::string& name)
{
    for (const auto& command : backend_->Catalogue()) {
        if (command.is_object() && command.value("name", "") == name) {
            return command.value("changes_portal", true);
        }
    }
    return true;  // unknown: the viewer learns nothing more than a refusal
}

// Asks for no session, because the login page has to load before there is one. The data on the
// pages comes through the API routes, which do call Authorize.
void Console::ServeAsset(const httplib::Request& request, httplib::Response& response)
{
    std::string name = request.matches[1];
    if (name.empty()) {
        name = "fleet.html";
    }
    const Asset* asset = FindAsset(name);
    if (asset == nullptr) {
        Refuse(response, 404, "no console page " + name);
        return;
    }
    Protect(response);
    // no-cache lets the browser keep a copy but makes it ask again before using it, so pages
    // follow an update of the program.
    response.set_header("Cache-Control", "no-cache");
    response.set_content(std::string(asset->body), std::string(asset->contentType));
}

void Console::ServeChartJs(httplib::Response& response)
{
    // Opened on each request, so a library installed later is found without a restart. Binary mode
    // passes the bytes on unchanged.
    std::ifstream file(settings_.chartJsPath, std::ios::binary);
    if (!file) {
        Refuse(response, 404,
               "the charting library is not installed where the console setting chart_js points");
        return;
    }
    std::ostringstream text;
    text << file.rdbuf();
    Protect(response);
    // The browser may reuse its copy for an hour, so a replaced file can take that long to show.
    response.set_header("Cache-Control", "max-age=3600");
    response.set_content(text.str(), "text/javascript; charset=utf-8");
}

}  // namespace talvex::gateway::console
