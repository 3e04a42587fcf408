/*
 * Runs an HTTP or HTTPS server on loopback whose POST handler records each request, wakes waiting
 * tests and then gives the next scripted answer. Handler threads and test threads share the script
 * and the recorded requests under one mutex. A receiver started down holds its port with a plain
 * socket instead; CutEveryRequest may work that socket, and ComeUp must release it before the
 * server can bind the same port.
 */
#include "webhook_receiver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include "forward/webhook_signature.h"

namespace talvex::gateway {

// The port is known when this returns, even for a start that is down, so Url can be handed out
// before ComeUp.
WebhookReceiver::WebhookReceiver(std::vector<std::uint8_t> key,
                                 bool startDown,
                                 const std::optional<Tls>& tls)
    : key_(std::move(key))
{
    if (tls) {
        server_ = std::make_unique<httplib::SSLServer>(tls->certFile.c_str(), tls->keyFile.c_str());
        scheme_ = "https";
    } else {
        server_ = std::make_unique<httplib::Server>();
    }
    server_->Post("/hook", [this](const httplib::Request& request, httplib::Response& response) {
        ReceivedRequest seen;
        seen.id = request.get_header_value("webhook-id");
        seen.body = request.body;
        seen.contentType = request.get_header_value("Content-Type");
        // A missing or non-numeric timestamp header becomes 0, as strtoll returns 0 when it can
        // convert nothing.
        seen.timestamp =
            std::strtoll(request.get_header_value("webhook-timestamp").c_str(), nullptr, 10);
        seen.signatureMatches =
            WebhookSignatureMatches(key_, seen.id, seen.timestamp, seen.body,
                                    request.get_header_value("webhook-signature"));
        seen.at = std::chrono::steady_clock::now();
        ReceiverAnswer answer = ReceiverAnswer::kOk;
        {
            // One lock covers taking the answer and recording the request, so answers and
            // requests_ keep the same order: with a script of one kServerError, the first request
            // gets 500 and the second 200. It ends before the answer goes out, so a slow answer
            // doesn't block Requests.
            std::lock_guard lock(mutex_);
            if (!script_.empty()) {
                answer = script_.front();
                script_.pop_front();
            }
            requests_.push_back(seen);
        }
        arrived_.notify_all();
        switch (answer) {
            case ReceiverAnswer::kOk:
                response.status = 200;
                break;
            case ReceiverAnswer::kServerError:
                response.status = 500;
                break;
            case ReceiverAnswer::kSlow:
                // Longer than the sender waits: it gives up and sends again.
                std::this_thread::sleep_for(slowness_);
                response.status = 200;
                break;
            case ReceiverAnswer::kCutOff:
                // The status line and headers go out, then the connection
                // ends in the middle of the body.
                response.status = 200;
                response.set_chunked_content_provider("text/plain",
                                                      [](std::size_t, httplib::DataSink& sink) {
                                                          // Seven bytes go out, then returning false makes the
                                                          // library drop the connection without the closing
                                                          // chunk, so the sender sees an incomplete body.
                                                          sink.write("partial", 7);
                                                          return false;
                                                      });
                break;
        }
    });
    server_->set_tcp_nodelay(true);
    if (startDown) {
        // A socket bound but not listening holds the port: a connection to
        // it is refused, and no other test can take it until ComeUp.
        placeholder_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The port stays 0 here, so bind lets the system choose a free one and getsockname reads
        // it back.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (placeholder_ < 0 ||
            bind(placeholder_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            getsockname(placeholder_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
            throw std::runtime_error("the webhook receiver found no free port");
        }
        port_ = ntohs(address.sin_port);
        return;
    }
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) {
        throw std::runtime_error("the webhook receiver found no free port");
    }
    // Connections wait in the listen queue until the accept loop runs.
    thread_ = std::thread([this] { server_->listen_after_bind(); });
}

WebhookReceiver::~WebhookReceiver()
{
    // The cutter polls and accepts on placeholder_, so it is joined before that descriptor is
    // closed.
    if (cutter_.joinable()) {
        stopCutting_ = true;
        cutter_.join();
    }
    if (placeholder_ >= 0) {
        close(placeholder_);
    }
    if (thread_.joinable()) {
        // stop() does nothing until the accept loop has started.
        while (!server_->is_running()) {
            std::this_thread::yield();
        }
        server_->stop();
        thread_.join();
    }
}

void WebhookReceiver::CutEveryRequest()
{
    // Needs a start that was down and no ComeUp yet, as placeholder_ is -1 otherwise.
    if (listen(placeholder_, 16) != 0) {
        throw std::runtime_error("the webhook receiver cannot listen on its port");
    }
    cutter_ = std::thread([this] {
        while (!stopCutting_) {
            pollfd ready{placeholder_, POLLIN, 0};
            // The 20 ms limit makes the loop look at stopCutting_ again even when nobody connects.
            if (poll(&ready, 1, 20) <= 0) {
                continue;
            }
            const int connection = accept4(placeholder_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0) {
                continue;
            }
            // Closing with the rest of the request unread resets the connection.
            char start[64];
            if (recv(connection, start, sizeof start, 0) > 0) {
                ++cut_;
            }
            close(connection);
        }
    });
}

void WebhookReceiver::ComeUp()
{
    if (cutter_.joinable()) {
        stopCutting_ = true;
        cutter_.join();
    }
    // The placeholder has to free the port before the server binds it; -1 then keeps the
    // destructor from closing the descriptor a second time.
    close(placeholder_);
    placeholder_ = -1;
    if (!server_->bind_to_port("127.0.0.1", port_)) {
        throw std::runtime_error("the webhook receiver cannot listen again on its port");
    }
    thread_ = std::thread([this] { server_->listen_after_bind(); });
}

std::string WebhookReceiver::Url() const
{
    return scheme_ + "://127.0.0.1:" + std::to_string(port_) + "/hook";
}

void WebhookReceiver::Script(std::vector<ReceiverAnswer> answers)
{
    std::lock_guard lock(mutex_);
    // Replaces answers left from an earlier script rather than adding to them.
    script_.assign(answers.begin(), answers.end());
}

std::vector<ReceivedRequest> WebhookReceiver::Requests()
{
    std::lock_guard lock(mutex_);
    return requests_;
}

std::size_t WebhookReceiver::WaitForRequests(std::size_t count, std::chrono::milliseconds limit)
{
    std::unique_lock lock(mutex_);
    // The count runs from construction, not from this call: after two requests, waiting for one
    // more means passing 3. Requests already recorded satisfy it at once, and a timeout returns
    // the smaller number.
    arrived_.wait_for(lock, limit, [&] { return requests_.size() >= count; });
    return requests_.size();
}

}  // namespace talvex::gateway
