// A webhook receiver on a free loopback port for the tests: it records every
// request it reads, checks its signature, and answers as the test scripts it,
// request by request: 200, 500, too slow for the sender, or a 200 whose
// answer is cut off midway.
#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace talvex::gateway {

enum class ReceiverAnswer { kOk, kServerError, kSlow, kCutOff };

struct ReceivedRequest {
    std::string id;
    std::string body;
    std::string contentType;
    bool signatureMatches = false;
    long long timestamp = 0;
    std::chrono::steady_clock::time_point at;
};

class WebhookReceiver {
public:
    // Takes a free port and starts answering at once unless `startDown`.
    WebhookReceiver(std::vector<std::uint8_t> key, bool startDown = false);
    ~WebhookReceiver();

    std::string Url() const;
    // The answers for the next requests, in turn; 200 once they are used up.
    void Script(std::vector<ReceiverAnswer> answers);
    // How long a kSlow answer takes.
    void SetSlowness(std::chrono::milliseconds slowness) { slowness_ = slowness; }
    // Starts listening on the same port again after a start that was down.
    void ComeUp();

    std::vector<ReceivedRequest> Requests();
    // Waits until `count` requests arrived or `limit` passed; the count arrived.
    std::size_t WaitForRequests(std::size_t count, std::chrono::milliseconds limit);

private:
    void Listen();

    std::vector<std::uint8_t> key_;
    httplib::Server server_;
    int port_ = 0;
    int placeholder_ = -1;
    std::chrono::milliseconds slowness_{2000};
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<ReceiverAnswer> script_;
    std::vector<ReceivedRequest> requests_;
    std::thread thread_;
};

}  // namespace talvex::gateway
