/*
 * Answers the gateway's HTTP requests from a set of sources and hands commands to a dispatch. The
 * constructor settles the token policy, registers the routes and binds the port, so a bad setup
 * fails before Start launches the accept thread. A request first meets the pre-routing check and
 * then its handler. The replay and the live stream share one query reader. A stream also waits on
 * the bell and holds a place in streams_ until its response is discarded.
 */
#include "http/http_server.h"

#include <httplib.h>

#include <charconv>
#include <set>
#include <stdexcept>

#include "http/command_status.h"

namespace talvex::gateway {

namespace {

// A live stream keeps its thread for as long as it lasts. With the default of 8 streams, 8 of
// these 16 threads remain for everything else; raising maxStreams to this number would let streams
// starve ordinary requests.
constexpr std::size_t kServerThreads = 16;
constexpr std::size_t kLargestPage = 1000;
// The limit for each read of a stream. A client far behind catches up over several rounds without
// a pause, because the provider waits only after an empty read.
constexpr std::size_t kStreamBatch = 100;

// dump() throws for a string that is not valid UTF-8; the request then ends in the exception
// handler, which replaces the status with 500.
void Answer(httplib::Response& response, int status, const nlohmann::json& body)
{
    response.status = status;
    response.set_content(body.dump(), "application/json");
}

void Refuse(httplib::Response& response, int status, const std::string& reason)
{
    Answer(response, status, {{"error", reason}});
}

// Accepts digits that fill the whole text and fit 64 bits. "12a" fails because parsing stops at
// the 'a', "-5" fails the sign test, and "+5", an empty text or an overflow fail in from_chars
// itself.
std::optional<std::int64_t> Count(const std::string& text)
{
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 0 || text.empty()) {
        return std::nullopt;
    }
    return value;
}

const char* ReasonFor(int status)
{
    switch (status) {
        case 400:
            return "the request could not be read (a POST needs a Content-Length, 0 for no body)";
        case 404:
            return "no such resource";
        case 405:
            return "method not allowed here";
        case 413:
            return "the body is larger than this server takes";
        case 414:
            return "the request line is too long";
        default:
            return "the request failed";
    }
}

}  // namespace

HttpServer::HttpServer(const HttpSettings& settings,
                       ApiSources& sources,
                       CommandDispatch& commands,
                       EventBell& bell)
    : settings_(settings),
      sources_(sources),
      commands_(commands),
      bell_(bell),
      server_(std::make_unique<httplib::Server>())
{
    if (settings_.tokenFile) {
        token_ = ApiToken::FromFile(*settings_.tokenFile);
    }
    // Beyond loopback even reads need the token. On loopback the read routes stay open although a
    // token is configured, and it is then asked for in ServeCommand.
    tokenForReads_ = !IsLoopback(settings_.listen.host);
    if (tokenForReads_ && !token_) {
        throw std::runtime_error("the HTTP API listens on " + settings_.listen.host +
                                 ", beyond loopback: it needs a token file");
    }
    // httplib calls this when it starts to listen and takes ownership of the pool, hence the bare
    // new.
    server_->new_task_queue = [] { return new httplib::ThreadPool(kServerThreads); };
    server_->set_payload_max_length(settings_.maxBodyBytes);
    // A live stream's small writes must not wait for the client's delayed ACK.
    server_->set_tcp_nodelay(true);
    Route();
    // Port 0 lets the system pick a port and returns its number. Both kinds of bind report failure
    // as -1 here, so the one test below covers them.
    port_ = settings_.listen.port == 0
                ? server_->bind_to_any_port(settings_.listen.host)
                : (server_->bind_to_port(settings_.listen.host, settings_.listen.port)
                       ? settings_.listen.port
                       : -1);
    if (port_ <= 0) {
        throw std::runtime_error("the HTTP API cannot listen on " + settings_.listen.host +
                                 " port " + std::to_string(settings_.listen.port));
    }
}

// The join comes before any member is destroyed: the accept loop ends its pool before it returns,
// so no handler can still use this object afterwards.
HttpServer::~HttpServer()
{
    // Streams wake and end first, so their threads are free for the stop.
    bell_.Close();
    // Without a call to Start there is no thread, and nothing to stop or join.
    if (thread_.joinable()) {
        // stop() does nothing before the accept loop runs; a loop that
        // already ended needs no stop.
        while (!server_->is_running() && !listenEnded_) {
            std::this_thread::yield();
        }
        server_->stop();
        thread_.join();
    }
}

void HttpServer::AddRoutes(const std::string& prefix,
                           const std::function<void(httplib::Server&)>& add)
{
    // Request threads read openPrefixes_ without a lock, so the list must not change once Start
    // has run.
    openPrefixes_.push_back(prefix);
    add(*server_);
}

void HttpServer::Start()
{
    thread_ = std::thread([this] {
        server_->listen_after_bind();
        // Set however the loop ended. The destructor relies on it: if the loop ends before anyone
        // sees is_running() true, waiting for that alone would never finish.
        listenEnded_ = true;
    });
}

bool HttpServer::CarriesToken(const httplib::Request& request) const
{
    // A missing Authorization header arrives at Admits as an empty string.
    return token_ && token_->Admits(request.get_header_value("Authorization"));
}

// The handlers run on pool threads, several at once. Of this object's own state they change only
// streams_, which is atomic; the token, the settings and the prefixes are just read.
void HttpServer::Route()
{
    // Unhandled lets routing go on, while Handled sends the response as it stands. The health
    // check is let through first, so a probe needs no token even beyond loopback.
    server_->set_pre_routing_handler(
        [this](const httplib::Request& request, httplib::Response& response) {
            if (request.path == "/healthz") {
                return httplib::Server::HandlerResponse::Unhandled;
            }
            for (const std::string& prefix : openPrefixes_) {
                // Searching from position 0 can match only at the start: "/console" matches
                // "/console/x" but not "/api/console".
                if (request.path.rfind(prefix, 0) == 0) {
                    return httplib::Server::HandlerResponse::Unhandled;
                }
            }
            if (tokenForReads_ && !CarriesToken(request)) {
                response.set_header("WWW-Authenticate", "Bearer");
                Refuse(response, 401, "this API needs the token: Authorization: Bearer <token>");
                return httplib::Server::HandlerResponse::Handled;
            }
            return httplib::Server::HandlerResponse::Unhandled;
        });
    // httplib calls this for every status from 400 up, also for those set by the handlers here.
    // Testing the body keeps their own reason; the general text is for bare errors such as the 404
    // of a path without a route.
    server_->set_error_handler([](const httplib::Request&, httplib::Response& response) {
        if (response.body.empty()) {
            Refuse(response, response.status, ReasonFor(response.status));
        }
    });
    // The client gets a fixed text, and what was thrown stays out of the answer.
    server_->set_exception_handler(
        [](const httplib::Request&, httplib::Response& response, const std::exception_ptr&) {
            Refuse(response, 500, "the gateway failed to answer this request");
        });

    server_->Get("/healthz", [this](const httplib::Request&, httplib::Response& response) {
        std::string why;
        if (sources_.Healthy(why)) {
            Answer(response, 200, {{"status", "ok"}});
        } else {
            Answer(response, 503, {{"status", "failing"}, {"detail", why}});
        }
    });
    server_->Get("/metrics", [this](const httplib::Request&, httplib::Response& response) {
        response.set_content(sources_.Metrics(), "text/plain; version=0.0.4; charset=utf-8");
    });
    server_->Get("/api/v1/portals", [this](const httplib::Request&, httplib::Response& response) {
        Answer(response, 200, {{"portals", sources_.Portals()}});
    });
    // The pattern must match the whole path and takes no slash, so the id is exactly one segment.
    server_->Get(R"(/api/v1/portals/([^/]+))",
                 [this](const httplib::Request& request, httplib::Response& response) {
                     const std::string id = request.matches[1];
                     if (const auto portal = sources_.Portal(id)) {
                         Answer(response, 200, *portal);
                     } else {
                         Refuse(response, 404, "unknown portal '" + id + "'");
                     }
                 });
    server_->Get("/api/v1/commands", [](const httplib::Request&, httplib::Response& response) {
        nlohmann::json list = nlohmann::json::array();
        for (const CatalogueEntry& entry : CommandCatalogue()) {
            list.push_back({{"name", entry.name}, {"changes_portal", entry.changesPortal}});
        }
        Answer(response, 200, {{"commands", list}});
    });
    server_->Get("/api/v1/events",
                 [this](const httplib::Request& request, httplib::Response& response) {
                     ServeEvents(request, response);
                 });
    server_->Get("/api/v1/events/stream",
                 [this](const httplib::Request& request, httplib::Response& response) {
                     ServeStream(request, response);
                 });
    server_->Post(R"(/api/v1/portals/([^/]+)/commands/([^/]+))",
                  [this](const httplib::Request& request, httplib::Response& response) {
                      ServeCommand(request, response);
                  });
}

namespace {

// The replay's and the stream's query: which portal, after which position.
// Refuses parameters it does not know, so a misspelt filter never widens the answer.
std::optional<EventQuery> ReadQuery(const httplib::Request& request,
                                    ApiSources& sources,
                                    const std::set<std::string>& allowed,
                                    httplib::Response& response)
{
    // Where this returns nothing, the refusal is already in `response` and the caller just
    // returns. Parameters that are absent leave EventQuery's defaults in place.
    EventQuery query;
    for (const auto& [name, value] : request.params) {
        if (!allowed.contains(name)) {
            Refuse(response, 400, "unknown query parameter '" + name + "'");
            return std::nullopt;
        }
    }
    if (request.has_param("portal")) {
        query.portal = request.get_param_value("portal");
        // A wrong id gets a 404, so it is not mistaken for a portal without events.
        if (!sources.Portal(*query.portal)) {
            Refuse(response, 404, "unknown portal '" + *query.portal + "'");
            return std::nullopt;
        }
    }
    if (request.has_param("after")) {
        const auto after = Count(request.get_param_value("after"));
        if (!after) {
            Refuse(response, 400, "'after' must be a whole number from 0");
            return std::nullopt;
        }
        query.after = *after;
    }
    if (request.has_param("limit")) {
        const auto limit = Count(request.get_param_value("limit"));
        // The empty result is tested first, as the comparisons dereference it. 1 and 1000 pass; 0
        // and 1001 are refused, not adjusted.
        if (!limit || *limit < 1 || *limit > static_cast<std::int64_t>(kLargestPage)) {
            Refuse(response, 400,
                   "'limit' must be a whole number from 1 to " + std::to_string(kLargestPage));
            return std::nullopt;
        }
        query.limit = static_cast<std::size_t>(*limit);
    }
    return query;
}

}  // namespace

void HttpServer::ServeEvents(const httplib::Request& request, httplib::Response& response)
{
    const auto query = ReadQuery(request, sources_, {"portal", "after", "limit"}, response);
    if (!query) {
        return;
    }
    const std::vector<ApiEvent> events = sources_.Events(*query);
    // Each event already holds JSON text, so the body is joined by hand instead of being parsed
    // and dumped again. An event that is not one complete JSON value would break the whole answer.
    std::string body = R"({"events":[)";
    for (std::size_t i = 0; i < events.size(); ++i) {
        body += (i == 0 ? "" : ",") + events[i].json;
    }
    // The cursor for the next page, which relies on events in ascending position. After 40, events
    // 41 and 43 give 43; an empty page gives 40 back, so the client can ask again without losing
    // its place.
    const std::int64_t next = events.empty() ? query->after : events.back().position;
    body += R"(],"next_after":)" + std::to_string(next) + "}";
    response.set_content(body, "application/json");
}

void HttpServer::ServeStream(const httplib::Request& request, httplib::Response& response)
{
    auto query = ReadQuery(request, sources_, {"portal", "after"}, response);
    if (!query) {
        return;
    }
    // A reconnecting client resumes after the last event it saw; a new one
    // starts at the present unless it asked for an earlier position.
    if (request.has_header("Last-Event-ID")) {
        // The header wins over 'after'. A browser's EventSource reconnects with its first URL,
        // whose old 'after' would replay events it has already seen.
        const auto last = Count(request.get_header_value("Last-Event-ID"));
        if (!last) {
            Refuse(response, 400, "'Last-Event-ID' must be a position this stream sent");
            return;
        }
        query->after = *last;
    } else if (!request.has_param("after")) {
        query->after = sources_.LatestPosition();
    }
    // fetch_add returns the count before this request: with a maximum of 8, the ninth stream sees
    // 8 and gives its place back. Adding before testing keeps two requests from both taking the
    // last place.
    if (streams_.fetch_add(1) >= settings_.maxStreams) {
        streams_.fetch_sub(1);
        Refuse(response, 503, "too many live streams; try again later");
        return;
    }
    query->limit = kStreamBatch;
    response.set_header("Cache-Control", "no-cache");
    // Asks a reverse proxy that knows this header to pass events on at once instead of collecting
    // them.
    response.set_header("X-Accel-Buffering", "no");
    // httplib calls the provider again and again until it reports done or returns false. The
    // lambda owns a mutable copy of the query, which carries the position from one call to the
    // next after this method has returned.
    response.set_chunked_content_provider(
        "text/event-stream",
        [this, query = *query](std::size_t, httplib::DataSink& sink) mutable {
            // Read before the events. If the bell rings between the read and the wait, the count
            // has moved past `rung` and the wait returns at once; in the other order that event
            // could sit until the next ring or keep-alive.
            const std::uint64_t rung = bell_.Rings();
            const std::vector<ApiEvent> events = sources_.Events(query);
            if (events.empty()) {
                // An unchanged count means the wait ended without a ring, through closing or
                // through the keep-alive time. A changed one only asks for another round, which
                // may find nothing again when the ring was for another portal.
                if (bell_.WaitAfter(rung, settings_.streamKeepAlive) == rung) {
                    if (bell_.Closed()) {
                        sink.done();
                        return true;
                    }
                    // A line that begins with a colon is a comment in an event stream, and clients
                    // skip it. The size leaves out the terminating NUL. A failed write returns
                    // false, which ends the stream.
                    static constexpr char kComment[] = ": keep-alive\n\n";
                    return sink.write(kComment, sizeof kComment - 1);
                }
                return true;
            }
            std::string chunk;
            for (const ApiEvent& event : events) {
                // The id is what a client sends back as Last-Event-ID. A newline ends a field and
                // a blank line ends the event, so the type and the JSON text must hold no raw
                // newline.
                chunk += "id: " + std::to_string(event.position) + "\nevent: " + event.type +
                         "\ndata: " + event.json + "\n\n";
                query.after = event.position;
            }
            return sink.write(chunk.data(), chunk.size());
        },
        [this](bool) { streams_.fetch_sub(1); });
}

void HttpServer::ServeCommand(const httplib::Request& request, httplib::Response& response)
{
    // Commands need a token on loopback too. This is 403 and not 401, because no credentials could
    // succeed while none are configured.
    if (!token_) {
        Refuse(response, 403, "commands need a token, and this gateway has none configured");
        return;
    }
    if (!CarriesToken(request)) {
        response.set_header("WWW-Authenticate", "Bearer");
        Refuse(response, 401, "commands need the token: Authorization: Bearer <token>");
        return;
    }
    // A request without a body counts as an empty object. For any other body only the JSON syntax
    // is checked here, so an array or a number also reaches the dispatch.
    CommandRequest command{request.matches[1], request.matches[2], nlohmann::json::object(), true};
    if (!request.body.empty()) {
        try {
            command.body = nlohmann::json::parse(request.body);
        } catch (const nlohmann::json::parse_error& error) {
            Refuse(response, 400, std::string("malformed JSON: ") + error.what());
            return;
        }
    }
    // Holds this pool thread while it waits. The status comes from the verdict and the body
    // together.
    const CommandAnswer answer = commands_.Run(command, settings_.commandWait);
    Answer(response, CommandStatus(answer.verdict, answer.body), answer.body);
}

}  // namespace talvex::gateway
