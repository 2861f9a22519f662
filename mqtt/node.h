// One lamp on the broker: keeps the connection up (reconnecting with a capped
// backoff), obeys the command topics one message at a time in arrival order,
// and publishes availability, discovery and state. Runs on one thread, asleep
// in poll() until the broker, a signal or the keep-alive needs it.
#pragma once

#include <mosquitto.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "handover/tray_watch.h"
#include "mqtt/exit_status.h"
#include "mqtt/lamp_runner.h"
#include "mqtt/messages.h"
#include "mqtt/options.h"
#include "mqtt/topics.h"

namespace tavirel::mqtt {

// Owns libmosquitto's global state for the life of the program.
class MosquittoLibrary {
public:
    MosquittoLibrary() { mosquitto_lib_init(); }
    ~MosquittoLibrary() { mosquitto_lib_cleanup(); }
    MosquittoLibrary(const MosquittoLibrary&) = delete;
    MosquittoLibrary& operator=(const MosquittoLibrary&) = delete;
};

class Node {
public:
    // signalFd: readable when SIGTERM or SIGINT arrived (a signalfd).
    Node(Options options, std::optional<std::string> password, LampRunner& lamp, int signalFd);

    // Runs until a signal (exit 0) or a fault that retrying cannot mend
    // (exit 1).
    [[nodiscard]] int run();

    // Publishes empty retained configs over this node's discovery configs.
    [[nodiscard]] int removeDiscovery();

private:
    enum class Link { Starting, Up, Down };
    struct MosquittoDeleter {
        void operator()(mosquitto* m) const { mosquitto_destroy(m); }
    };
    using Clock = std::chrono::steady_clock;

    void createClient(bool persistent);
    [[nodiscard]] bool attemptConnect();
    void linkDown(const std::string& reason);
    // The line for a failed TLS handshake, with OpenSSL's reason when known.
    [[nodiscard]] std::string tlsFailure(int rc) const;
    [[nodiscard]] bool serviceSocket(short revents);
    [[nodiscard]] int pollTimeout() const;
    void stop();
    [[nodiscard]] bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);

    void onConnect(int rc);
    void onMessage(const mosquitto_message& message);
    void onPublish() { ++acked_; }
    void onSubscribe(std::span<const int> granted);
    // A subscription or publication libmosquitto or the broker refused.
    void refused(const std::string& what);
    void announce();
    void publish(const std::string& topic, const std::string& payload, bool retain);
    void execute(const std::string& topic, const Translation& translation);
    // After a command or the end of a timed state: the lights, the signals
    // and the lamp's presence, as they are now.
    void report(const std::string& what, const RunOutcome& outcome);
    // Publishes the signals topic when it differs from the last one, or
    // always.
    void showSignals(bool always = false);
    // Publishes the state topics of the lights that changed: these, or the
    // ones the lamp runner reads now.
    void showLights();
    void showLights(const Lights& lights);

    Options options_;
    std::optional<std::string> password_;
    LampRunner& lamp_;
    int signalFd_;
    Topics topics_;
    PublishedStates states_;
    std::optional<std::string> publishedSignals_;
    // Tells when the running tray's lights change; null with --device or
    // without a session bus.
    std::unique_ptr<handover::TrayWatch> trayWatch_;
    std::optional<LampPresence> lampPresent_;
    std::unique_ptr<mosquitto, MosquittoDeleter> client_;

    Link link_ = Link::Starting;
    std::optional<std::string> fatal_;      // set when the broker refuses us for good
    std::optional<std::string> tlsReason_;  // OpenSSL's last error, from libmosquitto's log
    std::chrono::milliseconds backoff_{0};
    Clock::time_point nextAttempt_{};
    Clock::time_point lastSent_{};  // drives the keep-alive wake-up
    Clock::time_point connectDeadline_{};
    int acked_ = 0;               // publishes the broker has acknowledged
    bool serving_ = false;        // false while only removing discovery configs
    bool awaitingGrant_ = false;  // subscribed on this connection, no SUBACK yet
    bool served_ = false;         // the subscriptions were granted once since start
    bool stopping_ = false;
};

}  // namespace tavirel::mqtt
