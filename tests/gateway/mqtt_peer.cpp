/*
 * Turns libmosquitto's asynchronous client into blocking calls for tests. The library's network
 * thread runs the callbacks, which record each result in the shared State under its mutex and wake
 * the condition variable. The calling thread waits on that variable until the CONNACK, the
 * acknowledgement for its message id or a wanted message is recorded, or until a time limit
 * passes. Callbacks are registered before connecting, and the network thread is stopped before the
 * client and the State are freed.
 */
#include "mqtt_peer.h"

#include <mosquitto.h>
#include <mqtt_protocol.h>

#include <map>
#include <stdexcept>

namespace talvex::gateway::testing {

namespace {

using namespace std::chrono_literals;

constexpr auto kReplyLimit = 20s;

}  // namespace

// Allocated by the constructor and handed to libmosquitto as the callbacks' user data, so it must
// outlive the network thread.
struct MqttPeer::State {
    mutable std::mutex mutex;
    std::condition_variable changed;
    bool connected = false;
    // -1 means that no CONNACK has arrived yet. Unlike `connected`, it keeps its value when the
    // connection is lost.
    int connackCode = -1;
    // Never cleared, so a wait also sees messages that arrived before it began.
    std::vector<PeerMessage> messages;
    std::map<int, int> acks;  // mid -> reason code or granted QoS
};

namespace {

MqttPeer::State& From(void* userdata)
{
    return *static_cast<MqttPeer::State*>(userdata);
}

// Runs for each CONNACK, including those after an automatic reconnect. A refusal also wakes the
// waiting constructor, so it need not sit out its time limit.
void OnConnected(mosquitto*, void* userdata, int rc, int, const mosquitto_property*)
{
    auto& state = From(userdata);
    std::lock_guard lock(state.mutex);
    state.connackCode = rc;
    state.connected = rc == 0;
    state.changed.notify_all();
}

void Disconnected(mosquitto*, void* userdata, int, const mosquitto_property*)
{
    auto& state = From(userdata);
    std::lock_guard lock(state.mutex);
    state.connected = false;
    state.changed.notify_all();
}

void Published(mosquitto*, void* userdata, int mid, int reason, const mosquitto_property*)
{
    auto& state = From(userdata);
    std::lock_guard lock(state.mutex);
    // Stored as well as signalled: the acknowledgement can arrive before the publishing thread
    // starts to wait, and it then finds the entry here.
    state.acks[mid] = reason;
    state.changed.notify_all();
}

void Subscribed(
    mosquitto*, void* userdata, int mid, int count, const int* granted, const mosquitto_property*)
{
    auto& state = From(userdata);
    std::lock_guard lock(state.mutex);
    // Subscribe() sends one filter at a time, so the first granted entry is the whole answer. An
    // empty list counts as a refusal.
    state.acks[mid] = count > 0 ? granted[0] : 0x80;
    state.changed.notify_all();
}

void Received(mosquitto*,
              void* userdata,
              const mosquitto_message* message,
              const mosquitto_property* properties)
{
    // libmosquitto frees the message once the callback returns, so everything kept is copied. The
    // payload is taken by length and may contain zero bytes.
    PeerMessage copy;
    copy.topic = message->topic;
    copy.payload.assign(static_cast<const char*>(message->payload),
                        static_cast<std::size_t>(message->payloadlen));
    copy.retained = message->retain;
    copy.at = std::chrono::steady_clock::now();
    void* data = nullptr;
    uint16_t length = 0;
    // The library hands out an allocated copy, released below. Without the property
    // `correlationData` stays empty.
    if (mosquitto_property_read_binary(properties, MQTT_PROP_CORRELATION_DATA, &data, &length,
                                       false)) {
        copy.correlationData.emplace(static_cast<const char*>(data), length);
        free(data);  // NOLINT(cppcoreguidelines-no-malloc): libmosquitto's allocation
    }
    auto& state = From(userdata);
    std::lock_guard lock(state.mutex);
    state.messages.push_back(std::move(copy));
    state.changed.notify_all();
}

}  // namespace

MqttPeer::MqttPeer(std::uint16_t port, const PeerOptions& options) : state_(new State)
{
    mosquitto_lib_init();
    // libmosquitto generates an id only for a clean session. A client with an id of its own keeps
    // its session, and with it its subscriptions, across reconnects.
    const bool clean = options.clientId.empty();
    mosq_ = mosquitto_new(clean ? nullptr : options.clientId.c_str(), clean, state_);
    mosquitto_int_option(mosq_, MOSQ_OPT_PROTOCOL_VERSION,
                         options.protocol == 5 ? MQTT_PROTOCOL_V5 : MQTT_PROTOCOL_V311);
    // A constant delay of one second without back-off, so that a peer returns soon after a broker
    // restart.
    mosquitto_reconnect_delay_set(mosq_, 1, 1, false);
    if (!options.user.empty()) {
        mosquitto_username_pw_set(mosq_, options.user.c_str(), options.password.c_str());
    }
    if (!options.caFile.empty()) {
        mosquitto_tls_set(mosq_, options.caFile.c_str(), nullptr, nullptr, nullptr, nullptr);
    }
    mosquitto_connect_v5_callback_set(mosq_, OnConnected);
    mosquitto_disconnect_v5_callback_set(mosq_, Disconnected);
    mosquitto_publish_v5_callback_set(mosq_, Published);
    mosquitto_subscribe_v5_callback_set(mosq_, Subscribed);
    mosquitto_message_v5_callback_set(mosq_, Received);
    mosquitto_property* properties = nullptr;
    if (!clean && options.protocol == 5) {
        // In MQTT 5 a session ends with its connection unless an expiry is given. This one
        // outlives an outage of up to 3600 seconds; under 3.1.1 the clean flag alone decides.
        mosquitto_property_add_int32(&properties, MQTT_PROP_SESSION_EXPIRY_INTERVAL, 3600);
    }
    mosquitto_connect_bind_v5(mosq_, "127.0.0.1", port, 30, nullptr, properties);
    mosquitto_property_free_all(&properties);
    mosquitto_loop_start(mosq_);
    std::unique_lock lock(state_->mutex);
    // On a timeout the code is still -1, so silence from the broker ends in the same exception as
    // a refusal, with -1 in its text.
    if (!state_->changed.wait_for(lock, kReplyLimit, [this] { return state_->connackCode >= 0; }) ||
        state_->connackCode != 0) {
        const int code = state_->connackCode;
        // Stopping the loop joins the network thread, which may be in a callback waiting for this
        // mutex; holding it here would deadlock. The cleanup is repeated because a constructor
        // that throws never reaches the destructor.
        lock.unlock();
        mosquitto_loop_stop(mosq_, true);
        mosquitto_destroy(mosq_);
        delete state_;
        throw std::runtime_error("the broker refused the test client: " + std::to_string(code));
    }
}

MqttPeer::~MqttPeer()
{
    mosquitto_disconnect(mosq_);
    // Joins the network thread, so no callback can still use the client or the State freed next.
    mosquitto_loop_stop(mosq_, true);
    mosquitto_destroy(mosq_);
    delete state_;
}

int MqttPeer::Subscribe(const std::string& filter)
{
    int mid = 0;
    // A request that cannot be sent returns 0x80, as does a missing SUBACK, so callers test one
    // range for every failure.
    if (mosquitto_subscribe_v5(mosq_, &mid, filter.c_str(), 1, 0, nullptr) != MOSQ_ERR_SUCCESS) {
        return 0x80;
    }
    std::unique_lock lock(state_->mutex);
    state_->changed.wait_for(lock, kReplyLimit, [&] { return state_->acks.count(mid) != 0; });
    return state_->acks.count(mid) != 0 ? state_->acks[mid] : 0x80;
}

int MqttPeer::Publish(const PeerPublication& publication)
{
    mosquitto_property* properties = nullptr;
    if (publication.responseTopic) {
        mosquitto_property_add_string(&properties, MQTT_PROP_RESPONSE_TOPIC,
                                      publication.responseTopic->c_str());
    }
    if (publication.correlationData) {
        mosquitto_property_add_binary(&properties, MQTT_PROP_CORRELATION_DATA,
                                      publication.correlationData->data(),
                                      static_cast<uint16_t>(publication.correlationData->size()));
    }
    if (publication.expirySeconds) {
        mosquitto_property_add_int32(&properties, MQTT_PROP_MESSAGE_EXPIRY_INTERVAL,
                                     *publication.expirySeconds);
    }
    int mid = 0;
    const int rc = mosquitto_publish_v5(
        mosq_, &mid, publication.topic.c_str(), static_cast<int>(publication.payload.size()),
        publication.payload.data(), 1, publication.retain, properties);
    // The properties remain the caller's after the call, so they are freed before the result is
    // examined, on success and failure alike.
    mosquitto_property_free_all(&properties);
    if (rc != MOSQ_ERR_SUCCESS) {
        return 0x80;
    }
    std::unique_lock lock(state_->mutex);
    state_->changed.wait_for(lock, kReplyLimit, [&] { return state_->acks.count(mid) != 0; });
    return state_->acks.count(mid) != 0 ? state_->acks[mid] : 0x80;
}

// `done` is called with the mutex held, so it must look only at its argument: calling Messages()
// or On() from it would deadlock. It is tested once before waiting, so earlier messages count.
bool MqttPeer::WaitFor(const std::function<bool(const std::vector<PeerMessage>&)>& done,
                       std::chrono::milliseconds limit)
{
    std::unique_lock lock(state_->mutex);
    return state_->changed.wait_for(lock, limit, [&] { return done(state_->messages); });
}

std::vector<PeerMessage> MqttPeer::Messages() const
{
    std::lock_guard lock(state_->mutex);
    return state_->messages;
}

std::vector<PeerMessage> MqttPeer::On(const std::string& topic) const
{
    std::vector<PeerMessage> found;
    std::lock_guard lock(state_->mutex);
    for (const PeerMessage& message : state_->messages) {
        if (message.topic == topic) {
            found.push_back(message);
        }
    }
    return found;
}

bool MqttPeer::Connected() const
{
    std::lock_guard lock(state_->mutex);
    return state_->connected;
}

// Returns at once while the last connection is still recorded as up, so after stopping a broker,
// wait for Connected() to turn false first.
bool MqttPeer::WaitConnected(std::chrono::milliseconds limit)
{
    std::unique_lock lock(state_->mutex);
    return state_->changed.wait_for(lock, limit, [this] { return state_->connected; });
}

}  // namespace talvex::gateway::testing
