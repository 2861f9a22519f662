// The local webhook: an HTTP server (libmicrohttpd) on one thread of its own
// that answers the routes of routes.h, calling the program's SignalHost
// from that thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "signals/webhook/listen_address.h"
#include "signals/webhook/signal_host.h"

namespace tavirel::webhook {

struct WebhookSettings {
    std::string address = std::string(kDefaultAddress);  // a literal address (listen_address.h)
    std::uint16_t port = kDefaultPort;                   // 0: the system's choice
    std::string tokenFile;                               // UTF-8; token.h
    // TLS (libmicrohttpd with GnuTLS): both or neither. A listen address
    // beyond loopback needs them, or plainHttp said out loud. (Not on
    // Windows, whose listener speaks plain HTTP only.)
    std::string tlsCert;
    std::string tlsKey;
    bool plainHttp = false;
    // One line per answered request ("PUT /signals/ci 200") and per problem
    // of the server's; never the token. None: nothing is logged.
    std::function<void(std::string_view)> log;
};

class WebhookServer {
public:
    struct Started;

    // Reads the token, binds and starts serving. The host must outlive the
    // server; it is called from the server's thread only.
    [[nodiscard]] static Started start(const WebhookSettings& settings, SignalHost& host);

    // Stops serving: no host call runs once this returns.
    ~WebhookServer();
    WebhookServer(const WebhookServer&) = delete;
    WebhookServer& operator=(const WebhookServer&) = delete;

    // The port it listens on (the system's choice when the settings said 0).
    [[nodiscard]] std::uint16_t port() const;

    // The server's state, which its callbacks reach; made by start() only.
    struct Impl;
    explicit WebhookServer(std::unique_ptr<Impl> impl);

private:
    std::unique_ptr<Impl> impl_;
};

struct WebhookServer::Started {
    std::unique_ptr<WebhookServer> server;
    std::string error;  // one line when server is empty
};

}  // namespace tavirel::webhook
