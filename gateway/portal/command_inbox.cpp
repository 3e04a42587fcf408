/*
 * Hands jobs from posting threads to one worker in whole batches, all under one mutex, until Close
 * ends posting.
 */
#include "portal/command_inbox.h"

#include <utility>

namespace talvex::gateway {

bool CommandInbox::Post(PortalJob job)
{
    // Copied under the lock but called after its release, so the wake function may itself use the
    // inbox.
    std::function<void()> wake;
    {
        std::lock_guard lock(mutex_);
        if (closed_ || jobs_.size() >= kCapacity) {
            return false;
        }
        jobs_.push_back(std::move(job));
        wake = wake_;
    }
    if (wake) {
        wake();
    }
    return true;
}

std::deque<PortalJob> CommandInbox::TakeAll()
{
    std::lock_guard lock(mutex_);
    return std::exchange(jobs_, {});
}

std::deque<PortalJob> CommandInbox::Close()
{
    std::lock_guard lock(mutex_);
    closed_ = true;
    return std::exchange(jobs_, {});
}

void CommandInbox::SetWake(std::function<void()> wake)
{
    std::lock_guard lock(mutex_);
    wake_ = std::move(wake);
}

}  // namespace talvex::gateway
