// The webhook's HTTP exchange without the server: which request is refused
// from its head alone (before any body is read), and the answer to the rest.
// The server (webhook_server.h) only carries heads, bodies and answers.
//
//   GET    /state          the host's state
//   GET    /signals        its active signals
//   PUT    /signals/NAME   set or replace a signal (JSON body)
//   DELETE /signals/NAME   end it
//
// Every request carries "Authorization: Bearer TOKEN"; every answer is JSON,
// a refusal {"error": "..."}.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "signals/webhook/signal_host.h"

namespace tavirel::webhook {

// What the server knows of a request before its body.
struct Head {
    std::string_view method;
    std::string_view path;
    std::optional<std::string_view> authorization;
    std::optional<std::string_view> contentType;
    std::optional<std::string_view> contentLength;  // the first
    bool chunked = false;                           // a Transfer-Encoding, so no length up front
    std::optional<std::string_view> host;
    // Another Content-Length with another value came too: where the body
    // ends is ambiguous, so a request could hide in it.
    bool lengthsDiffer = false;
};

// The names a request's Host may give, so a page in a browser that a DNS name
// of its own makes point here (DNS rebinding) is not served: the listen
// address and the loopback names (localhost, 127.0.0.1, [::1]), each with
// the port. A server listening on every address (0.0.0.0, ::) also answers
// to any literal address with the port — never to a name it cannot know.
struct HostRule {
    std::string address;  // as listened on, without brackets
    std::uint16_t port = 0;
    bool tls = false;  // a Host without a port then means 443, not 80
};

// True when host (a Host header's value) names this server under rule.
[[nodiscard]] bool hostAccepted(std::string_view host, const HostRule& rule);

struct Answer {
    unsigned status = 200;
    std::string body;   // JSON
    std::string allow;  // the Allow header of a 405
};

class Routes {
public:
    // token: the secret every request must carry; host: outlives this.
    Routes(std::string token, SignalHost& host);

    // Once the server knows its port: the Host every request must name.
    void acceptHosts(HostRule rule) { hosts_ = std::move(rule); }

    // The refusal the head alone calls for: 421, 400, 401, 404, 405, 411,
    // 413 or 415. None: read the body and ask answer().
    [[nodiscard]] std::optional<Answer> refuseHead(const Head& head) const;

    // For a head refuseHead let through, with its whole body.
    [[nodiscard]] Answer answer(const Head& head, std::string_view body);

private:
    std::string token_;
    SignalHost& host_;
    std::optional<HostRule> hosts_;
};

}  // namespace tavirel::webhook
