// talvexd's HTTP API on cpp-httplib: portal states, the event replay and its
// live stream, commands, metrics and health. The server runs threads of its
// own; a command reaches a portal only through the dispatch and the portal's
// inbox, so no HTTP thread ever calls the library or waits inside a worker.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "commands/command_dispatch.h"
#include "http/api_sources.h"
#include "http/api_token.h"
#include "http/event_bell.h"
#include "http/listen_address.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace talvex::gateway {

struct HttpSettings {
    ListenAddress listen{"127.0.0.1", 0};
    // No token: reads are open on loopback and commands are refused.
    std::optional<std::string> tokenFile;
    std::size_t maxBodyBytes = std::size_t{16} * 1024;
    // How long a command request waits for the portal's answer.
    std::chrono::milliseconds commandWait{10000};
    // Live streams at once; each holds one of the server's threads.
    std::size_t maxStreams = 8;
    // How often an idle stream sends a comment, so a vanished client is noticed.
    std::chrono::milliseconds streamKeepAlive{15000};
};

class HttpServer {
public:
    // Binds at once. Throws std::runtime_error for an address beyond
    // loopback without a token, an unreadable token file, or a bind that fails.
    HttpServer(const HttpSettings& settings,
               ApiSources& sources,
               CommandDispatch& commands,
               EventBell& bell);
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;
    ~HttpServer();

    // Lets another part of talvexd (the console) add its routes under
    // `prefix`, before Start. Requests under the prefix skip the token
    // check: those routes make their own.
    void AddRoutes(const std::string& prefix, const std::function<void(httplib::Server&)>& add);

    // Starts answering on the server's own threads.
    void Start();

    int Port() const { return port_; }

    // Whether the request carries the configured token; false when there is none.
    bool CarriesToken(const httplib::Request& request) const;

private:
    void Route();
    void ServeEvents(const httplib::Request& request, httplib::Response& response);
    void ServeStream(const httplib::Request& request, httplib::Response& response);
    void ServeCommand(const httplib::Request& request, httplib::Response& response);

    HttpSettings settings_;
    ApiSources& sources_;
    CommandDispatch& commands_;
    EventBell& bell_;
    std::optional<ApiToken> token_;
    bool tokenForReads_ = false;
    std::vector<std::string> openPrefixes_;
    std::unique_ptr<httplib::Server> server_;
    int port_ = 0;
    std::atomic<std::size_t> streams_{0};
    std::atomic<bool> listenEnded_{false};
    std::thread thread_;
};

}  // namespace talvex::gateway
