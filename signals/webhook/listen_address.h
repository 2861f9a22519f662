// Where the webhook listens, as the servers bind it (listen_text.h reads what
// the user writes).
#pragma once

#include "signals/webhook/listen_text.h"

#ifdef _WIN32
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavirel::webhook {

struct ListenAddress {
    sockaddr_storage address{};
    bool ipv6 = false;
};

struct ReadListen {
    std::optional<ListenAddress> listen;
    std::string error;  // one line when listen is empty
};

// 127.0.0.0/8 or ::1: only this machine reaches it.
[[nodiscard]] bool isLoopback(const ListenAddress& listen);

// address: "127.0.0.1", "0.0.0.0", "::1" (no brackets); port 0 lets the
// system choose one.
[[nodiscard]] ReadListen listenAddressOf(std::string_view address, std::uint16_t port);

}  // namespace tavirel::webhook
