#include "mqtt/options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>

#include "mqtt/exit_status.h"
#include "mqtt/option_checks.h"
#include "options/command_line.h"
#include "options/lamp_selection.h"
#include "text/outside_text.h"

namespace tavirel::mqtt {

namespace {

ParseResult fail(std::string message) {
    return {std::nullopt, std::move(message), {}};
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
        address.port = kTlsPort;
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

bool drivesEveryLamp(const Options& options) {
    return std::any_of(options.lamps.begin(), options.lamps.end(),
                       [](const LampSelector& s) { return s.kind == LampSelector::Kind::All; });
}

bool eachLampApart(const Options& options, std::size_t chosen) {
    return drivesEveryLamp(options) || chosen > 1;
}

bool isValidName(std::string_view name) {
    return !name.empty() && name.size() <= kMaxNameBytes &&
           std::all_of(name.begin(), name.end(), isNameCharacter);
}

namespace {

// The one option table: what --help prints is made from it, and parseOptions
// reads it. Relations between options are CLI11's own (needs, excludes).
struct Table {
    CLI::App app{R"(Drives the USB signal lamp from an MQTT broker, and announces it to Home
Assistant through MQTT discovery. Topics live under PREFIX/NODE/ (see
docs/mqtt.md): green/set, red/set, yellow/set (Home Assistant's JSON light
schema), all_off/set, command (lampctl's words), timed/set, and the retained
availability, */state, signals and lamp topics this program publishes.)",
                 "tavirel-mqtt"};
    CLI::Option* broker;
    CLI::Option* caFile;
    CLI::Option* username;
    CLI::Option* passwordFile;
    CLI::Option* node;
    CLI::Option* prefix;
    CLI::Option* group;
    CLI::Option* discoveryPrefix;
    CLI::Option* noDiscovery;
    CLI::Option* removeDiscovery;
    options::LampFlags lamps;

    Table() {
        options::prepare(app, TAVIREL_VERSION, kExitStatuses,
                         {{"tavirel-mqtt [OPTIONS]", "tavirel-mqtt [OPTIONS] --remove-discovery",
                           "tavirel-mqtt --help | --version"},
                          {}});
        const BrokerAddress plain;
        broker =
            options::valued(app, "--broker",
                            "mqtt://HOST[:PORT] (default mqtt://" + plain.host + ":" +
                                std::to_string(kPlainPort) + ")\nor mqtts://HOST[:PORT] (TLS, default port " +
                                std::to_string(kTlsPort) + ");\nIPv6 in brackets: mqtt://[::1]")
                ->option_text("URL");
        caFile = options::valued(app, "--ca-file", "CA certificate(s) for mqtts (default: the system's)")
                     ->option_text("FILE");
        username = options::valued(app, "--username", "user name on the broker")->option_text("NAME");
        passwordFile = options::valued(app, "--password-file",
                                       "the password is the one line of FILE (needs --username);\n"
                                       "without it the environment variable TAVIREL_MQTT_PASSWORD")
                           ->option_text("FILE");
        node = options::valued(app, "--node",
                               "this lamp's name in topics (default: the host name,\n"
                               "lower-cased, other characters than a-z 0-9 _ - as _)")
                   ->option_text("NAME");
        prefix = options::valued(app, "--prefix", "root of this program's topics (default tavirel)")
                     ->option_text("PREFIX");
        group = options::valued(app, "--group", "also obey PREFIX/group/NAME/...; may be repeated")
                    ->option_text("NAME");
        discoveryPrefix = options::valued(app, "--discovery-prefix",
                                          "Home Assistant's discovery prefix (default homeassistant)")
                              ->option_text("PREFIX");
        noDiscovery = options::flag(app, "--no-discovery", "publish no discovery configs");
        removeDiscovery = options::flag(app, "--remove-discovery",
                                        "remove this node's discovery configs and retained topics,\n"
                                        "then exit; not with --no-discovery");
        lamps = options::addLampOptions(app, options::DeviceOption::With);
        lamps.device
            ->description(
                "drive the lamp at PATH instead of the first one found\n"
                "(commands then go straight to the lamp, never to a\n"
                "running tray program)")
            ->option_text("PATH");
        lamps.lamp
            ->description(
                "drive these lamps: N (as lampctl list numbers them),\n"
                "serial:S, port:P, a device path or all; comma-separated\n"
                "or repeated. Several: each lamp its own topics under\n"
                "PREFIX/NODE/lamps/ID/ and its own Home Assistant device")
            ->option_text("SELECTOR");
        lamps.all->description("drive every lamp attached (--lamp all)");

        passwordFile->needs(username);
        // A CA file is for TLS: it needs a broker given, and that one mqtts
        // (a value CLI11 does not judge; parseOptions does).
        caFile->needs(broker);
        removeDiscovery->excludes(noDiscovery);
    }
};

}  // namespace

ParseResult parseOptions(std::span<const std::string_view> args, std::string_view hostName) {
    Table table;
    CLI::App& app = table.app;
    Options options;
    options.node = nodeNameFromHost(hostName);
    // The password is refused before anything else is judged: no refusal of
    // another option may echo it.
    for (const std::string_view arg : args) {
        if (arg == "--password" || arg.starts_with("--password=")) {
            return fail(
                "the password is never taken from the command line (other users can read it there); "
                "use --password-file FILE or TAVIREL_MQTT_PASSWORD");
        }
    }
    const options::Reading reading = options::read(app, args);
    switch (reading.outcome) {
        case options::Outcome::Help: options.mode = Mode::Help; return {options, {}, app.help()};
        case options::Outcome::Version:
            options.mode = Mode::Version;
            return {options, {}, app.version() + "\n"};
        case options::Outcome::Refused: return fail(reading.refusal);
        case options::Outcome::Go: break;
    }
    // Every option that takes a value, in the order --help lists them.
    for (const CLI::Option* valuedOption : {table.broker, table.caFile, table.username, table.passwordFile,
                                            table.node, table.prefix, table.group, table.discoveryPrefix}) {
        for (const std::string& value : options::allValues(*valuedOption)) {
            if (value.empty())
                return fail("option " + text::quoted(valuedOption->get_name()) + " needs a value");
        }
    }
    if (const auto given = options::lastValue(*table.broker)) {
        const auto address = parseBrokerUrl(*given);
        if (!address)
            return fail("malformed broker " + text::quoted(*given) +
                        " (mqtt://HOST[:PORT] or mqtts://HOST[:PORT]; IPv6 in brackets: mqtt://[::1]:" +
                        std::to_string(kPlainPort) + ")");
        options.broker = *address;
    }
    options.caFile = options::lastValue(*table.caFile);
    if (options.caFile && !options.broker.tls) return fail("option '--ca-file' needs an mqtts:// broker");
    if (const auto given = options::lastValue(*table.username)) {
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
    options.passwordFile = options::lastValue(*table.passwordFile);
    if (const auto given = options::lastValue(*table.node)) {
        if (!isValidName(*given))
            return fail("node name " + text::quoted(*given) + " must be made of a-z, 0-9, _ and -, at most " +
                        std::to_string(kMaxNameBytes) + " bytes");
        options.node = *given;
    }
    for (const std::string& given : options::allValues(*table.group)) {
        if (!isValidName(given))
            return fail("group name " + text::quoted(given) + " must be made of a-z, 0-9, _ and -, at most " +
                        std::to_string(kMaxNameBytes) + " bytes");
        if (std::find(options.groups.begin(), options.groups.end(), given) == options.groups.end()) {
            options.groups.push_back(given);
        }
    }
    for (const auto& [option, target] : {std::pair{table.prefix, &options.prefix},
                                         std::pair{table.discoveryPrefix, &options.discoveryPrefix}}) {
        const auto given = options::lastValue(*option);
        if (!given) continue;
        if (const std::string problem = prefixProblem(*given); !problem.empty()) {
            return fail("topic prefix " + text::quoted(*given) + " " + problem);
        }
        *target = *given;
    }
    SelectorParse lamps = options::lampSelectors(table.lamps);
    if (!lamps.error.empty()) return fail(lamps.error);
    options.lamps = std::move(lamps.selectors);
    options.discovery = table.noDiscovery->count() == 0;
    if (table.removeDiscovery->count() > 0) options.mode = Mode::RemoveDiscovery;
    return {options, {}, {}};
}

}  // namespace tavirel::mqtt
