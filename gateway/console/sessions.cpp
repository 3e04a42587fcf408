/*
 * Holds the console's sessions in memory, keyed by random id, behind one mutex. Opening and
 * finding a session both clear out expired ones first, so expiry needs no timer. Callers get
 * copies of a session, and a change to a copy does not reach the store.
 */
#include "console/sessions.h"

#include <openssl/rand.h>

#include <array>
#include <stdexcept>

namespace talvex::gateway::console {

std::string RandomToken()
{
    std::array<unsigned char, 32> bytes{};
    // RAND_bytes returns 1 only on success; anything else must throw, or the zeroed buffer could
    // become a predictable token.
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
        throw std::runtime_error("session: the system's random source failed");
    }
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (unsigned char byte : bytes) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0F];
    }
    return text;
}

SessionStore::SessionStore(std::chrono::seconds idleLimit, std::size_t maxSessions, Clock now)
    : idleLimit_(idleLimit), maxSessions_(maxSessions), now_(std::move(now))
{
}

Session SessionStore::Open(const std::string& user, Role role)
{
    Session session{RandomToken(), RandomToken(), user, role};
    const auto now = now_();
    const std::lock_guard lock(mutex_);
    DropExpired(now);
    // Evicts until one place is free. The emptiness test ends the loop when maxSessions_ is zero,
    // where the size test alone would stay true.
    while (!entries_.empty() && entries_.size() >= maxSessions_) {
        auto oldest = entries_.begin();
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (it->second.lastUse < oldest->second.lastUse) {
                oldest = it;
            }
        }
        entries_.erase(oldest);
    }
    entries_[session.id] = Entry{session, now};
    return session;
}

std::optional<Session> SessionStore::Find(const std::string& id)
{
    const auto now = now_();
    const std::lock_guard lock(mutex_);
    // Expiry comes before the lookup, so a late request cannot revive a session by restarting its
    // idle time.
    DropExpired(now);
    auto it = entries_.find(id);
    if (it == entries_.end()) {
        return std::nullopt;
    }
    it->second.lastUse = now;
    return it->second.session;
}

void SessionStore::Close(const std::string& id)
{
    const std::lock_guard lock(mutex_);
    entries_.erase(id);
}

// The caller must hold mutex_. A session idle for exactly idleLimit_ is already expired.
void SessionStore::DropExpired(std::chrono::steady_clock::time_point now)
{
    std::erase_if(entries_,
                  [&](const auto& entry) { return now - entry.second.lastUse >= idleLimit_; });
}

}  // namespace talvex::gateway::console
