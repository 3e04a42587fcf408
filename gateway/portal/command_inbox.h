// Jobs for one portal's worker: a command from the API or MQTT runs on the
// worker's thread between two polls, where the library's calls for that
// portal belong.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

namespace talvex::gateway {

// The worker's link as a job sees it.
struct PortalLink {
    bool up = false;  // when false, no call may be made on `handle`
    int handle = -1;
    unsigned char address = 0;
    // Set by a job whose call failed on the link (ERR_COMM, ERR_CRC), with
    // that call's result and detail: the worker then opens the link again
    // before its next fetch.
    bool exchangeFailed = false;
    int failedResult = 0;
    std::string failedDetail;
};

using PortalJob = std::function<void(PortalLink& link)>;

class CommandInbox {
public:
    static constexpr std::size_t kCapacity = 64;

    // Queues `job`; false when the inbox is full or closed (the portal was
    // removed), and the job will never run.
    bool Post(PortalJob job);

    // Everything queued, oldest first; the worker runs it.
    std::deque<PortalJob> TakeAll();

    // Refuses later posts; returns what was still queued, which the owner
    // runs with a link that is down so that every caller gets an answer.
    std::deque<PortalJob> Close();

    // Called after each post, on the posting thread: wakes the worker.
    void SetWake(std::function<void()> wake);

private:
    std::mutex mutex_;
    std::deque<PortalJob> jobs_;
    bool closed_ = false;
    std::function<void()> wake_;
};

}  // namespace talvex::gateway
