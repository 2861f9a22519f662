#include "signals/webhook/listen_address.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <charconv>

#include "text/outside_text.h"

namespace tavirel::webhook {

namespace {

ReadListen refuse(std::string_view text, std::string_view why) {
    return {std::nullopt, "bad listen address '" + text::forLog(text) + "': " + std::string(why)};
}

}  // namespace

ReadListen readListenAddress(std::string_view text) {
    std::string_view host = text;
    std::string_view port;
    bool bracketed = false;
    if (text.starts_with('[')) {
        const auto close = text.find(']');
        if (close == std::string_view::npos) return refuse(text, "no ']' after the IPv6 address");
        host = text.substr(1, close - 1);
        const std::string_view rest = text.substr(close + 1);
        if (!rest.empty() && !rest.starts_with(':')) return refuse(text, "expected ':PORT' after ']'");
        if (!rest.empty()) port = rest.substr(1);
        bracketed = true;
    } else if (const auto colon = text.rfind(':'); colon != std::string_view::npos) {
        if (text.find(':') != colon) return refuse(text, "write an IPv6 address in brackets: [::1]:8787");
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
    }

    std::uint16_t number = kDefaultPort;
    if (text.ends_with(':')) return refuse(text, "missing port after ':'");
    if (!port.empty()) {
        const auto [end, problem] = std::from_chars(port.data(), port.data() + port.size(), number);
        if (problem != std::errc{} || end != port.data() + port.size()) {
            return refuse(text, "the port must be a number from 0 to 65535");
        }
    }

    const std::string hostText(host);
    ListenAddress listen;
    if (bracketed) {
        auto& address = reinterpret_cast<sockaddr_in6&>(listen.address);
        if (::inet_pton(AF_INET6, hostText.c_str(), &address.sin6_addr) != 1) {
            return refuse(text, "not a numeric IPv6 address");
        }
        address.sin6_family = AF_INET6;
        address.sin6_port = htons(number);
        listen.ipv6 = true;
    } else {
        auto& address = reinterpret_cast<sockaddr_in&>(listen.address);
        if (::inet_pton(AF_INET, hostText.c_str(), &address.sin_addr) != 1) {
            return refuse(text, "not a numeric IPv4 address (or [IPv6] in brackets)");
        }
        address.sin_family = AF_INET;
        address.sin_port = htons(number);
    }
    return {listen, {}};
}

}  // namespace tavirel::webhook
