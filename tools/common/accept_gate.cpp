/*
 * Stops polling the listeners when an accept fails for lack of descriptors or memory, and resumes
 * on a closed connection or a one-second timer, whichever comes first.
 */
#include "common/accept_gate.h"

#include <cerrno>

namespace talvex::tools {
namespace {

constexpr std::chrono::seconds kRetry{1};

}  // namespace

bool AcceptGate::CloseOn(int error)
{
    if (error != EMFILE && error != ENFILE && error != ENOBUFS && error != ENOMEM) {
        return false;
    }
    closed_ = true;
    SetListenerEvents(0);
    poller_.Cancel(retry_);
    retry_ = poller_.After(kRetry, [this] {
        // This timer has fired, so its id is forgotten before Open cancels retry_.
        retry_ = 0;
        Open();
    });
    return true;
}

void AcceptGate::Open()
{
    if (!closed_) {
        return;
    }
    closed_ = false;
    poller_.Cancel(retry_);
    retry_ = 0;
    SetListenerEvents(POLLIN);
}

void AcceptGate::SetListenerEvents(short events)
{
    for (const int listener : listeners_) {
        poller_.SetEvents(listener, events);
    }
}

}  // namespace talvex::tools
