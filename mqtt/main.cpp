// tavirel-mqtt: the lamp on an MQTT broker, with Home Assistant discovery.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hid/lamp_watch.h"
#include "hid/platform_factory.h"
#include "lamp/lamp_record.h"
#include "lamp/lamp_selector.h"
#include "mqtt/broker_link.h"
#include "mqtt/exit_status.h"
#include "mqtt/lamp_runner.h"
#include "mqtt/link_settings.h"
#include "mqtt/node.h"
#include "mqtt/options.h"
#include "mqtt/password_file.h"
#include "mqtt/remove_discovery.h"
#include "mqtt/topics.h"
#include "posix/stop_signals.h"
#include "state/kept_signals.h"
#include "text/outside_text.h"

namespace {

constexpr const char* kPasswordVariable = "TAVIREL_MQTT_PASSWORD";

std::string hostName() {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0) return {};
    return name;
}

// The password comes from a file or the environment, never from argv, which
// every user of the machine can read. The variable is removed once read so
// that nothing this program starts inherits it.
std::optional<std::string> readPassword(const tavirel::mqtt::Options& options, std::string& error) {
    using namespace tavirel::mqtt;
    if (options.passwordFile) {
        const std::string shown = tavirel::text::shown(*options.passwordFile);
        PasswordRead read = readPasswordFile(*options.passwordFile);
        if (!read.password) {
            error = "refusing the password file " + shown + ": " + read.problem;
            return std::nullopt;
        }
        if (read.worldReadable) {
            std::fprintf(stderr, "tavirel-mqtt: warning: %s is readable by every user (chmod 600 it)\n",
                         shown.c_str());
        }
        return std::move(read.password);
    }
    if (const char* value = std::getenv(kPasswordVariable)) {
        std::string password = value;
        unsetenv(kPasswordVariable);
        if (const std::string problem = passwordProblem(password); !problem.empty()) {
            error = std::string("refusing ") + kPasswordVariable + ": " + problem;
            return std::nullopt;
        }
        return password;
    }
    return std::nullopt;
}

// Which lamps the node drives and how its topics lay them out: no selector,
// the first lamp found (through the running tray when there is one); else
// each lamp chosen, found by its id wherever it is plugged in. A lamp plugged
// in later is one of them only with "all" (the node's LampArrivals).
struct NodeLamps {
    std::vector<std::optional<tavirel::LampRecord>> chosen;
    std::optional<tavirel::mqtt::Topics> topics;
    std::string refusal;  // a selector matched nothing
};

NodeLamps chooseLamps(const tavirel::mqtt::Options& options, tavirel::HidPlatform& platform) {
    using namespace tavirel::mqtt;
    NodeLamps chosen;
    if (options.lamps.empty()) {
        chosen.chosen.emplace_back();
        chosen.topics.emplace(options);
        return chosen;
    }
    const auto records = tavirel::lampRecords(platform);
    const tavirel::LampChoice choice = tavirel::chooseLamps(records, options.lamps);
    if (choice.refused()) {
        chosen.refusal = choice.refusal;
        return chosen;
    }
    std::vector<LampPlace> places;
    for (const tavirel::LampRecord& record : choice.lamps) {
        places.push_back({record.id, record.maker, record.model, record.serial,
                          record.driver ? record.driver->lights : tavirel::drivers::LightSet::ThreeLeds});
        chosen.chosen.emplace_back(record);
    }
    if (eachLampApart(options, places.size())) {
        chosen.topics.emplace(options, std::move(places));
    } else {
        // An unlisted path names no maker: our own lamp's device, as before.
        const bool named = !choice.lamps.empty() && choice.lamps.front().driver != nullptr;
        chosen.topics.emplace(options,
                              named ? std::optional<LampPlace>(std::move(places.front())) : std::nullopt);
    }
    return chosen;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace tavirel::mqtt;
    const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const ParseResult parsed = parseOptions(args, hostName());
    if (!parsed.options) {
        std::cerr << "tavirel-mqtt: " << parsed.error << " (try 'tavirel-mqtt --help')\n";
        return kExitUsage;
    }
    const Options& options = *parsed.options;
    if (options.mode == Mode::Help || options.mode == Mode::Version) {
        std::cout << parsed.printed;
        return 0;
    }
    std::string error;
    auto password = readPassword(options, error);
    if (!error.empty()) {
        std::cerr << "tavirel-mqtt: " << error << '\n';
        return kExitUsage;
    }
    if (password && !options.username) {
        std::cerr << "tavirel-mqtt: " << kPasswordVariable << " is set but '--username' is not given\n";
        return kExitUsage;
    }

    // It stays up and runs command after command: the lamp's search may keep
    // the bus's list between them.
    const auto platform = tavirel::makeLongLivedHidPlatform();
    NodeLamps lamps = chooseLamps(options, *platform);
    if (!lamps.refusal.empty()) {
        std::cerr << "tavirel-mqtt: " << lamps.refusal << '\n';
        return kExitFatal;
    }
    const Topics& topics = *lamps.topics;
    MosquittoLibrary library;
    if (options.mode == Mode::RemoveDiscovery) {
        BrokerLink link(adminLink(options, std::move(password)), nullptr);
        return removeDiscovery(link, topics, options.node);
    }

    // SIGTERM and SIGINT: readable on a descriptor the main loop polls.
    const tavirel::posix::StopSignals stops;
    if (!stops) {
        std::perror("tavirel-mqtt: signalfd");
        return kExitFatal;
    }
    // One runner, and so one session, for each lamp.
    std::vector<std::unique_ptr<LampRunner>> runners;
    std::vector<std::reference_wrapper<LampRunner>> driven;
    std::vector<tavirel::HeldSession> held;
    for (auto& chosen : lamps.chosen) {
        std::string id = chosen ? chosen->id : std::string();
        runners.push_back(std::make_unique<LampRunner>(*platform, std::move(chosen)));
        driven.emplace_back(*runners.back());
        held.push_back({std::move(id), &runners.back()->session()});
    }
    // The timed states set over MQTT outlast the program (state/kept_signals.h),
    // in a file of this node's own: two nodes of one user keep theirs apart.
    tavirel::state::KeptSignals kept(
        tavirel::state::keptSignalsPath("tavirel-mqtt-" + options.node, &std::getenv),
        [held] { return held; },
        [](const std::string& line) { std::cerr << "tavirel-mqtt: " << line << '\n'; });
    for (auto& runner : runners) runner->onSignalsChanged([&kept] { kept.changed(); });
    kept.restore();
    // Lamps coming and going: one plugged back in shows again what it showed.
    // With --all, lamps plugged in later are the node's too.
    Node node(options, topics, std::move(driven), nodeLink(options, std::move(password), topics), stops.fd(),
              tavirel::makeLampWatch(),
              drivesEveryLamp(options) ? std::make_unique<LampArrivals>(*platform, tavirel::makeHidPlatform())
                                       : nullptr);
    return node.run();
}
