// The node's service on a broker link: obeys the command topics one message
// at a time in arrival order, and publishes availability, discovery, the
// lights, the signals and the lamp's presence. Runs on one thread, asleep in
// the link's poll() until the broker, a stop signal, the running tray, lamps
// coming or going or the end of a timed state needs it.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "handover/tray_watch.h"
#include "hid/lamp_watch.h"
#include "mqtt/broker_link.h"
#include "mqtt/lamp_arrivals.h"
#include "mqtt/lamp_runner.h"
#include "mqtt/messages.h"
#include "mqtt/options.h"
#include "mqtt/topics.h"

namespace tavirel::mqtt {

class Node : private LinkListener {
public:
    // lamps: one runner for each lamp of topics, in its order.
    // stopFd: readable when SIGTERM or SIGINT arrived (a signalfd).
    // lampWatch: tells when lamps came or went, so that one plugged back in
    // shows again what it showed; null: nothing to watch.
    // arrivals: with --all, where lamps plugged in after start come from
    // (each then one of the node's lamps, with its topics and Home Assistant
    // device); null: the lamps of the start only.
    Node(const Options& options, Topics topics, std::vector<std::reference_wrapper<LampRunner>> lamps,
         LinkSettings link, int stopFd, std::unique_ptr<LampWatch> lampWatch = nullptr,
         std::unique_ptr<LampArrivals> arrivals = nullptr);

    // Runs until a stop signal (exit 0) or a fault that retrying cannot mend
    // (exit 1).
    [[nodiscard]] int run();

private:
    enum class Phase {
        Starting,       // not yet subscribed once: a refusal ends the program
        Resubscribing,  // connected again, the subscriptions not yet granted
        Serving,
    };

    void linkUp() override;
    void received(const mosquitto_message& message) override;
    void subscribed(std::span<const int> granted) override;

    // One lamp of the node, and what its topics last said.
    struct Lamp {
        LampRunner& runner;
        std::size_t index;  // in topics_
        std::string name;   // for log lines: empty in the one-lamp layout, else the lamp's id
        bool oneLight;      // Home Assistant sees one light of any colour, not three
        PublishedStates states;
        PublishedLight light;  // oneLight's
        std::optional<std::string> publishedSignals;
        std::optional<LampPresence> present;
    };

    // A subscription or publication libmosquitto or the broker refused.
    void refused(const std::string& what);
    void publish(const std::string& topic, const std::string& payload);
    void stop();
    // Lamps came or went: each lamp's session looks for its lamp (one that
    // is back shows again what it showed), and its topics follow.
    void lookForLamps();
    // A lamp plugged in after start: one of the node's lamps from now on,
    // announced at once when the broker is there (else at the next
    // connection, as every lamp is).
    void addLamp(LampArrivals::Arrival& arrival);
    // Subscribes to these command topics, noting them for the SUBACK.
    [[nodiscard]] std::optional<std::string> subscribe(std::vector<std::string> topics);
    // Its presence, published when it changed.
    void showPresence(Lamp& lamp, LampPresence presence);
    void execute(Lamp& lamp, const std::string& topic, const Translation& translation);
    // After a command or the end of a timed state: the lights, the signals
    // and the lamp's presence, as they are now.
    void report(Lamp& lamp, const std::string& what, const RunOutcome& outcome);
    // Publishes the signals topic when it differs from the last one, or
    // always.
    void showSignals(Lamp& lamp, bool always = false);
    // Publishes the state topics of the lights that changed: these, or the
    // ones the lamp runner reads now.
    void showLights(Lamp& lamp);
    void showLights(Lamp& lamp, const Lights& lights);

    std::string node_;
    bool discovery_;
    Topics topics_;
    std::vector<Lamp> lamps_;
    int stopFd_;
    BrokerLink link_;
    Phase phase_ = Phase::Starting;
    // Tells when the running tray's lights change; null with a chosen lamp
    // or without a session bus.
    std::unique_ptr<handover::TrayWatch> trayWatch_;
    std::unique_ptr<LampWatch> lampWatch_;
    std::unique_ptr<LampArrivals> arrivals_;
    // The subscriptions sent and not yet acknowledged, in order: a SUBACK
    // answers the oldest.
    std::deque<std::vector<std::string>> subscribing_;
    // After a change the lamps are looked for again a few times
    // (hid/lamp_watch.h): how many looks are left, and when the next is due.
    int looksLeft_ = 0;
    SessionClock::time_point nextLook_{};
};

}  // namespace tavirel::mqtt
