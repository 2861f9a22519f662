// One connection to an MQTT broker, knowing nothing of lamps: it connects
// (asynchronously, so that a broker that never answers holds nothing up),
// reconnects with a capped, jittered backoff, checks TLS, and waits in poll()
// on its socket and on whatever descriptors its owner adds. What arrives is
// handed to a LinkListener; what the owner publishes and subscribes to goes
// out through it.
#pragma once

#include <mosquitto.h>
#include <poll.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "mqtt/options.h"

namespace tavirel::mqtt {

// Owns libmosquitto's global state for the life of the program.
class MosquittoLibrary {
public:
    MosquittoLibrary() { mosquitto_lib_init(); }
    ~MosquittoLibrary() { mosquitto_lib_cleanup(); }
    MosquittoLibrary(const MosquittoLibrary&) = delete;
    MosquittoLibrary& operator=(const MosquittoLibrary&) = delete;
};

// How long a broker may take to accept the connection (TCP, TLS, CONNACK).
inline constexpr std::chrono::seconds kConnectTimeout{10};

// "tavirel-mqtt: LINE" on stderr (the journal under systemd).
void logLine(const std::string& line);

struct LinkSettings {
    BrokerAddress broker;
    std::string clientId;
    int qos = 1;  // of every subscription and publication
    // A kept session: QoS 1 messages sent while the link was down wait at
    // the broker and arrive once it is back.
    bool keepSession = false;
    std::optional<std::string> username;
    std::optional<std::string> password;
    std::optional<std::string> caFile;  // mqtts: the system's CAs without it
    struct Will {
        std::string topic;
        std::string payload;
    };
    std::optional<Will> will;  // retained
};

// "mqtt://HOST:PORT", "mqtts://[::1]:8883".
[[nodiscard]] std::string brokerName(const BrokerAddress& broker);

class LinkListener {
public:
    // The broker accepted this connection (the first or a later one).
    virtual void linkUp() = 0;
    virtual void received(const mosquitto_message& message) = 0;
    // SUBACK: the granted QoS of each topic, in the order subscribed.
    virtual void subscribed(std::span<const int> granted) = 0;

protected:
    ~LinkListener() = default;
};

class BrokerLink {
public:
    enum class State {
        Starting,  // not connected yet since start
        Up,        // the broker accepted the connection
        Down,      // lost, or never reached: the next try is due at a backoff
        Closing,   // DISCONNECT sent by close()
        Failed,    // a fault another try cannot mend; failure() says which
    };

    // listener: null for a link that only publishes.
    BrokerLink(LinkSettings settings, LinkListener* listener);
    BrokerLink(const BrokerLink&) = delete;
    BrokerLink& operator=(const BrokerLink&) = delete;

    [[nodiscard]] State state() const { return state_; }
    [[nodiscard]] const std::string& failure() const { return failure_; }
    [[nodiscard]] const LinkSettings& settings() const { return settings_; }

    // Ends the link for good with reason (a fault of the owner's, such as
    // a subscription refused at start).
    void fail(std::string reason);

    // Starts connecting; the handshakes go on in poll().
    void start();

    // Waits until the socket, one of others or wait (at most) needs
    // attention, then serves the connection: reads, writes, keep-alive,
    // connect timeout, the next try. others' revents are set. False once the
    // link failed.
    bool poll(std::span<pollfd> others, std::optional<std::chrono::milliseconds> wait);

    // Polls until done() or limit; whether done() came true.
    bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);

    // nullopt: sent, or no connection (the owner republishes on the next);
    // else why libmosquitto refused it.
    [[nodiscard]] std::optional<std::string> publish(const std::string& topic, const std::string& payload,
                                                     bool retain);
    [[nodiscard]] std::optional<std::string> subscribe(const std::vector<std::string>& topics);

    // Publishes the broker has acknowledged, since start.
    [[nodiscard]] int acknowledged() const { return acked_; }

    // A clean DISCONNECT, waited for briefly; nothing when not up.
    void close();

private:
    struct MosquittoDeleter {
        void operator()(mosquitto* m) const { mosquitto_destroy(m); }
    };
    using Clock = std::chrono::steady_clock;

    void createClient();
    void attemptConnect();
    void lost(const std::string& reason);
    // False once the socket is gone (closed, lost or failed).
    [[nodiscard]] bool serviceSocket(short revents);
    [[nodiscard]] std::chrono::milliseconds linkTimeout() const;
    [[nodiscard]] std::string tlsFailure(int rc) const;
    void onConnect(int rc);

    LinkSettings settings_;
    LinkListener* listener_;
    std::unique_ptr<mosquitto, MosquittoDeleter> client_;
    State state_ = State::Starting;
    std::string failure_;
    std::optional<std::string> tlsReason_;  // OpenSSL's last error, from libmosquitto's log
    std::chrono::milliseconds backoff_{0};
    Clock::time_point nextAttempt_{};
    Clock::time_point lastSent_{};  // drives the keep-alive wake-up
    Clock::time_point connectDeadline_{};
    int acked_ = 0;
};

}  // namespace tavirel::mqtt
