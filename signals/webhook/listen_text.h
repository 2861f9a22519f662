// The webhook's listen address as a user writes it ("ADDRESS:PORT" in
// signals.toml), read in one place for the configuration and the servers.
// Literal addresses only, so no name lookup decides which network the lamp
// answers. No socket types: the configuration includes it on every system.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavirel::webhook {

inline constexpr std::string_view kDefaultAddress = "127.0.0.1";
inline constexpr std::uint16_t kDefaultPort = 8787;

struct ListenText {
    std::string address;  // IPv4 or IPv6, without brackets
    std::uint16_t port = 0;
};

// "127.0.0.1:8787", "0.0.0.0:8787" or "[::1]:8787": a literal IPv4 address,
// or an IPv6 one in brackets, and a port from 1 to 65535; nullopt otherwise.
[[nodiscard]] std::optional<ListenText> listenTextOf(std::string_view text);

// A literal address in 127.0.0.0/8 or ::1: only this machine reaches it.
[[nodiscard]] bool isLoopbackAddress(std::string_view address);

}  // namespace tavirel::webhook
