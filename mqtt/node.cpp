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

}  // namespace

Node::Node(const Options& options, Topics topics, std::vector<std::reference_wrapper<LampRunner>> lamps,
           LinkSettings link, int stopFd, std::unique_ptr<LampWatch> lampWatch,
           std::unique_ptr<LampArrivals> arrivals)
    : node_(options.node),
      discovery_(options.discovery),
      topics_(std::move(topics)),
      stopFd_(stopFd),
      link_(std::move(link), this),
      lampWatch_(std::move(lampWatch)),
      arrivals_(std::move(arrivals)) {
    for (std::size_t i = 0; i < lamps.size(); ++i) {
        lamps_.push_back({lamps[i].get(),
                          i,
                          topics_.perLamp() ? topics_.lampId(i) : std::string(),
                          topics_.oneLight(i),
                          {},
                          {},
                          {},
                          {}});
    }
}

int Node::run() {
    // Only the one lamp a running tray may drive follows it: the tray's root,
    // or that lamp's own object there.
    if (lamps_.size() == 1 && lamps_[0].runner.followsTray())
        trayWatch_ = handover::TrayWatch::open(lamps_[0].runner.trayLamp());
    link_.start();
    while (link_.state() != BrokerLink::State::Failed) {
        pollfd fds[3] = {{stopFd_, POLLIN, 0},
                         {trayWatch_ ? trayWatch_->fd() : -1, 0, 0},
                         {lampWatch_ ? lampWatch_->fd() : -1, POLLIN, 0}};
        std::optional<std::chrono::milliseconds> wait;
        auto atMost = [&](std::chrono::milliseconds limit) { wait = std::min(wait.value_or(limit), limit); };
        for (const Lamp& lamp : lamps_) {
            if (const auto wake = lamp.runner.wakeAt())
                atMost(std::chrono::ceil<std::chrono::milliseconds>(*wake - SessionClock::now()));
        }
        if (looksLeft_ > 0)
            atMost(std::chrono::ceil<std::chrono::milliseconds>(nextLook_ - SessionClock::now()));
        if (trayWatch_) {
            fds[1].events = trayWatch_->events();
            if (const auto busWait = trayWatch_->timeout()) atMost(*busWait);
        }
        if (!link_.poll(fds, wait)) break;
        if (fds[0].revents & POLLIN) {
            // The session's end policy: a timed state this program keeps
            // ends with it, and what was lit before comes back.
            for (Lamp& lamp : lamps_) {
                if (const auto ended = lamp.runner.stop())
                    report(lamp, "the end of the timed state on stopping: ", *ended);
            }
            stop();
            return kExitStopped;
        }
        // A press in the tray's own menu: its lights reach the state topics.
        if (trayWatch_ && trayWatch_->process() && link_.state() == BrokerLink::State::Up) {
            showLights(lamps_[0]);
            showSignals(lamps_[0]);
        }
        // A lamp plugged back in shows again what its session shows; one
        // that is looked for again after a change may only now be openable.
        if ((fds[2].revents & POLLIN) && lampWatch_->changed()) {
            looksLeft_ = kLooksAfterChange;
            nextLook_ = SessionClock::now() + kLookAgainEvery;
            lookForLamps();
        } else if (looksLeft_ > 0 && SessionClock::now() >= nextLook_) {
            --looksLeft_;
            nextLook_ += kLookAgainEvery;
            lookForLamps();
        }
        // This program's own timed states, their time up: what was lit before.
        for (Lamp& lamp : lamps_) {
            if (const auto ended = lamp.runner.tick()) report(lamp, "the end of the timed state: ", *ended);
        }
    }
    logLine(link_.failure());
    return kExitFatal;
}

void Node::lookForLamps() {
    for (Lamp& lamp : lamps_) {
        const LampPresence presence = lamp.runner.lampsChanged();
        // Said at the next connection when the broker is away (linkUp).
        if (link_.state() != BrokerLink::State::Up) {
            lamp.present = presence;
            continue;
        }
        showLights(lamp);
        showSignals(lamp);
        showPresence(lamp, presence);
    }
    if (!arrivals_) return;
    std::vector<std::string> known;
    for (std::size_t i = 0; i < lamps_.size(); ++i) known.push_back(topics_.lampId(i));
    for (LampArrivals::Arrival& arrival : arrivals_->look(known)) addLamp(arrival);
}

void Node::addLamp(LampArrivals::Arrival& arrival) {
    const LampRecord& record = arrival.record;
    const std::size_t i =
        topics_.addLamp({record.id, record.maker, record.model, record.serial,
                         record.driver ? record.driver->lights : drivers::LightSet::ThreeLeds});
    lamps_.push_back({arrival.runner, i, topics_.lampId(i), topics_.oneLight(i), {}, {}, {}, {}});
    logLine("lamp " + text::forLog(record.id) + " plugged in: its topics under " +
            text::forLog(topics_.lampBase(i)));
    // Said at the next connection when the broker is away (linkUp).
    if (link_.state() != BrokerLink::State::Up) return;
    if (const auto problem = subscribe(topics_.subscriptions(i))) {
        refused("cannot subscribe to the command topics of lamp " + text::forLog(record.id) + " (" +
                *problem + ")");
    }
    // Every config again: those of the lamps there already are the same
    // retained words, which Home Assistant reads as no change.
    if (discovery_) {
        for (const Message& config : topics_.discoveryConfigs(TAVIREL_VERSION))
            publish(config.topic, config.payload);
    }
    Lamp& lamp = lamps_.back();
    showLights(lamp);
    showSignals(lamp, true);
    showPresence(lamp, lamp.runner.lampPresent());
}

std::optional<std::string> Node::subscribe(std::vector<std::string> topics) {
    auto problem = link_.subscribe(topics);
    if (!problem) subscribing_.push_back(std::move(topics));
    return problem;
}

void Node::showPresence(Lamp& lamp, LampPresence presence) {
    if (lamp.present == presence) return;
    if (presence == LampPresence::NoAccess)
        logLine((lamp.name.empty() ? "" : "lamp " + text::forLog(lamp.name) + ": ") +
                noAccessLine(lamp.runner.deniedLamp()));
    lamp.present = presence;
    publish(topics_.lamp(lamp.index), std::string(presenceWord(presence)));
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
    // What a lost connection left unacknowledged is answered by none.
    subscribing_.clear();
    const std::vector<std::string> topics = topics_.subscriptions();
    if (const auto problem = subscribe(topics)) {
        refused("cannot subscribe to the command topics under " + text::forLog(topics.front()) + " (" +
                *problem + ")");
        if (link_.state() == BrokerLink::State::Failed) return;
    }

    publish(topics_.availability(), "online");
    // What a node of one lamp kept retained, cleared now that it drives each
    // lamp apart: Home Assistant removes those entities.
    for (const std::string& topic : topics_.obsolete()) publish(topic, "");
    if (discovery_) {
        for (const Message& config : topics_.discoveryConfigs(TAVIREL_VERSION)) {
            publish(config.topic, config.payload);
        }
    }
    for (Lamp& lamp : lamps_) {
        if (lamp.oneLight) {
            if (const auto& state = lamp.light.published()) publish(topics_.lightState(lamp.index), *state);
        }
        for (const auto& [colour, state] : lamp.states.all())
            publish(topics_.state(colour, lamp.index), statePayload(state));
        showLights(lamp);
        showSignals(lamp, true);
        if (!lamp.present) {
            lamp.present = lamp.runner.lampPresent();
            if (*lamp.present == LampPresence::NoAccess)
                logLine((lamp.name.empty() ? "" : "lamp " + text::forLog(lamp.name) + ": ") +
                        noAccessLine(lamp.runner.deniedLamp()));
        }
        publish(topics_.lamp(lamp.index), std::string(presenceWord(*lamp.present)));
    }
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
    std::vector<std::string> topics;
    if (!subscribing_.empty()) {
        topics = std::move(subscribing_.front());
        subscribing_.pop_front();
    }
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
    // A lamp's own topic: its light of any colour, turned on without a
    // colour, shows the colour it showed last.
    Lamp* const only = command->lamp ? &lamps_[*command->lamp] : nullptr;
    const Translation translation =
        translate(command->suffix, payload, only ? only->light.lastColour() : kColours.front());
    if (!translation.request && !translation.endTimed) {
        logLine("ignored a message on " + text::forLog(topic) + ": " + text::forLog(translation.problem) +
                " [" + text::forLog(payload) + "]");
        return;
    }
    // The node's own and its groups' topics drive every lamp of the node.
    for (Lamp& lamp : lamps_) {
        if (!only || only == &lamp) execute(lamp, topic, translation);
    }
}

void Node::showLights(Lamp& lamp) {
    showLights(lamp, lamp.runner.lights());
}

void Node::showLights(Lamp& lamp, const Lights& lights) {
    if (lamp.oneLight) {
        if (const auto state = lamp.light.follow(lights)) publish(topics_.lightState(lamp.index), *state);
        return;
    }
    for (const auto& [colour, state] : lamp.states.follow(lights))
        publish(topics_.state(colour, lamp.index), statePayload(state));
}

void Node::showSignals(Lamp& lamp, bool always) {
    const LampRunner::ShownSignals shown = lamp.runner.shownSignals();
    const std::string payload = signalsPayload(shown.active, shown.notes, std::chrono::system_clock::now());
    if (!always && lamp.publishedSignals == payload) return;
    lamp.publishedSignals = payload;
    publish(topics_.signals(lamp.index), payload);
}

void Node::execute(Lamp& lamp, const std::string& topic, const Translation& translation) {
    RunOutcome outcome;
    std::string what;
    const std::string from = " from " + text::forLog(topic) + ": ";
    if (translation.endTimed) {
        what = "the end of the timed state" + from;
        outcome = lamp.runner.endTimed();
    } else if (translation.lasting) {
        what = std::string(describe(translation.request->operation).token) + " for " +
               formatDuration(*translation.lasting) + from;
        outcome = lamp.runner.runTimed(*translation.request, *translation.lasting);
    } else {
        what = std::string(describe(translation.request->operation).token) + from;
        outcome = lamp.runner.run(translation.request->operation, translation.request->autoOff);
    }
    report(lamp, what, outcome);
}

void Node::report(Lamp& lamp, const std::string& what, const RunOutcome& outcome) {
    // What the lamp took is known even when a write failed part-way.
    if (outcome.lights) showLights(lamp, *outcome.lights);
    showSignals(lamp);
    // Of several lamps, the line names which.
    const std::string line = (lamp.name.empty() ? "" : "lamp " + text::forLog(lamp.name) + ": ") + what;
    if (outcome.refusal) {
        logLine(line + text::forLog(*outcome.refusal));
    } else if (outcome.trayProblem) {
        logLine(line + *outcome.trayProblem);
    } else if (outcome.result == CommandResult::NoAccess) {
        logLine(line + noAccessLine(lamp.runner.deniedLamp()));
    } else if (outcome.result != CommandResult::Done) {
        logLine(line + (outcome.result == CommandResult::NoLamp
                            ? "no lamp found"
                            : "writing to the lamp failed (was it pulled out?)"));
    }
    // Unknown after a tray that did not answer: keep what was last published.
    if (!outcome.lampPresent) return;
    lamp.present = *outcome.lampPresent;
    publish(topics_.lamp(lamp.index), std::string(presenceWord(*lamp.present)));
}

}  // namespace tavirel::mqtt
