// The topics of one node: what it publishes under PREFIX/NODE/, what it obeys
// there and under PREFIX/group/GROUP/, and its Home Assistant discovery
// configs.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lamp/lamp_protocol.h"
#include "mqtt/options.h"

namespace tavirel::mqtt {

// The QoS of every subscription and publication, and the one the discovery
// configs ask Home Assistant to send commands with.
inline constexpr int kQos = 1;

struct Message {
    std::string topic;
    std::string payload;
};

class Topics {
public:
    explicit Topics(const Options& options);

    [[nodiscard]] std::string availability() const { return base_ + "availability"; }
    [[nodiscard]] std::string lamp() const { return base_ + "lamp"; }
    [[nodiscard]] std::string state(Colour colour) const;
    [[nodiscard]] std::string signals() const { return base_ + "signals"; }

    // Every topic this node publishes retained, but its discovery configs.
    [[nodiscard]] std::vector<std::string> retained() const;

    // Every command topic of the node and of its groups.
    [[nodiscard]] std::vector<std::string> subscriptions() const;

    // The command below the node's or a group's base ("red/set", "command"),
    // or nullopt for any other topic.
    [[nodiscard]] std::optional<std::string> commandOf(std::string_view topic) const;

    // Home Assistant's discovery configs: three lights, the All Off button,
    // the lamp's presence and the signal that holds it, all on one device.
    [[nodiscard]] std::vector<Message> discoveryConfigs(std::string_view version) const;

private:
    std::string base_;                // PREFIX/NODE/
    std::vector<std::string> bases_;  // base_ and PREFIX/group/GROUP/ for each group
    std::string node_;
    std::string discoveryPrefix_;
};

}  // namespace tavirel::mqtt
