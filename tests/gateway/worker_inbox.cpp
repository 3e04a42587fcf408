/*
 * Queues calls with their done callbacks and runs them one at a time, in the order posted, on a
 * single worker thread against one link. Post and Hold change state under the mutex and wake Work,
 * which releases it while a call or callback runs. Destruction runs what is still queued, held or
 * not, before joining.
 */
#include "worker_inbox.h"

namespace talvex::gateway {

WorkerInbox::~WorkerInbox()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        held_ = false;
    }
    changed_.notify_all();
    worker_.join();
}

PostResult WorkerInbox::Post(const std::string& portal,
                             PortalCall call,
                             std::function<void(Outcome)> done)
{
    if (portal != "p1") {
        return PostResult::kUnknownPortal;
    }
    std::lock_guard lock(mutex_);
    if (linkDown_) {
        return PostResult::kLinkDown;
    }
    ++posted_;
    jobs_.emplace_back(std::move(call), std::move(done));
    changed_.notify_all();
    return PostResult::kQueued;
}

void WorkerInbox::Hold(bool held)
{
    std::lock_guard lock(mutex_);
    held_ = held;
    changed_.notify_all();
}

void WorkerInbox::SetLinkDown(bool down)
{
    std::lock_guard lock(mutex_);
    linkDown_ = down;
}

int WorkerInbox::Posted()
{
    std::lock_guard lock(mutex_);
    return posted_;
}

int WorkerInbox::Ran()
{
    std::lock_guard lock(mutex_);
    return ran_;
}

void WorkerInbox::Work()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return stopping_ || (!held_ && !jobs_.empty()); });
        // An empty queue here means stopping_ is set; jobs left at shutdown run first.
        if (jobs_.empty()) {
            return;
        }
        auto [call, done] = std::move(jobs_.front());
        jobs_.pop_front();
        lock.unlock();
        Outcome outcome = call(link_.Handle(), *link_.Address());
        lock.lock();
        // Counted before done runs, so a test woken by done already sees the call in Ran.
        ran_ += outcome.skipped == Outcome::Skipped::kNo ? 1 : 0;
        lock.unlock();
        done(std::move(outcome));
        lock.lock();
    }
}

}  // namespace talvex::gateway
