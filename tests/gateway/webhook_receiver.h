// A webhook receiver on a free loopback port for the tests: it records every
// request it reads, checks its signature, and answers as the test scripts it,
// request by request: 200, 500, too slow for the sender, or a 200 whose
// answer is cut off midway.
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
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
    struct Tls {
        std::string certFile;
        std::string keyFile;
    };

    // Takes a free port and starts answering at once unless `startDown`;
    // over TLS with that certificate when `tls` is given.
    explicit WebhookReceiver(std::vector<std::uint8_t> key,
                             bool startDown = false,
                             const std::optional<Tls>& tls = std::nullopt);
    ~WebhookReceiver();

    std::string Url() const;
    // The answers for the next requests, in turn; 200 once they are used up.
    void Script(std::vector<ReceiverAnswer> answers);
    // How long a kSlow answer takes.
    void SetSlowness(std::chrono::milliseconds slowness) { slowness_ = slowness; }
    // While down: accepts connections on the port, reads the start of each
    // request and hangs up in the middle of it.
    void CutEveryRequest();
    std::size_t CutRequests() const { return cut_; }
    // Starts answering on the same port after a start that was down.
    void ComeUp();

    std::vector<ReceivedRequest> Requests();
    // Waits until `count` requests arrived or `limit` passed; the count arrived.
    std::size_t WaitForRequests(std::size_t count, std::chrono::milliseconds limit);

private:
    void Listen();

    std::vector<std::uint8_t> key_;
    std::unique_ptr<httplib::Server> server_;
    std::string scheme_ = "http";
    int port_ = 0;
    int placeholder_ = -1;
    std::atomic<bool> stopCutting_{false};
    std::atomic<std::size_t> cut_{0};
    std::thread cutter_;
    std::chrono::milliseconds slowness_{2000};
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<ReceiverAnswer> script_;
    std::vector<ReceivedRequest> requests_;
    std::thread thread_;
};

}  // namespace talvex::gateway
