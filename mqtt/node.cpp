#include "mqtt/node.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "lamp/duration.h"
#include "mqtt/exit_status.h"
#include "text/outside_text.h"

namespace tavirel::mqtt {

namespace {

// Leaving: how long the broker may take to acknowledge "offline".
constexpr std::chrono::seconds kOfflineAckTimeout{2};

// SUBACK's code for a subscription the broker refused.
constexpr int kSubscriptionRefused = 0x80;

// The lamp is there but this program's user may not open it; the tray that
// took the command names no path.
std::string noAccessLine(const std::string& path) {
    return "cannot open the lamp" + (path.empty() ? std::string() : " at " + text::forLog(path)) +
           ": permission denied; " + std::string(kNoAccessFix);
}

}  // namespace

Node::Node(const Options& options, LinkSettings link, LampRunner& lamp, int stopFd)
    : node_(options.node),
      discovery_(options.discovery),
      topics_(options),
      lamp_(lamp),
      stopFd_(stopFd),
      link_(std::move(link), this) {}

int Node::run() {
    if (lamp_.followsTray()) trayWatch_ = handover::TrayWatch::open();
    link_.start();
    while (link_.state() != BrokerLink::State::Failed) {
        pollfd fds[2] = {{stopFd_, POLLIN, 0}, {trayWatch_ ? trayWatch_->fd() : -1, 0, 0}};
        std::optional<std::chrono::milliseconds> wait;
        if (const auto wake = lamp_.wakeAt())
            wait = std::chrono::ceil<std::chrono::milliseconds>(*wake - SessionClock::now());
        if (trayWatch_) {
            fds[1].events = trayWatch_->events();
            if (const auto busWait = trayWatch_->timeout())
                wait = std::min(wait.value_or(*busWait), *busWait);
        }
        if (!link_.poll(fds, wait)) break;
        if (fds[0].revents & POLLIN) {
            // The session's end policy: a timed state this program keeps
            // ends with it, and what was lit before comes back.
            if (const auto ended = lamp_.stop()) report("the end of the timed state on stopping: ", *ended);
            stop();
            return kExitStopped;
        }
        // A press in the tray's own menu: its lights reach the state topics.
        if (trayWatch_ && trayWatch_->process() && link_.state() == BrokerLink::State::Up) {
            showLights();
            showSignals();
        }
        // This program's own timed state, its time up: what was lit before.
        if (const auto ended = lamp_.tick()) report("the end of the timed state: ", *ended);
    }
    logLine(link_.failure());
    return kExitFatal;
}

void Node::stop() {
    if (link_.state() == BrokerLink::State::Up) {
        // A clean DISCONNECT discards the will, so offline is said outright,
        // and acknowledged, before leaving.
        const int expected = link_.acknowledged() + 1;
        publish(topics_.availability(), "offline");
        (void)link_.waitUntil([&] { return link_.acknowledged() >= expected; }, kOfflineAckTimeout);
        link_.close();
    }
    logLine("stopped");
}

void Node::linkUp() {
    // Connected is said once the broker has granted the subscriptions.
    if (phase_ == Phase::Serving) phase_ = Phase::Resubscribing;
    // Subscriptions are made again on every connection: a broker that lost
    // its state (restarted without persistence) knows nothing of them.
    const std::vector<std::string> topics = topics_.subscriptions();
    if (const auto problem = link_.subscribe(topics)) {
        refused("cannot subscribe to the command topics under " + text::forLog(topics.front()) + " (" +
                *problem + ")");
        if (link_.state() == BrokerLink::State::Failed) return;
    }

    publish(topics_.availability(), "online");
    if (discovery_) {
        for (const Message& config : topics_.discoveryConfigs(TAVIREL_VERSION)) {
            publish(config.topic, config.payload);
        }
    }
    for (const auto& [colour, state] : states_.all()) publish(topics_.state(colour), statePayload(state));
    showLights();
    showSignals(true);
    if (!lampPresent_) {
        lampPresent_ = lamp_.lampPresent();
        if (*lampPresent_ == LampPresence::NoAccess) logLine(noAccessLine(lamp_.deniedLamp()));
    }
    publish(topics_.lamp(), std::string(presenceWord(*lampPresent_)));
}

void Node::refused(const std::string& what) {
    // At start a node that cannot hear or speak its topics is of no use and
    // must not say it is connected; later, the lamp keeps its state and the
    // next connection tries again.
    if (phase_ == Phase::Starting) {
        link_.fail(what);
    } else {
        logLine(what);
    }
}

void Node::subscribed(std::span<const int> granted) {
    const auto topics = topics_.subscriptions();
    for (std::size_t i = 0; i < granted.size(); ++i) {
        if (granted[i] == kSubscriptionRefused) {
            refused("the broker refused the subscription to " +
                    (i < topics.size() ? text::forLog(topics[i]) : std::string("a command topic")));
            return;
        }
    }
    if (phase_ == Phase::Serving) return;
    phase_ = Phase::Serving;
    logLine("connected to " + brokerName(link_.settings().broker) + " as node " + node_);
}

void Node::publish(const std::string& topic, const std::string& payload) {
    // Everything the node publishes is retained: a new subscriber (Home
    // Assistant after a restart) reads the state at once.
    if (const auto problem = link_.publish(topic, payload, true))
        refused("cannot publish to " + text::forLog(topic) + " (" + *problem + ")");
}

void Node::received(const mosquitto_message& message) {
    const std::string topic = message.topic ? message.topic : "";
    const auto command = topics_.commandOf(topic);
    if (!command) return;
    const std::string_view payload(static_cast<const char*>(message.payload),
                                   message.payload ? static_cast<std::size_t>(message.payloadlen) : 0);
    if (message.retain) {
        // It would run again at every start and every reconnection.
        logLine("ignored a retained message on " + text::forLog(topic) +
                " (clear it with: mosquitto_pub -r -n -t '" + text::forLog(topic) + "')");
        return;
    }
    const Translation translation = translate(*command, payload);
    if (!translation.request && !translation.endTimed) {
        logLine("ignored a message on " + text::forLog(topic) + ": " + text::forLog(translation.problem) +
                " [" + text::forLog(payload) + "]");
        return;
    }
    execute(topic, translation);
}

void Node::showLights() {
    showLights(lamp_.lights());
}

void Node::showLights(const Lights& lights) {
    for (const auto& [colour, state] : states_.follow(lights))
        publish(topics_.state(colour), statePayload(state));
}

void Node::showSignals(bool always) {
    const std::string payload = signalsPayload(lamp_.activeSignals(), std::chrono::system_clock::now());
    if (!always && publishedSignals_ == payload) return;
    publishedSignals_ = payload;
    publish(topics_.signals(), payload);
}

void Node::execute(const std::string& topic, const Translation& translation) {
    RunOutcome outcome;
    std::string what;
    if (translation.endTimed) {
        what = "the end of the timed state from " + text::forLog(topic) + ": ";
        outcome = lamp_.endTimed();
    } else if (translation.lasting) {
        what = std::string(describe(translation.request->operation).token) + " for " +
               formatDuration(*translation.lasting) + " from " + text::forLog(topic) + ": ";
        outcome = lamp_.runTimed(*translation.request, *translation.lasting);
    } else {
        what = std::string(describe(translation.request->operation).token) + " from " + text::forLog(topic) +
               ": ";
        outcome = lamp_.run(translation.request->operation, translation.request->autoOff);
    }
    report(what, outcome);
}

void Node::report(const std::string& what, const RunOutcome& outcome) {
    // What the lamp took is known even when a write failed part-way.
    if (outcome.lights) showLights(*outcome.lights);
    showSignals();
    if (outcome.refusal) {
        logLine(what + text::forLog(*outcome.refusal));
    } else if (outcome.trayProblem) {
        logLine(what + *outcome.trayProblem);
    } else if (outcome.result == CommandResult::NoAccess) {
        logLine(what + noAccessLine(lamp_.deniedLamp()));
    } else if (outcome.result != CommandResult::Done) {
        logLine(what + (outcome.result == CommandResult::NoLamp
                            ? "no lamp found"
                            : "writing to the lamp failed (was it pulled out?)"));
    }
    // Unknown after a tray that did not answer: keep what was last published.
    if (!outcome.lampPresent) return;
    lampPresent_ = *outcome.lampPresent;
    publish(topics_.lamp(), std::string(presenceWord(*lampPresent_)));
}

}  // namespace tavirel::mqtt
