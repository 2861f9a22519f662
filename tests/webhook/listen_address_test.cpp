// The listen addresses users write, read to the socket address bound.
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
        ::inet_ntop(AF_INET6, &address.sin6_addr, host, sizeof host);
        return "[" + std::string(host) + "]:" + std::to_string(ntohs(address.sin6_port));
    }
    const auto& address = reinterpret_cast<const sockaddr_in&>(listen.address);
    ::inet_ntop(AF_INET, &address.sin_addr, host, sizeof host);
    return std::string(host) + ":" + std::to_string(ntohs(address.sin_port));
}

TEST(ListenAddress, ReadsNumericAddresses) {
    const struct {
        std::string text;
        std::string bound;
    } cases[] = {
        {"127.0.0.1:8787", "127.0.0.1:8787"}, {"127.0.0.1", "127.0.0.1:8787"},
        {"0.0.0.0:9000", "0.0.0.0:9000"},     {"127.0.0.1:0", "127.0.0.1:0"},
        {"[::1]:8787", "[::1]:8787"},         {"[::1]", "[::1]:8787"},
        {"[::]:65535", "[::]:65535"},
    };
    for (const auto& c : cases) {
        const ReadListen read = readListenAddress(c.text);
        ASSERT_TRUE(read.listen) << c.text << ": " << read.error;
        EXPECT_EQ(shown(*read.listen), c.bound);
    }
    EXPECT_EQ(shown(*readListenAddress(kDefaultListen).listen), "127.0.0.1:8787");
}

TEST(ListenAddress, RefusesWithOneLine) {
    const struct {
        std::string text;
        std::string error;
    } cases[] = {
        {"localhost:8787",
         "bad listen address 'localhost:8787': not a numeric IPv4 address (or [IPv6] in brackets)"},
        {"", "bad listen address '': not a numeric IPv4 address (or [IPv6] in brackets)"},
        {"127.0.0.1:", "bad listen address '127.0.0.1:': missing port after ':'"},
        {"127.0.0.1:65536",
         "bad listen address '127.0.0.1:65536': the port must be a number from 0 to 65535"},
        {"127.0.0.1:80x", "bad listen address '127.0.0.1:80x': the port must be a number from 0 to 65535"},
        {"::1:8787", "bad listen address '::1:8787': write an IPv6 address in brackets: [::1]:8787"},
        {"[::1:8787", "bad listen address '[::1:8787': no ']' after the IPv6 address"},
        {"[::1]8787", "bad listen address '[::1]8787': expected ':PORT' after ']'"},
        {"[127.0.0.1]:80", "bad listen address '[127.0.0.1]:80': not a numeric IPv6 address"},
        {"[::1]:", "bad listen address '[::1]:': missing port after ':'"},
    };
    for (const auto& c : cases) {
        const ReadListen read = readListenAddress(c.text);
        EXPECT_FALSE(read.listen) << c.text;
        EXPECT_EQ(read.error, c.error);
    }
}

}  // namespace
}  // namespace tavirel::webhook
