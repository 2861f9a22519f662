// tavirel-mqtt's command line: defaults, every option, broker URLs, refused
// lines and node names from host names.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "mqtt/options.h"
#include "text/outside_text.h"

namespace tavirel::mqtt {
namespace {

ParseResult parse(std::vector<std::string_view> args, std::string_view host = "Desk-7.office.example") {
    return parseOptions(args, host);
}

TEST(Options, Defaults) {
    const ParseResult r = parse({});
    ASSERT_TRUE(r.options) << r.error;
    EXPECT_EQ(r.options->mode, Mode::Run);
    EXPECT_FALSE(r.options->broker.tls);
    EXPECT_EQ(r.options->broker.host, "localhost");
    EXPECT_EQ(r.options->broker.port, 1883);
    EXPECT_EQ(r.options->node, "desk-7_office_example");
    EXPECT_EQ(r.options->prefix, "tavirel");
    EXPECT_EQ(r.options->discoveryPrefix, "homeassistant");
    EXPECT_TRUE(r.options->discovery);
    EXPECT_TRUE(r.options->groups.empty());
}

TEST(Options, EveryOption) {
    const ParseResult r = parse({"--broker",
                                 "mqtts://[::1]:8884",
                                 "--ca-file=/etc/ca.pem",
                                 "--username",
                                 "u",
                                 "--password-file",
                                 "/run/pw",
                                 "--node",
                                 "desk_7",
                                 "--prefix",
                                 "office/lamps",
                                 "--discovery-prefix",
                                 "ha",
                                 "--group",
                                 "room",
                                 "--group=build",
                                 "--group",
                                 "room",
                                 "--device",
                                 "/dev/hidraw3"});
    ASSERT_TRUE(r.options) << r.error;
    const Options& o = *r.options;
    EXPECT_TRUE(o.broker.tls);
    EXPECT_EQ(o.broker.host, "::1");
    EXPECT_EQ(o.broker.port, 8884);
    EXPECT_EQ(o.caFile, "/etc/ca.pem");
    EXPECT_EQ(o.username, "u");
    EXPECT_EQ(o.passwordFile, "/run/pw");
    EXPECT_EQ(o.node, "desk_7");
    EXPECT_EQ(o.prefix, "office/lamps");
    EXPECT_EQ(o.discoveryPrefix, "ha");
    EXPECT_EQ(o.groups, (std::vector<std::string>{"room", "build"}));
    EXPECT_EQ(o.lamps, (std::vector<LampSelector>{pathSelector("/dev/hidraw3")}));
}

TEST(Options, BrokerUrls) {
    struct Case {
        std::string_view url;
        bool tls;
        std::string_view host;
        int port;
    };
    for (const Case& c :
         {Case{"mqtt://broker", false, "broker", 1883}, Case{"mqtts://broker", true, "broker", 8883},
          Case{"mqtt://10.0.0.2:1884/", false, "10.0.0.2", 1884},
          Case{"mqtts://[fe80::1]", true, "fe80::1", 8883}, Case{"mqtt://[::1]:1883", false, "::1", 1883},
          Case{"mqtt://[fe80::1%eth0]:1884", false, "fe80::1%eth0", 1884},
          Case{"mqtt://Broker_1.example.org", false, "Broker_1.example.org", 1883}}) {
        const auto address = parseBrokerUrl(c.url);
        ASSERT_TRUE(address) << c.url;
        EXPECT_EQ(address->tls, c.tls) << c.url;
        EXPECT_EQ(address->host, c.host) << c.url;
        EXPECT_EQ(address->port, c.port) << c.url;
    }
    for (std::string_view url :
         {"broker", "tcp://broker", "mqtt://", "mqtt://b:", "mqtt://b:x", "mqtt://b:70000", "mqtt://user@b",
          "mqtt://[::1", "mqtt://[::1]x",
          // IPv6 only in brackets; nothing else in a host.
          "mqtt://::1", "mqtt://fe80::1", "mqtt://::1]:1883", "mqtt://[]:1883", "mqtt://[broker]",
          "mqtt://[::1%]", "mqtt://b\t", "mqtt://b\n:1883", "mqtt://b:+1883", "mqtt://b:-1", "mqtt://b c"}) {
        EXPECT_FALSE(parseBrokerUrl(url)) << url;
    }
}

TEST(Options, MalformedLinesAreRefusedWithOneLine) {
    const std::vector<std::vector<std::string>> cases = {
        {"--bogus"},
        {"word"},
        {"--node"},
        {"--node", ""},
        {"--node", "Desk"},
        {"--node", "a/b"},
        {"--group", "#"},
        {"--prefix", "/x"},
        {"--prefix", "x/+"},
        {"--prefix", "a//b"},
        {"--password", "secret"},
        {"--password=secret"},
        {"--ca-file", "f"},
        {"--password-file", "f"},
        {"--remove-discovery", "--no-discovery"},
        {"--broker", "mqtt://b:0"},
        {"--broker", "mqtt://::1"},
        {"--prefix", "t\xff"},
        {"--prefix", "a\tb"},
        {"--discovery-prefix", "home\x01"},
        {"--discovery-prefix", "$SYS"},
        {"--prefix", "a b"},
        {"--prefix", std::string("a\0b", 3)},
        {"--node", std::string(65, 'n')},
        {"--username", "u\xc3"},
        {"--username", "u\x1b[2J"},
    };
    for (const auto& line : cases) {
        const std::vector<std::string_view> args(line.begin(), line.end());
        const ParseResult r = parse(args);
        EXPECT_FALSE(r.options) << args[0] << " " << (args.size() > 1 ? text::forLog(args[1]) : "");
        EXPECT_FALSE(r.error.empty());
        EXPECT_EQ(r.error.find('\n'), std::string::npos);
        EXPECT_TRUE(r.error.find_first_of(std::string_view("\0\t\x1b\xff", 4)) == std::string::npos)
            << "the value is shown escaped: " << text::forLog(r.error);
        EXPECT_EQ(r.error.find("secret"), std::string::npos) << "a password is never repeated";
    }
}

TEST(Options, NodeNamesFromHostNames) {
    EXPECT_EQ(nodeNameFromHost("build-box"), "build-box");
    EXPECT_EQ(nodeNameFromHost("Desk 7.LAN"), "desk_7_lan");
    EXPECT_EQ(nodeNameFromHost(""), "lamp");
    EXPECT_EQ(nodeNameFromHost(std::string(255, 'h')), std::string(64, 'h')) << "cut to a valid name";
}

// Which lamps, and whether each is a device and topics of its own: only
// --all, or selectors that chose more than one lamp at start.
TEST(Options, LampSelectorsAndTheLayoutTheyGive) {
    const struct {
        std::vector<std::string_view> args;
        std::size_t chosen;  // lamps the selectors chose at start
        std::size_t selectors;
        bool apart;
    } cases[] = {
        {{}, 1, 0, false},
        {{"--device", "/dev/hidraw3"}, 1, 1, false},
        {{"--lamp", "0"}, 1, 1, false},
        {{"--lamp", "serial:A1"}, 1, 1, false},
        {{"--lamp", "serial:A1"}, 2, 1, true},
        {{"--lamp", "0,1"}, 2, 2, true},
        {{"--lamp", "0", "--lamp", "port:3-1.4"}, 2, 2, true},
        {{"--all"}, 1, 1, true},
        {{"--lamp", "all"}, 1, 1, true},
    };
    for (const auto& c : cases) {
        const ParseResult r = parse(c.args);
        ASSERT_TRUE(r.options) << r.error;
        EXPECT_EQ(r.options->lamps.size(), c.selectors);
        EXPECT_EQ(eachLampApart(*r.options, c.chosen), c.apart) << (c.args.empty() ? "" : c.args.back());
    }
    for (const std::vector<std::string_view>& bad :
         {std::vector<std::string_view>{"--lamp"}, {"--lamp", ""}, {"--lamp", "serial:"}, {"--device"}}) {
        const ParseResult r = parse(bad);
        EXPECT_FALSE(r.options) << bad.back();
        EXPECT_NE(r.error.find(std::string(bad.front())), std::string::npos) << r.error;
    }
}

}  // namespace
}  // namespace tavirel::mqtt
