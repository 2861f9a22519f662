#include "signals/webhook/listen_address.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#endif

#include "text/outside_text.h"

#include <charconv>

namespace tavirel::webhook {

bool isLoopback(const ListenAddress& listen) {
    if (listen.ipv6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(listen.address);
        return IN6_IS_ADDR_LOOPBACK(&v6.sin6_addr);
    }
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(listen.address);
    return (ntohl(v4.sin_addr.s_addr) >> 24) == 127;
}

ReadListen listenAddressOf(std::string_view address, std::uint16_t port) {
    const std::string text(address);
    ListenAddress listen;
    auto& v4 = reinterpret_cast<sockaddr_in&>(listen.address);
    auto& v6 = reinterpret_cast<sockaddr_in6&>(listen.address);
    if (text.find('\0') == std::string::npos && ::inet_pton(AF_INET, text.c_str(), &v4.sin_addr) == 1) {
        v4.sin_family = AF_INET;
        v4.sin_port = htons(port);
        return {listen, {}};
    }
    listen.address = {};
    if (text.find('\0') == std::string::npos && ::inet_pton(AF_INET6, text.c_str(), &v6.sin6_addr) == 1) {
        v6.sin6_family = AF_INET6;
        v6.sin6_port = htons(port);
        listen.ipv6 = true;
        return {listen, {}};
    }
    return {std::nullopt,
            "cannot listen on '" + text::forLog(address) + "': not a literal IPv4 or IPv6 address"};
}

std::optional<ListenText> listenTextOf(std::string_view text) {
    const std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    std::string_view address = text.substr(0, colon);
    const std::string_view port = text.substr(colon + 1);
    // The brackets say IPv6, so "::1:8787" cannot be read two ways.
    const bool bracketed = address.size() >= 2 && address.front() == '[' && address.back() == ']';
    if (bracketed) address = address.substr(1, address.size() - 2);
    const ReadListen read = listenAddressOf(address, 0);
    if (!read.listen || read.listen->ipv6 != bracketed) return std::nullopt;
    unsigned value = 0;
    const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
    if (error != std::errc{} || end != port.data() + port.size() || value == 0 || value > 65535)
        return std::nullopt;
    return ListenText{std::string(address), static_cast<std::uint16_t>(value)};
}

bool isLoopbackAddress(std::string_view address) {
    const ReadListen read = listenAddressOf(address, 0);
    return read.listen && isLoopback(*read.listen);
}

}  // namespace tavirel::webhook
