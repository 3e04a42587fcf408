// The web console: its pages and the routes their scripts call, registered
// on the gateway's HTTP server. Every route under /console/api needs a
// session, except the login; every POST also needs the session's
// anti-forgery token, and commands need the operator role.
#pragma once

#include <atomic>
#include <memory>

#include <httplib.h>

#include "console/backend.h"
#include "console/count_tallies.h"
#include "console/credentials.h"
#include "console/login_limiter.h"
#include "console/sessions.h"
#include "console/settings.h"

namespace talvex::gateway::console {

// Owned by a shared_ptr: every route holds the console, so it lives as long
// as the server's routes do, whatever the order of destruction.
class Console : public std::enable_shared_from_this<Console> {
public:
    Console(ConsoleSettings settings, std::shared_ptr<ConsoleBackend> backend);
    ~Console();
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    void Register(httplib::Server& server);
    // Ends the live streams, so that the server's threads can stop.
    void Stop();

private:
    // The session of a request, or nothing with the refusal already written.
    std::optional<Session> Authorize(const httplib::Request& request,
                                     httplib::Response& response,
                                     bool changesState);
    void Login(const httplib::Request& request, httplib::Response& response);
    void Logout(const httplib::Request& request, httplib::Response& response);
    void ShowSession(const httplib::Request& request, httplib::Response& response);
    void ListEvents(const httplib::Request& request, httplib::Response& response);
    void Stream(const httplib::Request& request, httplib::Response& response);
    void Counts(const httplib::Request& request, httplib::Response& response);
    void RunCommand(const httplib::Request& request, httplib::Response& response);
    bool ChangesPortal(const std::string& name);
    void ServeAsset(const httplib::Request& request, httplib::Response& response);
    void ServeChartJs(httplib::Response& response);

    ConsoleSettings settings_;
    std::shared_ptr<ConsoleBackend> backend_;
    Credentials credentials_;
    CountTallies tallies_;
    LoginLimiter limiter_;
    SessionStore sessions_;
    std::atomic<bool> stopping_{false};
    std::atomic<std::size_t> streams_{0};
};

}  // namespace talvex::gateway::console
