#include "mqtt/options.h"

#include <algorithm>
#include <charconv>

#include "mqtt/exit_status.h"
#include "mqtt/option_checks.h"
#include "options/command_line.h"
#include "text/outside_text.h"

namespace tavirel::mqtt {

namespace {

ParseResult fail(std::string message) {
    return {std::nullopt, std::move(message)};
}

bool isNameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// Every topic is a prefix, a name and a fixed suffix. Held well below MQTT's
// 65535 bytes, so that no topic this program builds can be refused for its
// length.
constexpr std::size_t kMaxPrefixBytes = 128;
constexpr std::size_t kMaxNameBytes = 64;
// MQTT strings are at most 65535 bytes; a user name far shorter than that.
constexpr std::size_t kMaxUsernameBytes = 256;

// Why a topic prefix cannot be the root of every topic this node subscribes
// to and publishes, or empty when it can. The broker refuses a topic that is
// not UTF-8 or holds a NUL; a wildcard or an empty level would subscribe to
// more than this node's topics; the other control characters are refused so
// that a prefix cannot hide in a log line or a broker browser.
std::string prefixProblem(std::string_view prefix) {
    if (prefix.size() > kMaxPrefixBytes)
        return "is longer than " + std::to_string(kMaxPrefixBytes) + " bytes";
    if (!text::isUtf8(prefix)) return "is not UTF-8";
    if (text::hasControlCharacter(prefix)) return "holds a control character";
    if (prefix.find_first_of("+#") != std::string_view::npos) return "holds an MQTT wildcard ('+' or '#')";
    if (prefix.find(' ') != std::string_view::npos) return "holds a space";
    if (prefix.front() == '$') return "starts with '$' (topics of the broker's own)";
    if (prefix.front() == '/' || prefix.back() == '/' || prefix.find("//") != std::string_view::npos) {
        return "has an empty level";
    }
    return topicPrefixProblem(prefix);
}

// A host name, or an IPv6 address (with an optional zone) from inside the
// brackets.
bool isValidHost(std::string_view host, bool bracketed) {
    return bracketed ? isIpv6Literal(host) : isHostName(host);
}

std::optional<int> parsePort(std::string_view port) {
    if (port.empty() || port.size() > 5 ||
        !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    int value = 0;
    std::from_chars(port.data(), port.data() + port.size(), value);
    if (value < 1 || value > 65535) return std::nullopt;
    return value;
}

}  // namespace

std::optional<BrokerAddress> parseBrokerUrl(std::string_view url) {
    BrokerAddress address;
    if (url.starts_with("mqtt://")) {
        url.remove_prefix(7);
    } else if (url.starts_with("mqtts://")) {
        url.remove_prefix(8);
        address.tls = true;
        address.port = 8883;
    } else {
        return std::nullopt;
    }
    if (!url.empty() && url.back() == '/') url.remove_suffix(1);
    // An IPv6 address is always in brackets: without them "::1" or
    // "fe80::1" cannot be told from a host and a port.
    const bool bracketed = url.starts_with("[");
    std::string_view host;
    std::string_view rest;
    if (bracketed) {
        const auto close = url.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        host = url.substr(1, close - 1);
        rest = url.substr(close + 1);
    } else {
        const auto colon = url.find(':');
        host = url.substr(0, colon);
        rest = colon == std::string_view::npos ? std::string_view() : url.substr(colon);
    }
    if (!isValidHost(host, bracketed)) return std::nullopt;
    if (!rest.empty()) {
        if (rest.front() != ':') return std::nullopt;
        const auto port = parsePort(rest.substr(1));
        if (!port) return std::nullopt;
        address.port = *port;
    }
    address.host = std::string(host);
    return address;
}

std::string nodeNameFromHost(std::string_view hostName) {
    std::string node;
    for (char c : hostName) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        node += isNameCharacter(c) ? c : '_';
    }
    if (node.size() > kMaxNameBytes) node.resize(kMaxNameBytes);
    return node.empty() ? std::string("lamp") : node;
}

bool isValidName(std::string_view name) {
    return !name.empty() && name.size() <= kMaxNameBytes &&
           std::all_of(name.begin(), name.end(), isNameCharacter);
}

ParseResult parseOptions(std::span<const std::string_view> args, std::string_view hostName) {
    // The usage and the options are helpText()'s; this reads them.
    CLI::App app("", "tavirel-mqtt");
    options::prepare(app, TAVIREL_VERSION, kExitStatuses);
    CLI::Option* broker = options::valued(app, "--broker", "");
    CLI::Option* caFile = options::valued(app, "--ca-file", "");
    CLI::Option* username = options::valued(app, "--username", "");
    CLI::Option* passwordFile = options::valued(app, "--password-file", "");
    CLI::Option* node = options::valued(app, "--node", "");
    CLI::Option* prefix = options::valued(app, "--prefix", "");
    CLI::Option* group = options::valued(app, "--group", "");
    CLI::Option* discoveryPrefix = options::valued(app, "--discovery-prefix", "");
    CLI::Option* device = options::valued(app, "--device", "");
    CLI::Option* noDiscovery = options::flag(app, "--no-discovery", "");
    CLI::Option* removeDiscovery = options::flag(app, "--remove-discovery", "");
    // Known, so that it is refused in words of its own and never echoed.
    CLI::Option* password = options::valued(app, "--password", "");

    Options options;
    options.node = nodeNameFromHost(hostName);
    const options::Reading reading = options::read(app, args);
    switch (reading.outcome) {
        case options::Outcome::Help: options.mode = Mode::Help; return {options, {}};
        case options::Outcome::Version: options.mode = Mode::Version; return {options, {}};
        case options::Outcome::Refused: return fail(reading.refusal);
        case options::Outcome::Go: break;
    }
    if (password->count() > 0) {
        return fail(
            "the password is never taken from the command line (other users can read it there); "
            "use --password-file FILE or TAVIREL_MQTT_PASSWORD");
    }
    // Every option that takes a value, in the order --help lists them.
    for (const CLI::Option* valuedOption :
         {broker, caFile, username, passwordFile, node, prefix, group, discoveryPrefix, device}) {
        for (const std::string& value : options::allValues(*valuedOption)) {
            if (value.empty())
                return fail("option " + text::quoted(valuedOption->get_name()) + " needs a value");
        }
    }
    if (const auto given = options::lastValue(*broker)) {
        const auto address = parseBrokerUrl(*given);
        if (!address)
            return fail("malformed broker " + text::quoted(*given) +
                        " (mqtt://HOST[:PORT] or mqtts://HOST[:PORT]; IPv6 in brackets: mqtt://[::1]:1883)");
        options.broker = *address;
    }
    options.caFile = options::lastValue(*caFile);
    if (const auto given = options::lastValue(*username)) {
        // MQTT carries a user name as UTF-8; libmosquitto would refuse it
        // only at the first connection.
        if (given->size() > kMaxUsernameBytes || !text::isUtf8(*given) || text::hasControlCharacter(*given) ||
            !mqttStringProblem(*given).empty()) {
            return fail("user name " + text::quoted(*given) +
                        " must be UTF-8 without control characters or noncharacters, at most " +
                        std::to_string(kMaxUsernameBytes) + " bytes");
        }
        options.username = *given;
    }
    options.passwordFile = options::lastValue(*passwordFile);
    if (const auto given = options::lastValue(*node)) {
        if (!isValidName(*given))
            return fail("node name " + text::quoted(*given) + " must be made of a-z, 0-9, _ and -, at most " +
                        std::to_string(kMaxNameBytes) + " bytes");
        options.node = *given;
    }
    for (const std::string& given : options::allValues(*group)) {
        if (!isValidName(given))
            return fail("group name " + text::quoted(given) + " must be made of a-z, 0-9, _ and -, at most " +
                        std::to_string(kMaxNameBytes) + " bytes");
        if (std::find(options.groups.begin(), options.groups.end(), given) == options.groups.end()) {
            options.groups.push_back(given);
        }
    }
    for (const auto& [option, target] :
         {std::pair{prefix, &options.prefix}, std::pair{discoveryPrefix, &options.discoveryPrefix}}) {
        const auto given = options::lastValue(*option);
        if (!given) continue;
        if (const std::string problem = prefixProblem(*given); !problem.empty()) {
            return fail("topic prefix " + text::quoted(*given) + " " + problem);
        }
        *target = *given;
    }
    options.devicePath = options::lastValue(*device);
    options.discovery = noDiscovery->count() == 0;
    if (removeDiscovery->count() > 0) options.mode = Mode::RemoveDiscovery;

    if (options.caFile && !options.broker.tls) return fail("option '--ca-file' needs an mqtts:// broker");
    if (options.passwordFile && !options.username) return fail("option '--password-file' needs '--username'");
    if (options.mode == Mode::RemoveDiscovery && !options.discovery) {
        return fail("'--remove-discovery' and '--no-discovery' contradict each other");
    }
    return {options, {}};
}

std::string helpText() {
    return R"(Usage: tavirel-mqtt [OPTIONS]
       tavirel-mqtt [OPTIONS] --remove-discovery
       tavirel-mqtt --help | --version

Drives the USB signal lamp from an MQTT broker, and announces it to Home
Assistant through MQTT discovery. Topics live under PREFIX/NODE/ (see
docs/mqtt.md): green/set, red/set, yellow/set (Home Assistant's JSON light
schema), all_off/set, command (lampctl's words), and the retained
availability, */state and lamp topics this program publishes.

  --broker URL            mqtt://HOST[:PORT] (default mqtt://localhost:1883)
                          or mqtts://HOST[:PORT] (TLS, default port 8883)
  --ca-file FILE          CA certificate(s) for mqtts (default: the system's)
  --username NAME         user name on the broker
  --password-file FILE    the password is the first line of FILE; without it
                          the environment variable TAVIREL_MQTT_PASSWORD is used
  --node NAME             this lamp's name in topics (default: the host name,
                          lower-cased, other characters than a-z 0-9 _ - as _)
  --prefix PREFIX         root of this program's topics (default tavirel)
  --group NAME            also obey PREFIX/group/NAME/...; may be repeated
  --discovery-prefix P    Home Assistant's discovery prefix (default homeassistant)
  --no-discovery          publish no discovery configs
  --remove-discovery      remove this node's discovery configs, then exit
  --device PATH           drive the lamp at PATH instead of the first one found
                          (commands then go straight to the lamp, never to
                          a running tray program)

  -h, --help              print this usage
  --version               print the version

)" + options::exitStatusText(kExitStatuses);
}

}  // namespace tavirel::mqtt
