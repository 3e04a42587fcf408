// Logged-in console sessions: a random cookie value names each one, and each
// carries its own anti-forgery token that state-changing requests must echo.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "console/roles.h"

namespace talvex::gateway::console {

struct Session {
    std::string id;
    std::string csrfToken;
    std::string user;
    Role role = Role::Viewer;
};

class SessionStore {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // A session unused for idleLimit ends; at most maxSessions live at once,
    // the least recently used making room for a new one.
    SessionStore(std::chrono::seconds idleLimit, std::size_t maxSessions, Clock now);

    Session Open(const std::string& user, Role role);
    // The session named by id, its idle time restarted; nothing when it is
    // unknown or has expired.
    std::optional<Session> Find(const std::string& id);
    void Close(const std::string& id);

private:
    struct Entry {
        Session session;
        std::chrono::steady_clock::time_point lastUse;
    };
    void DropExpired(std::chrono::steady_clock::time_point now);

    std::chrono::seconds idleLimit_;
    std::size_t maxSessions_;
    Clock now_;
    std::mutex mutex_;
    std::map<std::string, Entry> entries_;
};

// 32 bytes from the system's random source, as 64 hex digits.
std::string RandomToken();

}  // namespace talvex::gateway::console
