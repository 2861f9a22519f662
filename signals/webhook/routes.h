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
    std::optional<std::string_view> contentLength;
    bool chunked = false;  // a Transfer-Encoding, so no length up front
};

struct Answer {
    unsigned status = 200;
    std::string body;   // JSON
    std::string allow;  // the Allow header of a 405
};

class Routes {
public:
    // token: the secret every request must carry; host: outlives this.
    Routes(std::string token, SignalHost& host);

    // The refusal the head alone calls for: 401, 404, 405, 411, 413, 415 or
    // 400. None: read the body and ask answer().
    [[nodiscard]] std::optional<Answer> refuseHead(const Head& head) const;

    // For a head refuseHead let through, with its whole body.
    [[nodiscard]] Answer answer(const Head& head, std::string_view body);

private:
    std::string token_;
    SignalHost& host_;
};

}  // namespace tavirel::webhook
