#include "mqtt/broker_link.h"

#include <mqtt_protocol.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include "text/outside_text.h"

namespace tavirel::mqtt {

namespace {

using namespace std::chrono_literals;

constexpr int kKeepAliveSeconds = 60;
constexpr std::chrono::milliseconds kFirstBackoff = 500ms;
constexpr std::chrono::milliseconds kMaxBackoff = 30s;
// How long the broker may take to close the connection after DISCONNECT.
constexpr std::chrono::seconds kDisconnectTimeout{1};

// A backoff of d waits between d/2 and d: nodes that lost the same broker at
// the same instant come back spread out instead of all at once.
std::chrono::milliseconds jittered(std::chrono::milliseconds backoff) {
    static std::minstd_rand random(std::random_device{}());
    std::uniform_int_distribution<long long> half(0, backoff.count() / 2);
    return std::chrono::milliseconds(backoff.count() - half(random));
}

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

BrokerLink& linkOf(void* self) {
    return *static_cast<BrokerLink*>(self);
}

}  // namespace

void logLine(const std::string& line) {
    std::fprintf(stderr, "tavirel-mqtt: %s\n", line.c_str());
}

std::string brokerName(const BrokerAddress& broker) {
    const bool v6 = broker.host.find(':') != std::string::npos;
    return std::string(broker.tls ? "mqtts://" : "mqtt://") + (v6 ? "[" + broker.host + "]" : broker.host) +
           ":" + std::to_string(broker.port);
}

BrokerLink::BrokerLink(LinkSettings settings, LinkListener* listener)
    : settings_(std::move(settings)), listener_(listener) {}

void BrokerLink::fail(std::string reason) {
    state_ = State::Failed;
    failure_ = std::move(reason);
}

void BrokerLink::start() {
    createClient();
    if (state_ != State::Failed) attemptConnect();
}

void BrokerLink::createClient() {
    client_.reset(mosquitto_new(settings_.clientId.c_str(), /*clean_session=*/!settings_.keepSession, this));
    if (!client_) return fail("cannot create the MQTT client");
    mosquitto* c = client_.get();
    // The options were checked when parsed; a refusal here is a fault of
    // this program or of libmosquitto, and is said rather than ignored.
    if (const int rc = mosquitto_int_option(c, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
        rc != MOSQ_ERR_SUCCESS) {
        return fail("cannot choose MQTT 3.1.1 (" + errorText(rc) + ")");
    }
    if (settings_.username) {
        const int rc = mosquitto_username_pw_set(c, settings_.username->c_str(),
                                                 settings_.password ? settings_.password->c_str() : nullptr);
        if (rc != MOSQ_ERR_SUCCESS) {
            return fail("libmosquitto refused the user name " + text::forLog(*settings_.username) + " (" +
                        errorText(rc) + ")");
        }
    }
    if (settings_.broker.tls) {
        // The peer is always verified, host name included; there is no
        // option to turn that off.
        const int rc = settings_.caFile ? mosquitto_tls_set(c, settings_.caFile->c_str(), nullptr, nullptr,
                                                            nullptr, nullptr)
                                        : mosquitto_int_option(c, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
        if (rc != MOSQ_ERR_SUCCESS) {
            return fail("cannot use the CA file " + text::shown(settings_.caFile.value_or("")) + " (" +
                        errorText(rc) + ")");
        }
    }
    if (const auto& will = settings_.will) {
        const int rc = mosquitto_will_set(c, will->topic.c_str(), static_cast<int>(will->payload.size()),
                                          will->payload.data(), settings_.qos, true);
        if (rc != MOSQ_ERR_SUCCESS) {
            return fail("libmosquitto refused the will on " + text::forLog(will->topic) + " (" +
                        errorText(rc) + ")");
        }
    }
    mosquitto_connect_callback_set(c, [](mosquitto*, void* self, int rc) { linkOf(self).onConnect(rc); });
    // libmosquitto returns only "TLS error"; OpenSSL's reason reaches its log.
    mosquitto_log_callback_set(c, [](mosquitto*, void* self, int level, const char* line) {
        if (level != MOSQ_LOG_ERR) return;
        if (auto reason = openSslReason(line)) linkOf(self).tlsReason_ = std::move(*reason);
    });
    mosquitto_message_callback_set(c, [](mosquitto*, void* self, const mosquitto_message* message) {
        BrokerLink& link = linkOf(self);
        if (message->qos > 0) link.lastSent_ = Clock::now();  // the acknowledgement went out
        if (link.listener_) link.listener_->received(*message);
    });
    mosquitto_publish_callback_set(c, [](mosquitto*, void* self, int) { ++linkOf(self).acked_; });
    mosquitto_subscribe_callback_set(c, [](mosquitto*, void* self, int, int count, const int* granted) {
        BrokerLink& link = linkOf(self);
        if (link.listener_)
            link.listener_->subscribed(std::span<const int>(granted, static_cast<std::size_t>(count)));
    });
}

void BrokerLink::attemptConnect() {
    // Asynchronous, so that a broker that never answers holds up neither a
    // signal nor the next try: the TCP and TLS handshakes go on in poll().
    const int rc = mosquitto_connect_async(client_.get(), settings_.broker.host.c_str(),
                                           settings_.broker.port, kKeepAliveSeconds);
    if (rc == MOSQ_ERR_SUCCESS) {
        lastSent_ = Clock::now();  // the CONNECT packet
        connectDeadline_ = lastSent_ + kConnectTimeout;
    } else if (isTlsFailure(rc)) {
        fail(tlsFailure(rc));
    } else {
        lost(errorText(rc));
    }
}

std::string BrokerLink::tlsFailure(int rc) const {
    return "TLS handshake with " + brokerName(settings_.broker) + " failed (" +
           (tlsReason_ ? text::forLog(*tlsReason_) : errorText(rc)) + ")";
}

void BrokerLink::lost(const std::string& reason) {
    // One line per change of state, never one per try.
    if (state_ == State::Up) {
        logLine("lost the connection to " + brokerName(settings_.broker) + " (" + reason + "); reconnecting");
    } else if (state_ == State::Starting) {
        logLine("broker " + brokerName(settings_.broker) + " not reachable (" + reason + "); retrying");
    }
    state_ = State::Down;
    backoff_ = backoff_ == 0ms ? kFirstBackoff : std::min(backoff_ * 2, kMaxBackoff);
    nextAttempt_ = Clock::now() + jittered(backoff_);
}

void BrokerLink::onConnect(int rc) {
    if (rc != CONNACK_ACCEPTED) {
        if (auto reason = refusal(rc, settings_.username.has_value())) {
            fail(*reason + " (" + brokerName(settings_.broker) + ")");
        } else {
            lost(mosquitto_connack_string(rc));
        }
        return;
    }
    state_ = State::Up;
    backoff_ = 0ms;
    if (listener_) listener_->linkUp();
}

bool BrokerLink::serviceSocket(short revents) {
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
    if (state_ == State::Failed) return false;
    if (rc != MOSQ_ERR_SUCCESS || mosquitto_socket(c) < 0) {
        if (state_ == State::Closing) return false;
        if (isTlsFailure(rc) && state_ != State::Up) {
            fail(tlsFailure(rc));
        } else {
            lost(rc == MOSQ_ERR_SUCCESS ? "connection closed" : errorText(rc));
        }
        return false;
    }
    return true;
}

std::chrono::milliseconds BrokerLink::linkTimeout() const {
    const auto now = Clock::now();
    auto wake = lastSent_ + std::chrono::seconds(kKeepAliveSeconds);
    if (mosquitto_socket(client_.get()) < 0) {
        wake = nextAttempt_;
    } else if (state_ != State::Up) {
        wake = std::min(wake, connectDeadline_);
    }
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(wake - now);
    return std::clamp<std::chrono::milliseconds>(wait, 0ms, std::chrono::seconds(kKeepAliveSeconds));
}

bool BrokerLink::poll(std::span<pollfd> others, std::optional<std::chrono::milliseconds> wait) {
    if (state_ == State::Failed) return false;
    const int fd = mosquitto_socket(client_.get());
    std::vector<pollfd> fds{{fd, POLLIN, 0}};
    if (fd >= 0 && mosquitto_want_write(client_.get())) fds[0].events |= POLLOUT;
    fds.insert(fds.end(), others.begin(), others.end());
    auto timeout = linkTimeout();
    if (wait) timeout = std::clamp(*wait, 0ms, timeout);
    // A negative descriptor is skipped by poll().
    const int n = ::poll(fds.data(), fds.size(), static_cast<int>(timeout.count()));
    for (std::size_t i = 0; i < others.size(); ++i) others[i].revents = n > 0 ? fds[i + 1].revents : 0;
    if (n < 0) {
        if (errno == EINTR) return true;
        fail(std::string("poll failed: ") + std::strerror(errno));
        return false;
    }
    if (fd >= 0 && state_ != State::Up && Clock::now() >= connectDeadline_) {
        // A fresh client drops the half-open connection.
        createClient();
        lost("no answer within " + std::to_string(kConnectTimeout.count()) + " s");
    } else if (fd >= 0) {
        (void)serviceSocket(n > 0 ? fds[0].revents : 0);
    } else if (Clock::now() >= nextAttempt_) {
        attemptConnect();
    }
    return state_ != State::Failed;
}

bool BrokerLink::waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (!done()) {
        const int fd = mosquitto_socket(client_.get());
        if (fd < 0 || state_ == State::Failed) return false;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd pfd{fd, static_cast<short>(POLLIN | (mosquitto_want_write(client_.get()) ? POLLOUT : 0)), 0};
        const int n = ::poll(&pfd, 1, static_cast<int>(left));
        if (n < 0 && errno != EINTR) return false;
        if (!serviceSocket(n > 0 ? pfd.revents : 0)) return done();
    }
    return true;
}

std::optional<std::string> BrokerLink::publish(const std::string& topic, const std::string& payload,
                                               bool retain) {
    const int rc = mosquitto_publish(client_.get(), nullptr, topic.c_str(), static_cast<int>(payload.size()),
                                     payload.data(), settings_.qos, retain);
    lastSent_ = Clock::now();
    // Without a connection nothing is refused: the owner publishes again on
    // the next one, and the lost link has its own log line.
    if (rc == MOSQ_ERR_SUCCESS || rc == MOSQ_ERR_NO_CONN) return std::nullopt;
    return errorText(rc);
}

std::optional<std::string> BrokerLink::subscribe(const std::vector<std::string>& topics) {
    std::vector<char*> names;
    for (const std::string& topic : topics) names.push_back(const_cast<char*>(topic.c_str()));
    const int rc = mosquitto_subscribe_multiple(client_.get(), nullptr, static_cast<int>(names.size()),
                                                names.data(), settings_.qos, 0, nullptr);
    lastSent_ = Clock::now();
    if (rc == MOSQ_ERR_SUCCESS) return std::nullopt;
    return errorText(rc);
}

void BrokerLink::close() {
    if (state_ != State::Up || mosquitto_socket(client_.get()) < 0) return;
    state_ = State::Closing;
    mosquitto_disconnect(client_.get());
    (void)waitUntil([&] { return mosquitto_socket(client_.get()) < 0; }, kDisconnectTimeout);
}

}  // namespace tavirel::mqtt
