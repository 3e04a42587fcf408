// Commands that arrive on …/cmd/{name}: each goes through the shared command
// dispatch, and its answer goes back on the MQTT 5 response topic with the
// request's correlation data, or on …/cmd/{name}/response for 3.1.1.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "mqtt/mqtt_client.h"
#include "mqtt/topics.h"

namespace talvex::gateway {

class CommandDispatch;

class CommandIntake {
public:
    // Hands an answer to the loop's thread for publishing.
    using Post = std::function<void(std::function<void()>)>;

    CommandIntake(CommandDispatch& dispatch, const Topics& topics, Post post);

    // Takes one received message; false when it is no command topic of ours.
    // `publish` runs on the loop's thread with the answer.
    bool Take(const MqttMessage& message, const std::function<void(MqttPublication)>& publish);

private:
    CommandDispatch& dispatch_;
    const Topics& topics_;
    Post post_;
};

}  // namespace talvex::gateway
