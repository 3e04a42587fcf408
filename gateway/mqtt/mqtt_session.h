// talvexd on the broker: one client connection carrying the events output,
// the retained gateway and portal records (today's people counts among
// them), and the commands coming in. All of it runs on the event loop.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "loop/event_loop.h"
#include "mqtt/command_intake.h"
#include "mqtt/count_publisher.h"
#include "mqtt/mqtt_client.h"
#include "mqtt/mqtt_options.h"
#include "mqtt/mqtt_output.h"
#include "mqtt/topics.h"
#include "portal/portal_registry.h"

namespace talvex::gateway {

class CommandDispatch;

class MqttSession {
public:
    // Throws std::runtime_error for options libmosquitto cannot use. The
    // people counts are read from `store`.
    MqttSession(EventLoop& loop,
                PortalRegistry& portals,
                Store& store,
                CommandDispatch& dispatch,
                const MqttOptions& options,
                const std::string& site,
                const std::string& gateway,
                std::string version);
    MqttSession(const MqttSession&) = delete;
    MqttSession& operator=(const MqttSession&) = delete;
    ~MqttSession();

    // The events output, for the forwarder; call once, before Start.
    std::unique_ptr<Output> MakeOutput();

    void Start();
    // Says "offline" in the retained status and disconnects.
    void Stop();

    // A portal's link changed (or it was added): its retained records are
    // published again. On the loop's thread.
    void PortalChanged(const PortalState& state);
    // The store committed events: the people counts follow. On the loop's thread.
    void Committed() { counts_->Committed(); }

    const std::string& Session() const { return session_; }

    // Called on the loop's thread after each connect, once the records are
    // out: the forwarder hands over what waited, without waiting for its timer.
    void OnConnected(std::function<void()> listener) { connectedListener_ = std::move(listener); }

private:
    void Connected();
    void OnAcknowledged(int mid, int reasonCode);
    void PublishPortal(const PortalState& state);
    void Publish(const MqttPublication& publication);
    void Take(const MqttMessage& message);

    PortalRegistry& portals_;
    MqttOptions options_;
    Topics topics_;
    std::string session_;
    std::string version_;
    CommandIntake intake_;
    std::shared_ptr<MqttClient> client_;
    MqttOutput* output_ = nullptr;
    std::set<std::string> subscribed_;
    // Commands that came (from the broker's queue, at a start) while their
    // portal's first link was still opening: they run once it is settled.
    std::map<std::string, std::vector<MqttMessage>> parked_;
    std::function<void()> connectedListener_;
    // After the client: it publishes through it.
    std::unique_ptr<CountPublisher> counts_;
};

}  // namespace talvex::gateway
