// Where the webhook listens: "127.0.0.1:8787" unless the user writes another
// address. Numeric addresses only, so no name lookup decides which network
// the lamp answers.
#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavirel::webhook {

inline constexpr std::uint16_t kDefaultPort = 8787;
inline constexpr std::string_view kDefaultListen = "127.0.0.1:8787";

struct ListenAddress {
    sockaddr_storage address{};
    bool ipv6 = false;
};

struct ReadListen {
    std::optional<ListenAddress> listen;
    std::string error;  // one line when listen is empty
};

// "ADDRESS:PORT", "[IPv6]:PORT", or an address alone for the default port;
// port 0 lets the system choose one.
[[nodiscard]] ReadListen readListenAddress(std::string_view text);

}  // namespace tavirel::webhook
