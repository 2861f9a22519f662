// The two links tavirel-mqtt opens, from its options: the node's own, which
// keeps its session and leaves "offline" as its will, and the short one of
// --remove-discovery, which keeps nothing.
#pragma once

#include <optional>
#include <string>

#include "mqtt/broker_link.h"
#include "mqtt/options.h"
#include "mqtt/topics.h"

namespace tavirel::mqtt {

// Client id tavirel-NODE: QoS 1 commands sent while the node was away wait at
// the broker and run once on its return.
[[nodiscard]] LinkSettings nodeLink(const Options& options, std::optional<std::string> password,
                                    const Topics& topics);

// Client id tavirel-NODE-admin, a clean session and no will, so that the
// node's session and availability are left alone.
[[nodiscard]] LinkSettings adminLink(const Options& options, std::optional<std::string> password);

}  // namespace tavirel::mqtt
