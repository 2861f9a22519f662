// The addresses users write for the webhook, read to the socket address bound.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include "signals/webhook/listen_address.h"

namespace tavirel::webhook {
namespace {

std::string shown(const ListenAddress& listen) {
    char host[INET6_ADDRSTRLEN] = {};
    if (listen.ipv6) {
        const auto& address = reinterpret_cast<const sockaddr_in6&>(listen.address);
        EXPECT_EQ(address.sin6_family, AF_INET6);
        ::inet_ntop(AF_INET6, &address.sin6_addr, host, sizeof host);
        return "[" + std::string(host) + "]:" + std::to_string(ntohs(address.sin6_port));
    }
    const auto& address = reinterpret_cast<const sockaddr_in&>(listen.address);
    EXPECT_EQ(address.sin_family, AF_INET);
    ::inet_ntop(AF_INET, &address.sin_addr, host, sizeof host);
    return std::string(host) + ":" + std::to_string(ntohs(address.sin_port));
}

TEST(ListenAddress, TakesLiteralAddresses) {
    const struct {
        std::string address;
        std::uint16_t port;
        std::string bound;
    } cases[] = {
        {"127.0.0.1", 8787, "127.0.0.1:8787"}, {"0.0.0.0", 9000, "0.0.0.0:9000"},
        {"127.0.0.1", 0, "127.0.0.1:0"},       {"::1", 8787, "[::1]:8787"},
        {"::", 65535, "[::]:65535"},           {"fe80::1", 1, "[fe80::1]:1"},
    };
    for (const auto& c : cases) {
        const ReadListen read = listenAddressOf(c.address, c.port);
        ASSERT_TRUE(read.listen) << c.address << ": " << read.error;
        EXPECT_EQ(shown(*read.listen), c.bound);
    }
    EXPECT_EQ(shown(*listenAddressOf(kDefaultAddress, kDefaultPort).listen), "127.0.0.1:8787");
}

TEST(ListenAddress, RefusesNamesAndOtherText) {
    const struct {
        std::string address;
        std::string error;
    } cases[] = {
        {"localhost", "cannot listen on 'localhost': not a literal IPv4 or IPv6 address"},
        {"", "cannot listen on '': not a literal IPv4 or IPv6 address"},
        {"[::1]", "cannot listen on '[::1]': not a literal IPv4 or IPv6 address"},
        {"127.0.0.1:8787", "cannot listen on '127.0.0.1:8787': not a literal IPv4 or IPv6 address"},
        {"127.1", "cannot listen on '127.1': not a literal IPv4 or IPv6 address"},
        {std::string("127.0.0.1\0x", 11),
         "cannot listen on '127.0.0.1\\x00x': not a literal IPv4 or IPv6 address"},
    };
    for (const auto& c : cases) {
        const ReadListen read = listenAddressOf(c.address, 8787);
        EXPECT_FALSE(read.listen) << c.address;
        EXPECT_EQ(read.error, c.error);
    }
}

}  // namespace
}  // namespace tavirel::webhook
