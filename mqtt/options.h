// tavirel-mqtt's command line: where the broker is, how this node is named on
// it, and which lamp it drives; or why the line makes no sense. Parsing opens
// no connection and no device, so a malformed line changes nothing.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lamp/lamp_selector.h"

namespace tavirel::mqtt {

// MQTT's ports: plain and over TLS.
inline constexpr int kPlainPort = 1883;
inline constexpr int kTlsPort = 8883;

struct BrokerAddress {
    bool tls = false;
    std::string host = "localhost";
    int port = kPlainPort;
};

enum class Mode { Run, RemoveDiscovery, Help, Version };

struct Options {
    Mode mode = Mode::Run;
    BrokerAddress broker;
    std::optional<std::string> caFile;  // mqtts only; the system's CAs without it
    std::optional<std::string> username;
    std::optional<std::string> passwordFile;  // the password is never on the command line
    std::string node;
    std::string prefix = "tavirel";
    std::string discoveryPrefix = "homeassistant";
    bool discovery = true;
    // --lamp, --all, --device: which lamps; none: the first lamp found (and
    // commands to the running tray when there is one).
    std::vector<LampSelector> lamps;
    std::vector<std::string> groups;
};

struct ParseResult {
    std::optional<Options> options;
    std::string error;  // one line naming the problem when options is empty
    // Mode::Help and Mode::Version: what to print, as the shared command
    // line (options/) makes it from the option table.
    std::string printed;
};

// args excludes the program name; hostName gives the default node name.
[[nodiscard]] ParseResult parseOptions(std::span<const std::string_view> args, std::string_view hostName);

// "mqtt://HOST[:PORT]" or "mqtts://HOST[:PORT]". HOST is a host name or
// IPv4 address (mqtt/option_checks.h), or an IPv6 address in brackets
// ("[::1]", "[fe80::1%eth0]"); nullopt for anything else.
[[nodiscard]] std::optional<BrokerAddress> parseBrokerUrl(std::string_view url);

// The host name lower-cased, with every character outside [a-z0-9_-]
// replaced by '_', cut to a valid name's length: node names become topic
// levels and discovery ids.
[[nodiscard]] std::string nodeNameFromHost(std::string_view hostName);

// --all (or --lamp all): every lamp attached, also those plugged in later.
[[nodiscard]] bool drivesEveryLamp(const Options& options);

// Whether the lamps are each a device and topics of their own: --all (or
// --lamp all), or selectors that chose more than one lamp.
[[nodiscard]] bool eachLampApart(const Options& options, std::size_t chosen);

// A node or group name: one topic level of [a-z0-9_-], at most 64 bytes.
[[nodiscard]] bool isValidName(std::string_view name);

}  // namespace tavirel::mqtt
