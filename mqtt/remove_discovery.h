// --remove-discovery: empty retained messages over a node's discovery configs
// and its retained topics, so that Home Assistant drops the device and no
// stale state stays on the broker.
#pragma once

#include <string>

#include "mqtt/broker_link.h"
#include "mqtt/topics.h"

namespace tavirel::mqtt {

// Connects link, clears, waits for the broker's acknowledgements and
// disconnects; the exit status (kExitStopped when every one was
// acknowledged).
[[nodiscard]] int removeDiscovery(BrokerLink& link, const Topics& topics, const std::string& node);

}  // namespace tavirel::mqtt
