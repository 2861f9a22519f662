#include "mqtt/options.h"

#include <algorithm>
#include <charconv>

namespace tavirel::mqtt {

namespace {

ParseResult fail(std::string message) {
    return {std::nullopt, std::move(message)};
}

std::string quoted(std::string_view word) {
    return "'" + std::string(word) + "'";
}

bool isNameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// A topic prefix may have several levels but no wildcard, no empty level and
// no NUL: it is the root of every topic this node subscribes to.
bool isValidPrefix(std::string_view prefix) {
    if (prefix.empty() || prefix.front() == '/' || prefix.back() == '/') return false;
    if (prefix.find("//") != std::string_view::npos) return false;
    return std::none_of(prefix.begin(), prefix.end(),
                        [](char c) { return c == '+' || c == '#' || c == '\0' || c == ' '; });
}

// Options that take a value: "--name VALUE" or "--name=VALUE".
constexpr std::string_view kValued[] = {"--broker",           "--ca-file", "--username",
                                        "--password-file",    "--node",    "--prefix",
                                        "--discovery-prefix", "--device",  "--group"};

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
    std::string_view host = url;
    std::string_view port;
    if (url.starts_with("[")) {
        const auto close = url.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        host = url.substr(1, close - 1);
        const std::string_view rest = url.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') return std::nullopt;
            port = rest.substr(1);
            if (port.empty()) return std::nullopt;
        }
    } else if (const auto colon = url.rfind(':'); colon != std::string_view::npos) {
        host = url.substr(0, colon);
        port = url.substr(colon + 1);
        if (port.empty()) return std::nullopt;
    }
    if (host.empty() || host.find_first_of("/@?# ") != std::string_view::npos) return std::nullopt;
    if (!port.empty()) {
        int value = 0;
        const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
        if (error != std::errc{} || end != port.data() + port.size() || value < 1 || value > 65535) {
            return std::nullopt;
        }
        address.port = value;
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
    return node.empty() ? std::string("lamp") : node;
}

bool isValidName(std::string_view name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), isNameCharacter);
}

ParseResult parseOptions(std::span<const std::string_view> args, std::string_view hostName) {
    Options options;
    options.node = nodeNameFromHost(hostName);
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view arg = args[i];
        if (arg == "--help" || arg == "-h") {
            options.mode = Mode::Help;
            return {options, {}};
        }
        if (arg == "--version") {
            options.mode = Mode::Version;
            return {options, {}};
        }
        if (arg == "--no-discovery") {
            options.discovery = false;
            continue;
        }
        if (arg == "--remove-discovery") {
            options.mode = Mode::RemoveDiscovery;
            continue;
        }
        if (arg == "--password" || arg.starts_with("--password=")) {
            return fail(
                "the password is never taken from the command line (other users can read it there); "
                "use --password-file FILE or TAVIREL_MQTT_PASSWORD");
        }

        std::string_view name = arg;
        std::optional<std::string_view> value;
        if (const auto equals = arg.find('='); arg.starts_with("--") && equals != std::string_view::npos) {
            name = arg.substr(0, equals);
            value = arg.substr(equals + 1);
        }
        if (std::find(std::begin(kValued), std::end(kValued), name) == std::end(kValued)) {
            return fail(arg.starts_with("-") ? "unknown option " + quoted(arg)
                                             : "unexpected argument " + quoted(arg));
        }
        if (!value) {
            if (i + 1 >= args.size()) return fail("option " + quoted(name) + " needs a value");
            value = args[++i];
        }
        if (value->empty()) return fail("option " + quoted(name) + " needs a value");
        const std::string text(*value);

        if (name == "--broker") {
            const auto address = parseBrokerUrl(text);
            if (!address)
                return fail("malformed broker " + quoted(text) +
                            " (mqtt://HOST[:PORT] or mqtts://HOST[:PORT])");
            options.broker = *address;
        } else if (name == "--ca-file") {
            options.caFile = text;
        } else if (name == "--username") {
            options.username = text;
        } else if (name == "--password-file") {
            options.passwordFile = text;
        } else if (name == "--node") {
            if (!isValidName(text))
                return fail("node name " + quoted(text) + " must be made of a-z, 0-9, _ and -");
            options.node = text;
        } else if (name == "--group") {
            if (!isValidName(text))
                return fail("group name " + quoted(text) + " must be made of a-z, 0-9, _ and -");
            if (std::find(options.groups.begin(), options.groups.end(), text) == options.groups.end()) {
                options.groups.push_back(text);
            }
        } else if (name == "--prefix" || name == "--discovery-prefix") {
            if (!isValidPrefix(text)) {
                return fail("topic prefix " + quoted(text) +
                            " must not be empty or hold '+', '#', spaces or empty levels");
            }
            (name == "--prefix" ? options.prefix : options.discoveryPrefix) = text;
        } else if (name == "--device") {
            options.devicePath = text;
        }
    }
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

Exit status: 0 stopped by SIGTERM or SIGINT (or discovery removed); 1 the
broker refused the user name or password, or the TLS handshake failed;
2 malformed command line.
)";
}

}  // namespace tavirel::mqtt
