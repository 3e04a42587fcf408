/*
 * Runs the gateway's presence on the broker over one client shared with the events output. Each
 * connect announces the gateway, then subscribes and publishes the records of the known portals,
 * then lets the output go on. Incoming commands go to the intake, or are parked while their portal
 * is still connecting, and PortalChanged releases them. Acknowledgements are offered to the output
 * first. The subscription and parking state has no lock and relies on the client's handlers being
 * posted to the loop.
 */
#include "mqtt/mqtt_session.h"

#include "log/log.h"
#include "mqtt/discovery.h"
#include "mqtt/presence.h"

namespace talvex::gateway {

namespace {

constexpr const char* kJson = "application/json";
// Commands held per portal while its first link opens; more are answered
// at once.
constexpr std::size_t kParkedLimit = 64;

// Leaves qos at its default of 1, so these records count as outstanding and share the broker's
// receive maximum with the events.
MqttPublication Retained(std::string topic, const nlohmann::json& body)
{
    MqttPublication publication;
    publication.topic = std::move(topic);
    publication.payload = body.dump();
    publication.retain = true;
    publication.contentType = kJson;
    return publication;
}

}  // namespace

MqttSession::MqttSession(EventLoop& loop,
                         PortalRegistry& portals,
                         Store& store,
                         CommandDispatch& dispatch,
                         const MqttOptions& options,
                         const std::string& site,
                         const std::string& gateway,
                         std::string version)
    : portals_(portals),
      options_(options),
      topics_(site, gateway),
      session_(NewSessionId()),
      version_(std::move(version)),
      intake_(dispatch, topics_, [&loop](std::function<void()> job) { loop.Post(std::move(job)); })
{
    // Has to happen before the client is built from options_.
    if (options_.clientId.empty()) {
        options_.clientId = "talvexd-" + site + "-" + gateway;
    }
    // Same topic and body as the farewell in Stop, so a consumer reads one form of "offline"
    // whether the gateway left cleanly or was lost.
    const MqttWill will{topics_.GatewayStatus(),
                        GatewayStatusJson("offline", session_, version_).dump()};
    MqttClient::Handlers handlers;
    handlers.connected = [this] { Connected(); };
    handlers.disconnected = [this](const std::string& reason) {
        LogLine("mqtt: " + options_.host + ":" + std::to_string(options_.port) + ": " + reason);
    };
    handlers.acknowledged = [this](int mid, int reasonCode) { OnAcknowledged(mid, reasonCode); };
    handlers.received = [this](const MqttMessage& message) {
        const std::optional<Topics::Command> command = topics_.ParseCommand(message.topic);
        if (command) {
            // A command for an unknown portal is not parked and goes straight to the intake, as
            // does the 65th for a connecting one.
            const std::optional<PortalState> state = portals_.Find(command->portal);
            std::vector<MqttMessage>& parked = parked_[command->portal];
            if (state && state->link == LinkState::kConnecting && parked.size() < kParkedLimit) {
                parked.push_back(message);
                return;
            }
        }
        Take(message);
    };
    client_ = std::make_shared<MqttClient>(
        options_, will, std::move(handlers),
        [&loop](std::function<void()> job) { loop.Post(std::move(job)); });
    // Built after the client, which its callback uses. Counts that come up while disconnected are
    // dropped; PublishPortal asks for them again with Announce on the next connection.
    counts_ = std::make_unique<CountPublisher>(
        loop, store,
        [this](const std::string& portal, const PortalCount& count, const LocalDay& day) {
            if (client_->Connected()) {
                Publish(Retained(topics_.PortalCounts(portal),
                                 PortalCountsJson(portal, count, day, session_, NowMillis())));
            }
        });
}

MqttSession::~MqttSession()
{
    // The output holds the client as well, so the client can outlive this session. Stopping it
    // here ends the handlers, which capture `this`.
    client_->Stop(std::nullopt);
}

std::unique_ptr<Output> MqttSession::MakeOutput()
{
    auto output =
        std::make_unique<MqttOutput>(options_.name, client_, topics_, options_.maxInflight);
    // The caller owns the output and the session keeps a plain pointer, so the output must live as
    // long as connects and acknowledgements can still be handled.
    output_ = output.get();
    return output;
}

void MqttSession::Start()
{
    client_->Start();
}

void MqttSession::Stop()
{
    client_->Stop(
        Retained(topics_.GatewayStatus(), GatewayStatusJson("offline", session_, version_)));
}

void MqttSession::Connected()
{
    LogLine("mqtt: connected to " + options_.host + ":" + std::to_string(options_.port) +
            " with MQTT " + (client_->ProtocolVersion() == 5 ? "5" : "3.1.1"));
    Publish(Retained(topics_.GatewayStatus(), GatewayStatusJson("online", session_, version_)));
    // The broker may have lost the session (a restart without persistence):
    // every subscription is made again.
    subscribed_.clear();
    // Also covers portals that changed while the connection was down, since PortalChanged
    // publishes nothing then.
    for (const PortalState& state : portals_.Snapshot()) {
        PublishPortal(state);
    }
    // The records just published need PUBACKs too, so while one of them is open, Resume holds the
    // events back behind it.
    if (output_ != nullptr) {
        output_->Resume();
    }
    if (connectedListener_) {
        connectedListener_();
    }
}

void MqttSession::Take(const MqttMessage& message)
{
    if (!intake_.Take(message, [this](const MqttPublication& answer) { Publish(answer); })) {
        LogLine("mqtt: ignored a message on " + message.topic);
    }
}

void MqttSession::PortalChanged(const PortalState& state)
{
    // A link that failed counts as settled too: the parked commands then run in the order they
    // came, and none waits for a link that may not open.
    if (state.link != LinkState::kConnecting) {
        if (const auto parked = parked_.find(state.id); parked != parked_.end()) {
            // Moved out and erased first, so a command that leads back into this method finds
            // nothing parked and cannot run twice.
            const std::vector<MqttMessage> messages = std::move(parked->second);
            parked_.erase(parked);
            for (const MqttMessage& message : messages) {
                Take(message);
            }
        }
    }
    if (client_->Connected()) {
        PublishPortal(state);
    }
}

void MqttSession::PublishPortal(const PortalState& state)
{
    // Subscribed first: the broker takes one client's packets in order, so
    // whoever sees this session's status can send commands at once.
    const bool firstThisConnection = subscribed_.insert(state.id).second;
    if (firstThisConnection) {
        std::string error;
        if (!client_->Subscribe(topics_.PortalCommands(state.id), &error)) {
            LogLine("mqtt: cannot subscribe to the commands of " + state.id + ": " + error);
            // Lets the portal's next change try the subscription again; the discovery records and
            // the counts then go out again with it.
            subscribed_.erase(state.id);
        }
        // Once per connection, ahead of the records it points at.
        if (options_.homeAssistant) {
            for (const DiscoveryRecord& record :
                 PortalDiscovery(topics_, options_.discoveryPrefix, state.id, version_)) {
                Publish(Retained(record.topic, record.config));
            }
        }
    }
    Publish(Retained(topics_.PortalStatus(state.id), PortalStatusJson(state, session_)));
    Publish(Retained(topics_.PortalMeta(state.id), PortalMetaJson(state, session_)));
    if (firstThisConnection) {
        counts_->Announce(state.id);
    }
}

void MqttSession::Publish(const MqttPublication& publication)
{
    std::string error;
    // A publication that fails is logged and not kept. Status and meta records are made afresh on
    // the next connect; an answer to a command is not.
    if (!client_->Publish(publication, &error)) {
        LogLine("mqtt: cannot publish " + publication.topic + ": " + error);
    }
}

void MqttSession::OnAcknowledged(int mid, int reasonCode)
{
    if (output_ != nullptr) {
        const bool event = output_->Acknowledged(mid, reasonCode);
        // Needed even when the id was not an event's: a PUBACK for a retained record frees room as
        // well, and Acknowledged returns without publishing for unknown ids and refusals.
        output_->Continue();
        if (event) {
            return;
        }
    }
    // Reached for publications the output did not claim. A refused record is logged and not sent
    // again from here.
    if (reasonCode >= 0x80) {
        LogLine("mqtt: the broker refused a publication (reason " + std::to_string(reasonCode) +
                ")");
    }
}

}  // namespace talvex::gateway
