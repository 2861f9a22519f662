// The signals configuration: one TOML file for the priorities of the lamp's
// signals, the local webhook and the build feeds, read and checked whole at
// start. Every error names the file and the line:
//
//   signals.toml:12: feed 'ci': interval: '5x' is not a duration
//
// [priorities]                      higher wins (0 to 1000; lamp/session/signal_kinds.h)
// on-air = 100, timed = 80, webhook = 50, feed = 30
// [webhook]                         the webhook runs only when this is given
// listen = "127.0.0.1:8787"         an address, never a name; loopback by default
// token-file = "~/.config/tavirel/webhook.token"
// [[feed]]                          one table per feed
// name = "ci"                       letters, digits, '.', '_', '-'
// url = "https://ci.example.com/cctray.xml"
// interval = "60s"                  at least 5s
// timeout = "10s"                   1s to 5m
// projects = ["api", "web"]         default: all
// failure = "red on", building = "yellow blink", success = "green on"
// priority = 30                     default: [priorities] feed
// ca-file = "/path/ca.pem"          default: the system's authorities
//
// Unknown keys are refused: a misspelt key would otherwise be a setting
// silently not taken. "~/" starts a path in the home directory; a relative
// path is taken from the file's own directory.
#pragma once

#include "lamp/lamp_selector.h"
#include "lamp/session/signal_kinds.h"
#include "signals/config/config_places.h"
#include "signals/feed/feed_settings.h"
#include "signals/webhook/listen_text.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavirel::sources {

// [priorities]: a key for each kind of signal, its range the session's.
using Priorities = SignalPriorities;

struct WebhookConfig {
    std::string address = std::string(webhook::kDefaultAddress);  // IPv4 or IPv6, as written (no brackets)
    std::uint16_t port = webhook::kDefaultPort;
    std::string tokenFile;  // UTF-8; default: webhook.token beside the configuration
    // Beyond loopback: TLS, or plain HTTP said out loud.
    std::string tlsCert;
    std::string tlsKey;
    bool plainHttp = false;

    friend bool operator==(const WebhookConfig&, const WebhookConfig&) = default;
};

struct FeedConfig {
    FeedSettings feed;
    int priority = kindInfo(SignalKind::Feed).priority;  // [priorities] feed, unless the feed names its own
    // lamp = "SELECTOR": the lamps its verdicts show on, among those the
    // program holds; none: every one. Matching none is no error: the
    // program may hold that lamp another time.
    std::vector<LampSelector> lamps;

    friend bool operator==(const FeedConfig&, const FeedConfig&) = default;
};

struct SignalsConfig {
    Priorities priorities;
    std::optional<WebhookConfig> webhook;  // none: no [webhook] table, no webhook
    std::vector<FeedConfig> feeds;

    friend bool operator==(const SignalsConfig&, const SignalsConfig&) = default;
};

// The longest configuration file read: far above any real one.
inline constexpr std::size_t kMaxConfigBytes = 1024 * 1024;

// The shortest interval a feed may be read at: CI servers are shared, and a
// build light needs no faster news than this.
inline constexpr std::chrono::milliseconds kShortestInterval = std::chrono::seconds{5};

struct SignalsConfigLoad {
    std::optional<SignalsConfig> config;  // none when errors holds anything
    std::vector<std::string> errors;      // one line each, "FILE:LINE: ..."
    bool missing = false;                 // the file does not exist (errors says so too)
};

// Paths are UTF-8 text (text/path_text.h).
// text: the file's contents; source: the name errors start with;
// directory: where relative paths in it start.
[[nodiscard]] SignalsConfigLoad parseSignalsConfig(std::string_view text, std::string_view source,
                                                   std::string_view directory, const ConfigPlaces& places);

// Reads the file at path (errors start with path as given).
[[nodiscard]] SignalsConfigLoad loadSignalsConfig(const std::string& path, const ConfigPlaces& places);

}  // namespace tavirel::sources
