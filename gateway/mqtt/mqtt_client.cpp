/*
 * Runs one libmosquitto connection on a thread of its own and passes what happens there to the
 * owner's loop. Both sides meet in Shared: the callbacks update its atomics on the network thread,
 * then Deliver posts the matching handler call. Start launches RunNetwork, which connects, turns
 * the network loop and reconnects until Stop sets the flag, disconnects and joins. Publish and
 * Subscribe call libmosquitto from the caller's thread and return without the broker's answer; an
 * acknowledgement comes later through OnPublish, matched by message id.
 */
#include "mqtt/mqtt_client.h"

#include <mosquitto.h>
#include <mqtt_protocol.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>
#include <random>
#include <stdexcept>

namespace talvex::gateway {

// Held by shared_ptr, so the network thread can keep it alive and posted jobs can test whether it
// still exists. Fields that change while the thread runs are atomic or have a mutex; the others
// are set before Start.
struct MqttClient::Shared : std::enable_shared_from_this<MqttClient::Shared> {
    mosquitto* mosq = nullptr;
    Handlers handlers;
    Post post;
    bool autoProtocol = false;
    std::atomic<bool> connected{false};
    // Goes up by one with each accepted CONNECT, so a caller that kept the old number can tell
    // that a reconnect came between.
    std::atomic<unsigned> connection{0};
    std::atomic<int> protocol{MQTT_PROTOCOL_V5};
    std::size_t maxInflight = 0;
    std::atomic<std::size_t> receiveMaximum{0};
    std::atomic<std::size_t> outstanding{0};
    std::mutex stopMutex;
    std::condition_variable stopRequested;
    bool stopping = false;
    // The last words' PUBACK, which Stop waits for on its own thread.
    std::mutex farewellMutex;
    std::condition_variable farewellAcked;
    // The message id Stop is waiting for; -1 means none, which no real id can equal.
    int farewellMid = -1;

    // Runs `job` on the owner's loop, unless the client is gone by then.
    void Deliver(std::function<void(Shared&)> job)
    {
        // A weak pointer keeps a queued job from prolonging the state's life; the lock then holds
        // it for as long as the job runs.
        post([weak = weak_from_this(), job = std::move(job)] {
            if (const auto self = weak.lock()) {
                job(*self);
            }
        });
    }
};

namespace {

using Shared = MqttClient::Shared;

constexpr std::chrono::seconds kFarewellLimit{2};
// How long one turn of the network loop waits for the socket.
constexpr int kLoopWaitMs = 1000;

void InitialiseOnce()
{
    // libmosquitto must be initialised before it is used, and call_once keeps this to one call
    // however many clients are made, on whichever threads.
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

void Check(int rc, const std::string& what)
{
    if (rc != MOSQ_ERR_SUCCESS) {
        throw std::runtime_error(what + ": " + mosquitto_strerror(rc));
    }
}

void Report(Shared& shared, const std::string& reason)
{
    // Refusals, lost connections, failed attempts and logged errors all end in the same handler,
    // so it can run several times for one failure, and before any connection was made.
    shared.Deliver([reason](Shared& self) {
        if (self.handlers.disconnected) {
            self.handlers.disconnected(reason);
        }
    });
}

Shared& From(void* userdata)
{
    // The pointer is the one given to mosquitto_new. It stays valid in every callback because the
    // destructor joins the thread and destroys the mosquitto object before shared_ is released.
    return *static_cast<Shared*>(userdata);
}

// A broker that speaks only 3.1.1 answers a CONNECT for 5 with the 3.1.1
// code "unacceptable protocol version" (1) or the MQTT 5 one (0x84).
bool RefusedProtocol(int rc)
{
    return rc == CONNACK_REFUSED_PROTOCOL_VERSION || rc == MQTT_RC_UNSUPPORTED_PROTOCOL_VERSION;
}

void OnConnect(
    mosquitto* mosq, void* userdata, int rc, int /*flags*/, const mosquitto_property* properties)
{
    Shared& shared = From(userdata);
    if (rc == 0) {
        uint16_t brokerMaximum = 0;
        const bool given = mosquitto_property_read_int16(properties, MQTT_PROP_RECEIVE_MAXIMUM,
                                                         &brokerMaximum, false) != nullptr;
        // The smaller limit wins: with maxInflight 20, a broker that says 10 gives 10 and one that
        // says 50 gives 20. A broker that sends no such property, as under 3.1.1, leaves our own
        // limit.
        shared.receiveMaximum =
            given ? std::min<std::size_t>(brokerMaximum, shared.maxInflight) : shared.maxInflight;
        ++shared.connection;
        // Set after the limit and the connection number, so a thread that sees connected as true
        // also sees the values of this connection.
        shared.connected = true;
        shared.Deliver([](Shared& self) {
            if (self.handlers.connected) {
                self.handlers.connected();
            }
        });
        return;
    }
    // The fallback happens once and lasts: nothing sets the protocol back to 5, so later
    // reconnects stay on 3.1.1.
    if (shared.autoProtocol && shared.protocol == MQTT_PROTOCOL_V5 && RefusedProtocol(rc)) {
        // The network thread reconnects by itself; the next CONNECT is 3.1.1.
        shared.protocol = MQTT_PROTOCOL_V311;
        mosquitto_int_option(mosq, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    }
    const std::string reason = std::string("the broker refused the connection: ") +
                               (shared.protocol == MQTT_PROTOCOL_V5 ? mosquitto_reason_string(rc)
                                                                    : mosquitto_connack_string(rc));
    Report(shared, reason);
}

void OnDisconnect(mosquitto*, void* userdata, int rc, const mosquitto_property*)
{
    Shared& shared = From(userdata);
    shared.connected = false;
    // Codes below 0x80 are libmosquitto's own errors and those from 0x80 are MQTT 5 reason codes,
    // so each range needs its own text function.
    const std::string reason =
        rc == 0 ? "disconnected"
                : std::string("connection lost: ") +
                      (rc < 0x80 ? mosquitto_strerror(rc) : mosquitto_reason_string(rc));
    Report(shared, reason);
}

void OnPublish(mosquitto*, void* userdata, int mid, int reasonCode, const mosquitto_property*)
{
    Shared& shared = From(userdata);
    --shared.outstanding;
    {
        // Stop holds this mutex from before it publishes until it waits, so an acknowledgement
        // that arrives very fast cannot be compared before farewellMid is set.
        std::lock_guard lock(shared.farewellMutex);
        if (mid == shared.farewellMid) {
            shared.farewellMid = -1;
            shared.farewellAcked.notify_all();
        }
    }
    shared.Deliver([mid, reasonCode](Shared& self) {
        if (self.handlers.acknowledged) {
            self.handlers.acknowledged(mid, reasonCode);
        }
    });
}

void OnMessage(mosquitto*,
               void* userdata,
               const mosquitto_message* message,
               const mosquitto_property* properties)
{
    // Everything is copied because libmosquitto frees the message and its properties after the
    // callback, while the handler runs later on the owner's loop. Under 3.1.1 there are no
    // properties, so the optional fields stay empty.
    MqttMessage copy;
    copy.topic = message->topic;
    copy.payload.assign(static_cast<const char*>(message->payload),
                        static_cast<std::size_t>(message->payloadlen));
    char* text = nullptr;
    if (mosquitto_property_read_string(properties, MQTT_PROP_RESPONSE_TOPIC, &text, false)) {
        copy.responseTopic = text;
        free(text);  // NOLINT(cppcoreguidelines-no-malloc): libmosquitto's allocation
    }
    void* data = nullptr;
    uint16_t length = 0;
    if (mosquitto_property_read_binary(properties, MQTT_PROP_CORRELATION_DATA, &data, &length,
                                       false)) {
        copy.correlationData.emplace(static_cast<const char*>(data), length);
        free(data);  // NOLINT(cppcoreguidelines-no-malloc): libmosquitto's allocation
    }
    uint32_t expiry = 0;
    if (mosquitto_property_read_int32(properties, MQTT_PROP_MESSAGE_EXPIRY_INTERVAL, &expiry,
                                      false)) {
        copy.expirySeconds = expiry;
    }
    From(userdata).Deliver([copy = std::move(copy)](Shared& self) {
        if (self.handlers.received) {
            self.handlers.received(copy);
        }
    });
}

// libmosquitto tells a failed TLS handshake only in its log.
void OnLog(mosquitto*, void* userdata, int level, const char* text)
{
    if (level != MOSQ_LOG_ERR) {
        return;
    }
    const std::string reason = text;
    Report(From(userdata), reason);
}

// The network thread: the first connect (which blocks on name lookup and
// TCP, so it is here), then libmosquitto's loop, and after every failure a
// wait of capped exponential backoff with jitter before the next attempt.
// libmosquitto keeps the CONNECT properties (the session expiry) for each
// reconnect.
void RunNetwork(const std::shared_ptr<Shared>& shared, const MqttOptions& options)
{
    mosquitto* mosq = shared->mosq;
    mosquitto_property* properties = nullptr;
    // Session expiry exists only in MQTT 5, so a 3.1.1 CONNECT carries no properties.
    if (shared->protocol == MQTT_PROTOCOL_V5) {
        mosquitto_property_add_int32(&properties, MQTT_PROP_SESSION_EXPIRY_INTERVAL,
                                     static_cast<uint32_t>(options.sessionExpiry.count()));
    }
    int rc =
        mosquitto_connect_bind_v5(mosq, options.host.c_str(), options.port,
                                  static_cast<int>(options.keepalive.count()), nullptr, properties);
    mosquitto_property_free_all(&properties);
    std::minstd_rand jitter(std::random_device{}());
    auto delay = std::chrono::milliseconds(options.reconnectInitial);
    while (true) {
        while (rc == MOSQ_ERR_SUCCESS) {
            rc = mosquitto_loop(mosq, kLoopWaitMs, 1);
            // The delay resets only once the broker has accepted the CONNECT. One that takes the
            // TCP connection but refuses the session still meets growing waits.
            if (shared->connected) {
                delay = options.reconnectInitial;
            }
        }
        std::unique_lock lock(shared->stopMutex);
        if (shared->stopping) {
            return;
        }
        // A refused CONNECT was already reported by OnConnect with the broker's own reason.
        if (rc != MOSQ_ERR_CONN_REFUSED) {
            Report(*shared, std::string("connection failed: ") + mosquitto_strerror(rc));
        }
        // Half the delay is fixed and half is random: 1000 ms gives a wait from 500 to 1000 ms, so
        // clients that lost the same broker do not all return together.
        const auto wait = delay / 2 + std::chrono::milliseconds(std::uniform_int_distribution<long>(
                                          0, std::max<long>(1, delay.count() / 2))(jitter));
        if (shared->stopRequested.wait_for(lock, wait, [&] { return shared->stopping; })) {
            return;
        }
        // Released before the reconnect, which can block, so that Stop can set its flag meanwhile.
        lock.unlock();
        // An initial delay of 1 s grows to 2 s, 4 s and so on up to reconnectMax. The result of
        // the reconnect then decides whether the inner loop runs or another wait follows.
        delay = std::min<std::chrono::milliseconds>(delay * 2, options.reconnectMax);
        rc = mosquitto_reconnect(mosq);
    }
}

std::pair<std::string, std::string> ReadCredentials(const std::string& path)
{
    std::ifstream file(path);
    std::string user;
    std::string password;
    // The first line is the user name and the second the password; later lines are not read. A
    // missing second line fails, but an empty one is taken as an empty password.
    if (!file || !std::getline(file, user) || !std::getline(file, password) || user.empty()) {
        throw std::runtime_error("cannot read a user name and a password from " + path);
    }
    return {user, password};
}

}  // namespace

MqttClient::MqttClient(const MqttOptions& options,
                       const MqttWill& will,
                       Handlers handlers,
                       Post post)
    : shared_(std::make_shared<Shared>()), options_(options)
{
    InitialiseOnce();
    Shared& shared = *shared_;
    shared.handlers = std::move(handlers);
    shared.post = std::move(post);
    shared.autoProtocol = options.protocol == MqttProtocol::kAuto;
    shared.maxInflight = options.maxInflight;
    shared.receiveMaximum = options.maxInflight;
    shared.protocol =
        options.protocol == MqttProtocol::kV311 ? MQTT_PROTOCOL_V311 : MQTT_PROTOCOL_V5;
    // clean_session false: the broker keeps the session under the fixed id.
    // Owned here until every setting took, so a setting that throws (a
    // credentials file that cannot be read) leaves nothing behind.
    std::unique_ptr<mosquitto, void (*)(mosquitto*)> made(
        mosquitto_new(options.clientId.c_str(), false, &shared), mosquitto_destroy);
    if (made == nullptr) {
        throw std::runtime_error("cannot make an MQTT client with id '" + options.clientId + "'");
    }
    mosquitto* mosq = made.get();
    // RunNetwork calls mosquitto_loop itself instead of letting the library start a thread, so
    // libmosquitto has to be told that other threads publish meanwhile.
    Check(mosquitto_threaded_set(mosq, true), "MQTT threads");
    Check(mosquitto_int_option(mosq, MOSQ_OPT_PROTOCOL_VERSION, shared.protocol), "MQTT protocol");
    Check(mosquitto_int_option(mosq, MOSQ_OPT_TCP_NODELAY, 1), "MQTT TCP_NODELAY");
    Check(mosquitto_max_inflight_messages_set(mosq, static_cast<unsigned>(options.maxInflight)),
          "MQTT in-flight limit");
    if (!options.credentialsFile.empty()) {
        const auto [user, password] = ReadCredentials(options.credentialsFile);
        Check(mosquitto_username_pw_set(mosq, user.c_str(), password.c_str()), "MQTT credentials");
    }
    // The CA file is what turns TLS on; without it, the certificate and key settings have no
    // effect.
    if (!options.caFile.empty()) {
        Check(
            mosquitto_tls_set(mosq, options.caFile.c_str(), nullptr,
                              options.certFile.empty() ? nullptr : options.certFile.c_str(),
                              options.keyFile.empty() ? nullptr : options.keyFile.c_str(), nullptr),
            "MQTT TLS files");
        // The 1 makes the broker's certificate mandatory; the nulls keep the default TLS version
        // and ciphers.
        Check(mosquitto_tls_opts_set(mosq, 1, nullptr, nullptr), "MQTT TLS verification");
        Check(mosquitto_tls_insecure_set(mosq, false), "MQTT TLS host name check");
    }
    // Sent with QoS 1 and retained, so those who subscribe after the connection was lost still
    // learn of it.
    Check(mosquitto_will_set_v5(mosq, will.topic.c_str(), static_cast<int>(will.payload.size()),
                                will.payload.data(), 1, true, nullptr),
          "MQTT last will");
    mosquitto_connect_v5_callback_set(mosq, OnConnect);
    mosquitto_disconnect_v5_callback_set(mosq, OnDisconnect);
    mosquitto_publish_v5_callback_set(mosq, OnPublish);
    mosquitto_message_v5_callback_set(mosq, OnMessage);
    mosquitto_log_callback_set(mosq, OnLog);
    shared.mosq = made.release();
}

MqttClient::~MqttClient()
{
    // The thread must have ended before its mosquitto object is destroyed. After an earlier Stop
    // this call returns at once.
    Stop(std::nullopt);
    mosquitto_destroy(shared_->mosq);
}

void MqttClient::Start()
{
    network_ = std::thread([shared = shared_, options = options_] { RunNetwork(shared, options); });
}

void MqttClient::Stop(const std::optional<MqttPublication>& farewell)
{
    if (!network_.joinable()) {
        return;
    }
    if (farewell && Connected()) {
        // Held until the broker has them, so the status it keeps is these.
        std::unique_lock lock(shared_->farewellMutex);
        if (const std::optional<int> mid = Publish(*farewell)) {
            shared_->farewellMid = *mid;
            // Waiting releases the mutex, which lets OnPublish clear the id. After two seconds the
            // stop goes on without the acknowledgement.
            shared_->farewellAcked.wait_for(lock, kFarewellLimit,
                                            [this] { return shared_->farewellMid == -1; });
        }
    }
    {
        std::lock_guard lock(shared_->stopMutex);
        shared_->stopping = true;
    }
    shared_->stopRequested.notify_all();
    // Comes after the flag: the disconnect makes mosquitto_loop return, and the thread must then
    // find stopping set, or it would back off and reconnect.
    mosquitto_disconnect_v5(shared_->mosq, MQTT_RC_NORMAL_DISCONNECTION, nullptr);
    network_.join();
    shared_->connected = false;
    // What the network thread posted and the loop has yet to run finds no
    // handler: the owner may be gone by then.
    shared_->handlers = {};
}

std::optional<int> MqttClient::Publish(const MqttPublication& publication, std::string* error)
{
    mosquitto_property* properties = nullptr;
    // Under 3.1.1 the content type and correlation data are dropped, and the receiver has only the
    // topic to match an answer by.
    if (shared_->protocol == MQTT_PROTOCOL_V5) {
        if (!publication.contentType.empty()) {
            mosquitto_property_add_string(&properties, MQTT_PROP_CONTENT_TYPE,
                                          publication.contentType.c_str());
        }
        if (publication.correlationData) {
            mosquitto_property_add_binary(
                &properties, MQTT_PROP_CORRELATION_DATA, publication.correlationData->data(),
                static_cast<uint16_t>(publication.correlationData->size()));
        }
    }
    // Counted before it can be acknowledged.
    if (publication.qos > 0) {
        ++shared_->outstanding;
    }
    int mid = 0;
    const int rc = mosquitto_publish_v5(shared_->mosq, &mid, publication.topic.c_str(),
                                        static_cast<int>(publication.payload.size()),
                                        publication.payload.data(), publication.qos,
                                        publication.retain, properties);
    mosquitto_property_free_all(&properties);
    // libmosquitto keeps a QoS 1 publication made while the connection is
    // down (it then answers MOSQ_ERR_NO_CONN) and sends it once connected,
    // acknowledged like any other: it is in flight, not refused.
    const bool kept = publication.qos > 0 && rc == MOSQ_ERR_NO_CONN;
    if (rc != MOSQ_ERR_SUCCESS && !kept) {
        if (publication.qos > 0) {
            // No acknowledgement will come for a refused publication, so its count is taken back
            // here.
            --shared_->outstanding;
        }
        if (error != nullptr) {
            *error = mosquitto_strerror(rc);
        }
        return std::nullopt;
    }
    // The same id later reaches the acknowledged handler, which is how a caller pairs the two.
    return mid;
}

bool MqttClient::Subscribe(const std::string& filter, std::string* error)
{
    const int rc = mosquitto_subscribe_v5(shared_->mosq, nullptr, filter.c_str(), 1, 0, nullptr);
    if (rc != MOSQ_ERR_SUCCESS && error != nullptr) {
        *error = mosquitto_strerror(rc);
    }
    // True means that the request was handed to libmosquitto, not that the broker granted it; no
    // subscribe callback is set to tell.
    return rc == MOSQ_ERR_SUCCESS;
}

bool MqttClient::Connected() const
{
    return shared_->connected;
}

unsigned MqttClient::Connection() const
{
    return shared_->connection;
}

std::size_t MqttClient::ReceiveMaximum() const
{
    return shared_->receiveMaximum;
}

std::size_t MqttClient::Outstanding() const
{
    return shared_->outstanding;
}

int MqttClient::ProtocolVersion() const
{
    // 4 is the protocol level that 3.1.1 sends in its CONNECT. With automatic choice the answer
    // can change from 5 to 4 after a refusal.
    return shared_->protocol == MQTT_PROTOCOL_V5 ? 5 : 4;
}

}  // namespace talvex::gateway
