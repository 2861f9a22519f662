// tavirel-mqtt's translation without a broker: the command line, what each
// topic and payload asks of the lamp, the state it reports back, and the
// discovery configs.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "mqtt/messages.h"
#include "mqtt/options.h"
#include "mqtt/topics.h"
#include "text/outside_text.h"

namespace tavirel::mqtt {
namespace {

struct Good {
    std::string_view suffix;
    std::string_view payload;
    Operation operation;
    bool autoOff;
};

TEST(Translate, EachTopicAndPayloadAsksItsOperation) {
    const Good cases[] = {
        {"green/set", R"({"state":"ON"})", Operation::GreenOn, false},
        {"green/set", R"({"state":"ON","effect":"blink"})", Operation::GreenBlink, false},
        {"green/set", R"({"state":"OFF"})", Operation::GreenOff, false},
        {"red/set", R"({"state":"ON"})", Operation::RedOn, false},
        {"red/set", R"( { "effect" : "blink", "state" : "ON" } )", Operation::RedBlink, false},
        {"red/set", R"({"state":"OFF"})", Operation::RedOff, false},
        {"yellow/set", R"({"state":"ON","brightness":255})", Operation::YellowOn, false},
        {"yellow/set", R"({"state":"ON","effect":"blink"})", Operation::YellowBlink, false},
        {"yellow/set", R"({"state":"OFF"})", Operation::YellowOff, false},
        {"all_off/set", "PRESS", Operation::AllOff, false},
        {"all_off/set", "anything", Operation::AllOff, false},
        {"command", "red on", Operation::RedOn, true},
        {"command", "green blink", Operation::GreenBlink, true},
        {"command", "--no-auto-off yellow blink", Operation::YellowBlink, false},
        {"command", "yellow --no-auto-off on", Operation::YellowOn, false},
        {"command", "\tall off\r\n", Operation::AllOff, true},
        {"command", "red-blink", Operation::RedBlink, true},
    };
    for (const Good& c : cases) {
        SCOPED_TRACE(std::string(c.suffix) + " " + std::string(c.payload));
        const Translation t = translate(c.suffix, c.payload);
        ASSERT_TRUE(t.request) << t.problem;
        EXPECT_EQ(*t.request, (LampCommand{c.operation, c.autoOff}));
    }
}

struct Bad {
    std::string_view suffix;
    std::string payload;
    std::string_view problem;
};

TEST(Translate, MalformedPayloadsAskNothingAndSayWhy) {
    const Bad cases[] = {
        {"red/set", "ON", "not JSON"},
        {"red/set", R"({"state":"ON")", "not JSON"},
        {"red/set", R"("ON")", "not a JSON object"},
        {"red/set", "{}", R"(no "state")"},
        {"red/set", R"({"state":true})", R"("state" is not a string)"},
        {"red/set", R"({"state":"on"})", "unknown state"},
        {"red/set", R"({"state":"TOGGLE"})", "unknown state"},
        {"red/set", R"({"state":"ON","effect":"strobe"})", "unknown effect"},
        {"red/set", R"({"state":"ON","effect":null})", R"("effect" is not a string)"},
        {"red/set", R"({"state":"OFF","effect":"blink"})", R"("effect" with "state":"OFF")"},
        {"command", "red", "missing action after 'red'"},
        {"command", "blue on", "unknown colour 'blue'"},
        {"command", "red flash", "unknown action 'flash'"},
        {"command", "red on now", "unexpected argument 'now'"},
        // No program's own options or requests reach the lamp from the network.
        {"command", "list", "unknown command 'list'"},
        {"command", "--help", "unknown option '--help'"},
        {"command", "--direct red on", "unknown option '--direct'"},
        {"command", "--device /dev/hidraw1 red on", "unknown option '--device'"},
        {"command", "--device=/dev/hidraw1 red on", "unknown option '--device=/dev/hidraw1'"},
        {"command", "   ", "missing command"},
        {"all_off/set", "", "empty payload"},
        {"command", std::string(1024 * 1024, 'x'), "payload of 1048576 bytes is too large"},
        {"red/set", std::string(1025, ' '), "payload of 1025 bytes is too large"},
        {"blue/set", R"({"state":"ON"})", "not a command topic"},
        {"red/set", std::string(R"({"state":"OFF"})") + '\0' + "garbage", "NUL"},
        {"command", std::string("red on\0", 7), "NUL"},
        {"all_off/set", std::string("\0", 1), "NUL"},
    };
    for (const Bad& c : cases) {
        SCOPED_TRACE(std::string(c.suffix) + " " + c.payload.substr(0, 40));
        const Translation t = translate(c.suffix, c.payload);
        EXPECT_FALSE(t.request);
        EXPECT_NE(t.problem.find(c.problem), std::string::npos) << t.problem;
    }
}

TEST(PublishedStates, FollowTheLightsAndGuessNothing) {
    PublishedStates states;
    Lights lights;
    EXPECT_TRUE(states.follow(lights).empty()) << "nothing known, nothing published";

    lights.set(Colour::Red, LightState::Blink);
    using Published = std::vector<std::pair<Colour, LightState>>;
    EXPECT_EQ(states.follow(lights), (Published{{Colour::Red, LightState::Blink}}));
    EXPECT_TRUE(states.follow(lights).empty()) << "nothing changed";

    lights.set(Colour::Green, LightState::Off);
    lights.set(Colour::Red, LightState::Unknown);
    EXPECT_EQ(states.follow(lights),
              (Published{{Colour::Green, LightState::Off}, {Colour::Red, LightState::Unknown}}))
        << "red became unknown: its topic must not keep a stale word; yellow, never known, says nothing";
    EXPECT_TRUE(states.follow(lights).empty()) << "unknown said once";
    EXPECT_EQ(states.all(),
              (Published{{Colour::Green, LightState::Off}, {Colour::Red, LightState::Unknown}}));

    lights.set(Colour::Red, LightState::Blink);
    EXPECT_EQ(states.follow(lights), (Published{{Colour::Red, LightState::Blink}})) << "known again";
}

TEST(StatePayload, IsHomeAssistantsJsonLightSchema) {
    EXPECT_EQ(statePayload(LightState::On), R"({"state":"ON"})");
    EXPECT_EQ(statePayload(LightState::Blink), R"({"state":"ON","effect":"blink"})");
    EXPECT_EQ(statePayload(LightState::Off), R"({"state":"OFF"})");
    EXPECT_EQ(statePayload(LightState::Unknown), R"({"state":null})");
}

TEST(ForLog, EscapesAndShortensWhatItLogs) {
    EXPECT_EQ(text::forLog("red on"), "red on");
    EXPECT_EQ(text::forLog(std::string_view("a\nb\0\\\xff", 6)), "a\\x0ab\\x00\\x5c\\xff");
    EXPECT_EQ(text::forLog(std::string(100, 'x')), std::string(64, 'x') + "...");
}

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
    EXPECT_EQ(o.devicePath, "/dev/hidraw3");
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

TEST(Topics, CommandTopicsOfTheNodeAndItsGroups) {
    Options options;
    options.node = "desk";
    options.groups = {"room"};
    const Topics topics(options);
    EXPECT_EQ(
        topics.subscriptions(),
        (std::vector<std::string>{
            "tavirel/desk/green/set", "tavirel/desk/red/set", "tavirel/desk/yellow/set",
            "tavirel/desk/all_off/set", "tavirel/desk/command", "tavirel/desk/timed/set",
            "tavirel/group/room/green/set", "tavirel/group/room/red/set", "tavirel/group/room/yellow/set",
            "tavirel/group/room/all_off/set", "tavirel/group/room/command", "tavirel/group/room/timed/set"}));
    EXPECT_EQ(topics.commandOf("tavirel/group/room/timed/set"), "timed/set");
    EXPECT_EQ(topics.commandOf("tavirel/group/room/red/set"), "red/set");
    EXPECT_EQ(topics.commandOf("tavirel/desk/command"), "command");
    EXPECT_FALSE(topics.commandOf("tavirel/desk/red/state"));
    EXPECT_FALSE(topics.commandOf("tavirel/other/command"));
    EXPECT_FALSE(topics.commandOf("tavirel/group/hall/command"));
    EXPECT_EQ(topics.availability(), "tavirel/desk/availability");
    EXPECT_EQ(topics.lamp(), "tavirel/desk/lamp");
    EXPECT_EQ(topics.state(Colour::Yellow), "tavirel/desk/yellow/state");
}

TEST(Topics, DiscoveryConfigsCarryWhatHomeAssistantNeeds) {
    Options options;
    options.node = "desk";
    options.discoveryPrefix = "ha";
    const auto configs = Topics(options).discoveryConfigs("9.8.7");
    std::vector<std::string> topicNames;
    for (const auto& config : configs) topicNames.push_back(config.topic);
    EXPECT_EQ(topicNames, (std::vector<std::string>{
                              "ha/light/desk/green/config", "ha/light/desk/red/config",
                              "ha/light/desk/yellow/config", "ha/button/desk/all_off/config",
                              "ha/binary_sensor/desk/lamp/config", "ha/sensor/desk/signal/config"}));
    for (const auto& config : configs) {
        SCOPED_TRACE(config.topic);
        const auto json = nlohmann::json::parse(config.payload);
        EXPECT_EQ(json["availability_topic"], "tavirel/desk/availability");
        EXPECT_EQ(json["device"]["identifiers"], nlohmann::json::array({"tavirel_desk"}));
        EXPECT_EQ(json["device"]["manufacturer"], "Varnor Products Inc");
        EXPECT_EQ(json["device"]["sw_version"], "9.8.7");
        EXPECT_TRUE(json["device"]["model"].is_string());
        EXPECT_TRUE(json["name"].is_string());
        EXPECT_TRUE(json["unique_id"].is_string());
    }
    const auto red = nlohmann::json::parse(configs[1].payload);
    EXPECT_EQ(red["schema"], "json");
    EXPECT_FALSE(red.contains("object_id")) << "Home Assistant no longer reads object_id";
    EXPECT_EQ(red["command_topic"], "tavirel/desk/red/set");
    EXPECT_EQ(red["state_topic"], "tavirel/desk/red/state");
    EXPECT_EQ(red["effect_list"], nlohmann::json::array({"blink"}));
}

TEST(Topics, DiscoveryConfigsNameTheEntityTheQosAndTheOrigin) {
    Options options;
    options.node = "desk";
    const auto configs = Topics(options).discoveryConfigs("9.8.7");
    const char* const entityIds[] = {"light.tavirel_desk_green",        "light.tavirel_desk_red",
                                     "light.tavirel_desk_yellow",       "button.tavirel_desk_all_off",
                                     "binary_sensor.tavirel_desk_lamp", "sensor.tavirel_desk_signal"};
    ASSERT_EQ(configs.size(), std::size(entityIds));
    const auto origin = nlohmann::json::parse(
        R"({"name":"tavirel-mqtt","sw_version":"9.8.7","support_url":"http://www.varnor.example/"})");
    for (std::size_t i = 0; i < configs.size(); ++i) {
        SCOPED_TRACE(configs[i].topic);
        const auto json = nlohmann::json::parse(configs[i].payload);
        EXPECT_EQ(json["default_entity_id"], entityIds[i]);
        EXPECT_EQ(json["qos"], 1);
        EXPECT_EQ(json["origin"], origin);
    }
}

TEST(Topics, DefaultEntityIdsAreWhatHomeAssistantTakes) {
    const struct {
        std::string node;
        std::string redEntity;
    } cases[] = {
        {"desk", "light.tavirel_desk_red"},     {"desk-7", "light.tavirel_desk_7_red"},
        {"a--b__c", "light.tavirel_a_b_c_red"}, {"room-", "light.tavirel_room_red"},
        {"_x", "light.tavirel_x_red"},
    };
    for (const auto& c : cases) {
        Options options;
        options.node = c.node;
        const auto red = nlohmann::json::parse(Topics(options).discoveryConfigs("1")[1].payload);
        EXPECT_EQ(red["default_entity_id"], c.redEntity) << c.node;
        EXPECT_EQ(red["unique_id"], "tavirel_" + c.node + "_red") << "the unique id keeps the node's name";
    }
}

TEST(Topics, RetainedTopicsOfTheNode) {
    Options options;
    options.node = "desk";
    options.groups = {"room"};
    EXPECT_EQ(Topics(options).retained(),
              (std::vector<std::string>{"tavirel/desk/availability", "tavirel/desk/lamp",
                                        "tavirel/desk/green/state", "tavirel/desk/red/state",
                                        "tavirel/desk/yellow/state", "tavirel/desk/signals"}));
}

// The signals topic's payload: the holder, then every active signal with its
// end as a UTC time (now + the seconds left), or null without one.
TEST(SignalsPayload, NamesTheHolderAndEachSignalsEnd) {
    const auto now = std::chrono::system_clock::from_time_t(1798236000);  // 2026-12-25T22:00:00Z
    EXPECT_EQ(signalsPayload({}, now), R"({"showing":null,"signals":[]})");
    EXPECT_EQ(
        signalsPayload({{"timed", "red blink", 80, 1500}, {"feed:ci", "green on", 30, std::nullopt}}, now),
        R"({"showing":{"command":"red blink","signal":"timed"},"signals":[)"
        R"({"command":"red blink","ends_at":"2026-12-25T22:25:00Z","name":"timed","priority":80},)"
        R"({"command":"green on","ends_at":null,"name":"feed:ci","priority":30}]})");
}

}  // namespace
}  // namespace tavirel::mqtt
