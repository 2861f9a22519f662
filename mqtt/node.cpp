#include "mqtt/node.h"

#include <mqtt_protocol.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "lamp/duration.h"
#include "text/outside_text.h"

namespace tavirel::mqtt {

namespace {

using namespace std::chrono_literals;

// The lamp is there but this program's user may not open it; the tray that
// took the command names no path.
std::string noAccessLine(const std::string& path) {
    return "cannot open the lamp" + (path.empty() ? std::string() : " at " + text::forLog(path)) +
           ": permission denied; " + std::string(kNoAccessFix);
}

constexpr int kKeepAliveSeconds = 60;
constexpr std::chrono::milliseconds kFirstBackoff = 500ms;
constexpr std::chrono::milliseconds kMaxBackoff = 30s;
// How long a broker may take to accept the connection (TCP, TLS, CONNACK).
constexpr std::chrono::seconds kConnectTimeout{10};
// Leaving: how long the broker may take to acknowledge what is published on
// the way out, and to close the connection after DISCONNECT.
constexpr std::chrono::seconds kOfflineAckTimeout{2};
constexpr std::chrono::seconds kRemovalAckTimeout{10};
constexpr std::chrono::seconds kDisconnectTimeout{1};

void logLine(const std::string& line) {
    std::fprintf(stderr, "tavirel-mqtt: %s\n", line.c_str());
}

std::string brokerName(const BrokerAddress& broker) {
    const bool v6 = broker.host.find(':') != std::string::npos;
    return std::string(broker.tls ? "mqtts://" : "mqtt://") + (v6 ? "[" + broker.host + "]" : broker.host) +
           ":" + std::to_string(broker.port);
}

// A backoff of d waits between d/2 and d: nodes that lost the same broker at
// the same instant come back spread out instead of all at once.
std::chrono::milliseconds jittered(std::chrono::milliseconds backoff) {
    static std::minstd_rand random(std::random_device{}());
    std::uniform_int_distribution<long long> half(0, backoff.count() / 2);
    return std::chrono::milliseconds(backoff.count() - half(random));
}

// SUBACK's code for a subscription the broker refused.
constexpr int kSubscriptionRefused = 0x80;

std::string errorText(int rc) {
    if (rc == MOSQ_ERR_ERRNO) return std::strerror(errno);
    return mosquitto_strerror(rc);
}

bool isTlsFailure(int rc) {
    return rc == MOSQ_ERR_TLS || rc == MOSQ_ERR_TLS_HANDSHAKE;
}

// CONNACK codes of MQTT 3.1.1 that another try cannot change. Without a
// user name none was refused: the broker wants one.
std::optional<std::string> refusal(int rc, bool withUsername) {
    switch (rc) {
        case CONNACK_REFUSED_PROTOCOL_VERSION: return "the broker does not speak MQTT 3.1.1";
        case CONNACK_REFUSED_IDENTIFIER_REJECTED: return "the broker rejected the client id";
        case CONNACK_REFUSED_BAD_USERNAME_PASSWORD:
            return withUsername ? "the broker refused the user name or password"
                                : "the broker wants a user name and password (--username, and the password "
                                  "from --password-file or TAVIREL_MQTT_PASSWORD)";
        case CONNACK_REFUSED_NOT_AUTHORIZED:
            return withUsername ? "the broker refused the user name or password (not authorised)"
                                : "the broker lets no anonymous client in (not authorised; give --username)";
        default: return std::nullopt;
    }
}

// OpenSSL's reason, from libmosquitto's log line "OpenSSL Error[0]:
// error:0A000086:SSL routines::certificate verify failed": the words after
// the last colon.
std::optional<std::string> openSslReason(const char* line) {
    const std::string_view text = line ? line : "";
    if (!text.starts_with("OpenSSL Error")) return std::nullopt;
    const auto colon = text.rfind(':');
    std::string_view reason = text.substr(colon == std::string_view::npos ? 0 : colon + 1);
    while (reason.starts_with(' ')) reason.remove_prefix(1);
    if (reason.empty()) return std::nullopt;
    return std::string(reason);
}

}  // namespace

Node::Node(Options options, std::optional<std::string> password, LampRunner& lamp, int signalFd)
    : options_(std::move(options)),
      password_(std::move(password)),
      lamp_(lamp),
      signalFd_(signalFd),
      topics_(options_) {}

void Node::createClient(bool persistent) {
    // A fixed client id and a kept session: QoS 1 commands sent while this
    // program was away wait at the broker and run once on return.
    const std::string id = "tavirel-" + options_.node + (persistent ? "" : "-admin");
    client_.reset(mosquitto_new(id.c_str(), /*clean_session=*/!persistent, this));
    if (!client_) {
        fatal_ = "cannot create the MQTT client";
        return;
    }
    mosquitto* c = client_.get();
    // The options were checked when parsed; a refusal here is a fault of
    // this program or of libmosquitto, and is said rather than ignored.
    if (const int rc = mosquitto_int_option(c, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
        rc != MOSQ_ERR_SUCCESS) {
        fatal_ = "cannot choose MQTT 3.1.1 (" + errorText(rc) + ")";
        return;
    }
    if (options_.username) {
        const int rc = mosquitto_username_pw_set(c, options_.username->c_str(),
                                                 password_ ? password_->c_str() : nullptr);
        if (rc != MOSQ_ERR_SUCCESS) {
            fatal_ = "libmosquitto refused the user name " + text::forLog(*options_.username) + " (" +
                     errorText(rc) + ")";
            return;
        }
    }
    if (options_.broker.tls) {
        // The peer is always verified, host name included; there is no
        // option to turn that off.
        const int rc = options_.caFile ? mosquitto_tls_set(c, options_.caFile->c_str(), nullptr, nullptr,
                                                           nullptr, nullptr)
                                       : mosquitto_int_option(c, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
        if (rc != MOSQ_ERR_SUCCESS) {
            fatal_ = "cannot use the CA file " + text::forLog(options_.caFile.value_or("")) + " (" +
                     errorText(rc) + ")";
            return;
        }
    }
    if (persistent) {
        const std::string offline = "offline";
        const int rc = mosquitto_will_set(c, topics_.availability().c_str(), static_cast<int>(offline.size()),
                                          offline.data(), kQos, true);
        if (rc != MOSQ_ERR_SUCCESS) {
            fatal_ = "libmosquitto refused the will on " + text::forLog(topics_.availability()) + " (" +
                     errorText(rc) + ")";
            return;
        }
    }
    mosquitto_connect_callback_set(
        c, [](mosquitto*, void* self, int rc) { static_cast<Node*>(self)->onConnect(rc); });
    // libmosquitto returns only "TLS error"; OpenSSL's reason reaches its log.
    mosquitto_log_callback_set(c, [](mosquitto*, void* self, int level, const char* line) {
        if (level != MOSQ_LOG_ERR) return;
        if (auto reason = openSslReason(line)) static_cast<Node*>(self)->tlsReason_ = std::move(*reason);
    });
    mosquitto_message_callback_set(c, [](mosquitto*, void* self, const mosquitto_message* message) {
        static_cast<Node*>(self)->onMessage(*message);
    });
    mosquitto_publish_callback_set(
        c, [](mosquitto*, void* self, int) { static_cast<Node*>(self)->onPublish(); });
    mosquitto_subscribe_callback_set(c, [](mosquitto*, void* self, int, int count, const int* granted) {
        static_cast<Node*>(self)->onSubscribe(std::span<const int>(granted, static_cast<std::size_t>(count)));
    });
}

bool Node::attemptConnect() {
    // Asynchronous, so that a broker that never answers holds up neither a
    // signal nor the next try: the TCP and TLS handshakes go on in poll().
    const int rc = mosquitto_connect_async(client_.get(), options_.broker.host.c_str(), options_.broker.port,
                                           kKeepAliveSeconds);
    if (rc == MOSQ_ERR_SUCCESS) {
        lastSent_ = Clock::now();  // the CONNECT packet
        connectDeadline_ = lastSent_ + kConnectTimeout;
        return true;
    }
    if (isTlsFailure(rc)) {
        fatal_ = tlsFailure(rc);
    } else {
        linkDown(errorText(rc));
    }
    return false;
}

std::string Node::tlsFailure(int rc) const {
    return "TLS handshake with " + brokerName(options_.broker) + " failed (" +
           (tlsReason_ ? text::forLog(*tlsReason_) : errorText(rc)) + ")";
}

void Node::linkDown(const std::string& reason) {
    // One line per change of state, never one per try.
    if (link_ == Link::Up) {
        logLine("lost the connection to " + brokerName(options_.broker) + " (" + reason + "); reconnecting");
    } else if (link_ == Link::Starting) {
        logLine("broker " + brokerName(options_.broker) + " not reachable (" + reason + "); retrying");
    }
    link_ = Link::Down;
    backoff_ = backoff_ == 0ms ? kFirstBackoff : std::min(backoff_ * 2, kMaxBackoff);
    nextAttempt_ = Clock::now() + jittered(backoff_);
}

bool Node::serviceSocket(short revents) {
    mosquitto* c = client_.get();
    int rc = MOSQ_ERR_SUCCESS;
    if (revents & (POLLIN | POLLHUP | POLLERR)) rc = mosquitto_loop_read(c, 1);
    if (rc == MOSQ_ERR_SUCCESS && mosquitto_want_write(c)) rc = mosquitto_loop_write(c, 1);
    if (rc == MOSQ_ERR_SUCCESS) {
        // A keep-alive ping is due when nothing went out for a whole period.
        const auto now = Clock::now();
        if (now >= lastSent_ + std::chrono::seconds(kKeepAliveSeconds)) lastSent_ = now;
        rc = mosquitto_loop_misc(c);
    }
    if (fatal_) return false;
    if (rc != MOSQ_ERR_SUCCESS || mosquitto_socket(c) < 0) {
        if (stopping_) return false;
        if (isTlsFailure(rc) && link_ != Link::Up) {
            fatal_ = tlsFailure(rc);
        } else {
            linkDown(rc == MOSQ_ERR_SUCCESS ? "connection closed" : errorText(rc));
        }
        return false;
    }
    return true;
}

int Node::pollTimeout() const {
    const auto now = Clock::now();
    auto wake = lastSent_ + std::chrono::seconds(kKeepAliveSeconds);
    if (mosquitto_socket(client_.get()) < 0) {
        wake = nextAttempt_;
    } else if (link_ != Link::Up) {
        wake = std::min(wake, connectDeadline_);
    }
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(wake - now).count();
    return static_cast<int>(std::clamp<long long>(wait, 0, kKeepAliveSeconds * 1000LL));
}

bool Node::waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (!done()) {
        const int fd = mosquitto_socket(client_.get());
        if (fd < 0 || fatal_) return false;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd pfd{fd, static_cast<short>(POLLIN | (mosquitto_want_write(client_.get()) ? POLLOUT : 0)), 0};
        const int n = poll(&pfd, 1, static_cast<int>(left));
        if (n < 0 && errno != EINTR) return false;
        if (!serviceSocket(n > 0 ? pfd.revents : 0)) return done();
    }
    return true;
}

int Node::run() {
    serving_ = true;
    if (lamp_.followsTray()) trayWatch_ = handover::TrayWatch::open();
    createClient(true);
    if (!fatal_) (void)attemptConnect();
    while (!fatal_) {
        const int fd = mosquitto_socket(client_.get());
        const int busFd = trayWatch_ ? trayWatch_->fd() : -1;
        pollfd fds[3] = {{signalFd_, POLLIN, 0}, {fd, POLLIN, 0}, {busFd, 0, 0}};
        if (fd >= 0 && mosquitto_want_write(client_.get())) fds[1].events |= POLLOUT;
        int timeout = pollTimeout();
        if (const auto wake = lamp_.wakeAt()) {
            const auto wait =
                std::chrono::ceil<std::chrono::milliseconds>(*wake - SessionClock::now()).count();
            timeout = static_cast<int>(std::clamp<long long>(wait, 0, timeout));
        }
        if (trayWatch_) {
            fds[2].events = trayWatch_->events();
            if (const auto busWait = trayWatch_->timeout()) {
                timeout = static_cast<int>(std::min<long long>(timeout, busWait->count()));
            }
        }
        // A negative descriptor is skipped by poll().
        const int n = poll(fds, 3, timeout);
        if (n < 0) {
            if (errno == EINTR) continue;
            fatal_ = std::string("poll failed: ") + std::strerror(errno);
            break;
        }
        if (fds[0].revents & POLLIN) {
            // The session's end policy: a timed state this program keeps
            // ends with it, and what was lit before comes back.
            if (const auto ended = lamp_.stop()) report("the end of the timed state on stopping: ", *ended);
            stop();
            return kExitStopped;
        }
        // A press in the tray's own menu: its lights reach the state topics.
        if (trayWatch_ && trayWatch_->process() && link_ == Link::Up) {
            showLights();
            showSignals();
        }
        // This program's own timed state, its time up: what was lit before.
        if (const auto ended = lamp_.tick()) report("the end of the timed state: ", *ended);
        if (fd >= 0 && link_ != Link::Up && Clock::now() >= connectDeadline_) {
            // A fresh client drops the half-open connection.
            createClient(true);
            linkDown("no answer within " + std::to_string(kConnectTimeout.count()) + " s");
        } else if (fd >= 0) {
            (void)serviceSocket(n > 0 ? fds[1].revents : 0);
        } else if (Clock::now() >= nextAttempt_) {
            (void)attemptConnect();
        }
    }
    logLine(*fatal_);
    return kExitFatal;
}

void Node::stop() {
    if (link_ == Link::Up && mosquitto_socket(client_.get()) >= 0) {
        // A clean DISCONNECT discards the will, so offline is said outright,
        // and acknowledged, before leaving.
        const int expected = acked_ + 1;
        publish(topics_.availability(), "offline", true);
        (void)waitUntil([&] { return acked_ >= expected; }, kOfflineAckTimeout);
        stopping_ = true;
        mosquitto_disconnect(client_.get());
        (void)waitUntil([&] { return mosquitto_socket(client_.get()) < 0; }, kDisconnectTimeout);
    }
    logLine("stopped");
}

int Node::removeDiscovery() {
    createClient(false);
    if (!fatal_ && attemptConnect()) {
        (void)waitUntil([&] { return link_ == Link::Up; }, kConnectTimeout);
    }
    if (fatal_) {
        logLine(*fatal_);
        return kExitFatal;
    }
    if (link_ != Link::Up) {
        logLine("cannot reach " + brokerName(options_.broker));
        return kExitFatal;
    }
    // The retained state topics go too: nothing is left of the node that
    // would show it to a broker browser or bring it back as stale state.
    std::vector<std::string> cleared = topics_.retained();
    for (const Message& config : topics_.discoveryConfigs(TAVIREL_VERSION)) cleared.push_back(config.topic);
    const int expected = acked_ + static_cast<int>(cleared.size());
    for (const std::string& topic : cleared) publish(topic, "", true);
    const bool acknowledged = waitUntil([&] { return acked_ >= expected; }, kRemovalAckTimeout);
    stopping_ = true;
    mosquitto_disconnect(client_.get());
    (void)waitUntil([&] { return mosquitto_socket(client_.get()) < 0; }, kDisconnectTimeout);
    if (!acknowledged) {
        logLine("the broker did not acknowledge the removal of every discovery config and state topic");
        return kExitFatal;
    }
    logLine("removed the discovery configs and retained state of node " + options_.node);
    return kExitStopped;
}

void Node::onConnect(int rc) {
    if (rc != CONNACK_ACCEPTED) {
        if (auto reason = refusal(rc, options_.username.has_value())) {
            fatal_ = *reason + " (" + brokerName(options_.broker) + ")";
        } else {
            linkDown(mosquitto_connack_string(rc));
        }
        return;
    }
    link_ = Link::Up;
    backoff_ = 0ms;
    if (serving_) {
        // Connected is said once the broker has granted the subscriptions.
        awaitingGrant_ = true;
        announce();
    }
}

void Node::refused(const std::string& what) {
    // At start a node that cannot hear or speak its topics is of no use and
    // must not say it is connected; later, the lamp keeps its state and the
    // next connection tries again.
    if (!served_) {
        fatal_ = what;
    } else {
        logLine(what);
    }
}

void Node::onSubscribe(std::span<const int> granted) {
    const auto topics = topics_.subscriptions();
    for (std::size_t i = 0; i < granted.size(); ++i) {
        if (granted[i] == kSubscriptionRefused) {
            refused("the broker refused the subscription to " +
                    (i < topics.size() ? text::forLog(topics[i]) : std::string("a command topic")));
            return;
        }
    }
    if (!awaitingGrant_) return;
    awaitingGrant_ = false;
    served_ = true;
    logLine("connected to " + brokerName(options_.broker) + " as node " + options_.node);
}

void Node::announce() {
    // Subscriptions are made again on every connection: a broker that lost
    // its state (restarted without persistence) knows nothing of them.
    const std::vector<std::string> topics = topics_.subscriptions();
    std::vector<char*> names;
    for (const std::string& topic : topics) names.push_back(const_cast<char*>(topic.c_str()));
    const int rc = mosquitto_subscribe_multiple(client_.get(), nullptr, static_cast<int>(names.size()),
                                                names.data(), kQos, 0, nullptr);
    lastSent_ = Clock::now();
    if (rc != MOSQ_ERR_SUCCESS) {
        refused("cannot subscribe to the command topics under " + text::forLog(topics.front()) + " (" +
                errorText(rc) + ")");
        if (fatal_) return;
    }

    publish(topics_.availability(), "online", true);
    if (options_.discovery) {
        for (const Message& config : topics_.discoveryConfigs(TAVIREL_VERSION)) {
            publish(config.topic, config.payload, true);
        }
    }
    for (const auto& [colour, state] : states_.all())
        publish(topics_.state(colour), statePayload(state), true);
    showLights();
    showSignals(true);
    if (!lampPresent_) {
        lampPresent_ = lamp_.lampPresent();
        if (*lampPresent_ == LampPresence::NoAccess) logLine(noAccessLine(lamp_.deniedLamp()));
    }
    publish(topics_.lamp(), std::string(presenceWord(*lampPresent_)), true);
}

void Node::publish(const std::string& topic, const std::string& payload, bool retain) {
    const int rc = mosquitto_publish(client_.get(), nullptr, topic.c_str(), static_cast<int>(payload.size()),
                                     payload.data(), kQos, retain);
    lastSent_ = Clock::now();
    // Without a connection nothing is refused: the next connection publishes
    // every retained topic again, and the lost link has its own log line.
    if (rc != MOSQ_ERR_SUCCESS && rc != MOSQ_ERR_NO_CONN)
        refused("cannot publish to " + text::forLog(topic) + " (" + errorText(rc) + ")");
}

void Node::onMessage(const mosquitto_message& message) {
    if (message.qos > 0) lastSent_ = Clock::now();  // the acknowledgement went out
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
    for (const auto& [colour, state] : states_.follow(lights)) {
        publish(topics_.state(colour), statePayload(state), true);
    }
}

void Node::showSignals(bool always) {
    const std::string payload = signalsPayload(lamp_.activeSignals(), std::chrono::system_clock::now());
    if (!always && publishedSignals_ == payload) return;
    publishedSignals_ = payload;
    publish(topics_.signals(), payload, true);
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
    publish(topics_.lamp(), std::string(presenceWord(*lampPresent_)), true);
}

}  // namespace tavirel::mqtt
