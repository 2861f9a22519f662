#include "mqtt/remove_discovery.h"

#include <vector>

#include "mqtt/exit_status.h"
#include "text/outside_text.h"

namespace tavirel::mqtt {

namespace {

constexpr std::chrono::seconds kRemovalAckTimeout{10};

}  // namespace

int removeDiscovery(BrokerLink& link, const Topics& topics, const std::string& node) {
    using State = BrokerLink::State;
    link.start();
    (void)link.waitUntil([&] { return link.state() == State::Up; }, kConnectTimeout);
    if (link.state() == State::Failed) {
        logLine(link.failure());
        return kExitFatal;
    }
    if (link.state() != State::Up) {
        logLine("cannot reach " + brokerName(link.settings().broker));
        return kExitFatal;
    }
    // The retained state topics go too: nothing is left of the node that
    // would show it to a broker browser or bring it back as stale state.
    std::vector<std::string> cleared = topics.retained();
    for (std::string& topic : topics.obsolete()) cleared.push_back(std::move(topic));
    for (const Message& config : topics.discoveryConfigs(TAVIREL_VERSION)) cleared.push_back(config.topic);
    const int expected = link.acknowledged() + static_cast<int>(cleared.size());
    bool refused = false;
    for (const std::string& topic : cleared) {
        if (const auto problem = link.publish(topic, "", true)) {
            logLine("cannot publish to " + text::forLog(topic) + " (" + *problem + ")");
            refused = true;
        }
    }
    const bool acknowledged =
        !refused && link.waitUntil([&] { return link.acknowledged() >= expected; }, kRemovalAckTimeout);
    link.close();
    if (!acknowledged) {
        logLine("the broker did not acknowledge the removal of every discovery config and state topic");
        return kExitFatal;
    }
    logLine("removed the discovery configs and retained state of node " + node);
    return kExitStopped;
}

}  // namespace tavirel::mqtt
