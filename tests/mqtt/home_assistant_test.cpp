// tavirel-mqtt as Home Assistant reads it: the discovery configs and the
// state messages held to its MQTT JSON light schema as literals, and what its
// light sends for each action.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lamp/maker.h"
#include "mqtt/messages.h"
#include "mqtt/options.h"
#include "mqtt/topics.h"

namespace tavirel::mqtt {
namespace {

// Home Assistant's JSON light schema. Home Assistant keeps a light's effect
// until a state message names another one, and reads "off" as none.
TEST(HomeAssistant, StatePayloadsNameTheEffectOfEveryLitLight) {
    EXPECT_EQ(statePayload(LightState::On), R"({"state":"ON","effect":"off"})");
    EXPECT_EQ(statePayload(LightState::Blink), R"({"state":"ON","effect":"blink"})");
    EXPECT_EQ(statePayload(LightState::Off), R"({"state":"OFF"})");
    EXPECT_EQ(statePayload(LightState::Unknown), R"({"state":null})");
}

// What Home Assistant's light sends for each action on a light configured as
// ours: turn_on, an effect chosen, turn_off; a flash or transition only
// where a config leaves them on, and a flash must not light it steadily.
TEST(HomeAssistant, EveryLightActionAsksItsOperationOrIsRefused) {
    const struct {
        std::string_view payload;
        std::optional<Operation> operation;  // nullopt: refused
    } cases[] = {
        {R"({"state":"ON"})", Operation::RedOn},
        {R"({"state":"ON","effect":"blink"})", Operation::RedBlink},
        {R"({"state":"ON","effect":"off"})", Operation::RedOn},
        {R"({"state":"OFF"})", Operation::RedOff},
        {R"({"state":"ON","transition":1.5})", Operation::RedOn},
        {R"({"state":"OFF","transition":2})", Operation::RedOff},
        {R"({"state":"ON","flash":2})", std::nullopt},
        {R"({"state":"ON","flash":10})", std::nullopt},
        {R"({"state":"OFF","flash":2})", std::nullopt},
        {R"({"state":"ON","effect":"Off"})", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.payload);
        const Translation t = translate("red/set", c.payload);
        if (c.operation) {
            ASSERT_TRUE(t.request) << t.problem;
            EXPECT_EQ(*t.request, (LampCommand{*c.operation, false}));
        } else {
            EXPECT_FALSE(t.request);
            EXPECT_FALSE(t.problem.empty());
        }
    }
}

// Every config whole, as Home Assistant reads it: what each entity is, what
// a light can do (effects "off" and "blink", no flash, no transition, on/off
// only), and the device they share.
TEST(HomeAssistant, DiscoveryConfigsAsLiterals) {
    Options options;
    options.node = "desk";
    const auto configs = Topics(options).discoveryConfigs("9.8.7");
    const std::string shared =
        R"("availability_topic":"tavirel/desk/availability","qos":1,)"
        R"("device":{"identifiers":["tavirel_desk"],"name":"Tavirel desk","manufacturer":"Varnor Products Inc",)"
        R"("model":"USB signal lamp","sw_version":"9.8.7"},)"
        R"("origin":{"name":"tavirel-mqtt","sw_version":"9.8.7","support_url":"http://www.varnor.example/"})";
    auto light = [&](std::string_view colour, std::string_view name) {
        const std::string c(colour);
        return R"({"name":")" + std::string(name) + R"(","unique_id":"tavirel_desk_)" + c +
               R"(","default_entity_id":"light.tavirel_desk_)" + c + R"(",)" + shared +
               R"(,"schema":"json","command_topic":"tavirel/desk/)" + c +
               R"(/set","state_topic":"tavirel/desk/)" + c +
               R"(/state","supported_color_modes":["onoff"],"effect":true,"effect_list":["off","blink"],)"
               R"("flash":false,"transition":false})";
    };
    const std::pair<std::string, std::string> expected[] = {
        {"homeassistant/light/desk/green/config", light("green", "Green")},
        {"homeassistant/light/desk/red/config", light("red", "Red")},
        {"homeassistant/light/desk/yellow/config", light("yellow", "Yellow")},
        {"homeassistant/button/desk/all_off/config",
         R"({"name":"All Off","unique_id":"tavirel_desk_all_off","default_entity_id":"button.tavirel_desk_all_off",)" +
             shared + R"(,"command_topic":"tavirel/desk/all_off/set","payload_press":"PRESS"})"},
        {"homeassistant/binary_sensor/desk/lamp/config",
         R"({"name":"Lamp","unique_id":"tavirel_desk_lamp","default_entity_id":"binary_sensor.tavirel_desk_lamp",)" +
             shared +
             R"(,"state_topic":"tavirel/desk/lamp","payload_on":"present","payload_off":"absent",)"
             R"("device_class":"plug"})"},
        {"homeassistant/sensor/desk/signal/config",
         R"({"name":"Signal","unique_id":"tavirel_desk_signal","default_entity_id":"sensor.tavirel_desk_signal",)" +
             shared +
             R"(,"state_topic":"tavirel/desk/signals",)"
             R"("value_template":"{{ value_json.showing.signal if value_json.showing else 'none' }}",)"
             R"("json_attributes_topic":"tavirel/desk/signals","icon":"mdi:traffic-light"})"},
    };
    ASSERT_EQ(configs.size(), std::size(expected));
    for (std::size_t i = 0; i < configs.size(); ++i) {
        SCOPED_TRACE(expected[i].first);
        EXPECT_EQ(configs[i].topic, expected[i].first);
        EXPECT_EQ(nlohmann::json::parse(configs[i].payload), nlohmann::json::parse(expected[i].second));
    }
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
    EXPECT_EQ(red["effect_list"], nlohmann::json::array({"off", "blink"}));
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

// Every lamp apart: the node's device keeps its All Off; each lamp is a
// device of its own, named by its id, through the node's.
TEST(HomeAssistant, EveryLampIsADeviceThroughTheNodes) {
    Options options;
    options.node = "desk";
    const auto configs =
        Topics(options, {{"TB1", "Varnor", "Signal lamp", "TB1"}, {"3-1.4", "Varnor", "Signal lamp", ""}})
            .discoveryConfigs("9.8.7");
    ASSERT_EQ(configs.size(), 1u + 2u * 6u);
    EXPECT_EQ(configs[0].topic, "homeassistant/button/desk/all_off/config");
    EXPECT_EQ(
        nlohmann::json::parse(configs[0].payload),
        nlohmann::json::parse(
            R"({"name":"All Off","unique_id":"tavirel_desk_all_off","default_entity_id":"button.tavirel_desk_all_off",)"
            R"("availability_topic":"tavirel/desk/availability","qos":1,)"
            R"("device":{"identifiers":["tavirel_desk"],"name":"Tavirel desk","manufacturer":"Varnor Products Inc",)"
            R"("model":"tavirel-mqtt node","sw_version":"9.8.7"},)"
            R"("origin":{"name":"tavirel-mqtt","sw_version":"9.8.7","support_url":"http://www.varnor.example/"},)"
            R"("command_topic":"tavirel/desk/all_off/set","payload_press":"PRESS"})"))
        << "the one-lamp layout's button, kept";
    EXPECT_EQ(configs[2].topic, "homeassistant/light/desk/tb1_red/config");
    EXPECT_EQ(
        nlohmann::json::parse(configs[2].payload),
        nlohmann::json::parse(
            R"({"name":"Red","unique_id":"tavirel_desk_tb1_red","default_entity_id":"light.tavirel_desk_tb1_red",)"
            R"("availability_topic":"tavirel/desk/availability","qos":1,)"
            R"("device":{"identifiers":["tavirel_desk_tb1"],"name":"Tavirel desk TB1","manufacturer":"Varnor",)"
            R"("model":"Signal lamp","serial_number":"TB1","sw_version":"9.8.7","via_device":"tavirel_desk"},)"
            R"("origin":{"name":"tavirel-mqtt","sw_version":"9.8.7","support_url":"http://www.varnor.example/"},)"
            R"("schema":"json","command_topic":"tavirel/desk/lamps/tb1/red/set",)"
            R"("state_topic":"tavirel/desk/lamps/tb1/red/state","supported_color_modes":["onoff"],)"
            R"("effect":true,"effect_list":["off","blink"],"flash":false,"transition":false})"));
    const auto second = nlohmann::json::parse(configs[7].payload);
    EXPECT_EQ(configs[7].topic, "homeassistant/light/desk/3-1_4_green/config");
    EXPECT_EQ(second["device"]["identifiers"], nlohmann::json::array({"tavirel_desk_3-1_4"}));
    EXPECT_FALSE(second["device"].contains("serial_number")) << "a lamp without a serial says none";
    EXPECT_EQ(second["default_entity_id"], "light.tavirel_desk_3_1_4_green");
    std::vector<std::string> ids;
    for (const auto& config : configs) ids.push_back(nlohmann::json::parse(config.payload)["unique_id"]);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end()) << "every unique id once";
}

// A lamp of one light of any colour (blink(1), Luxafor Flag, Busylight): one
// light in Home Assistant's rgb colour mode, with no brightness of its own,
// blinking as its effect; the rest of its device as our own lamp's.
TEST(HomeAssistant, ALampOfOneLightIsOneRgbLight) {
    Options options;
    options.node = "desk";
    const auto configs = Topics(options, {{"TB1", "Varnor", "Signal lamp", "TB1"},
                                          {"0042", "ThingM", "blink(1)", "0042", drivers::LightSet::OneRgb}})
                             .discoveryConfigs("9.8.7");
    ASSERT_EQ(configs.size(), 1u + 6u + 4u);
    EXPECT_EQ(configs[7].topic, "homeassistant/light/desk/0042_light/config");
    EXPECT_EQ(
        nlohmann::json::parse(configs[7].payload),
        nlohmann::json::parse(
            R"({"name":"Light","unique_id":"tavirel_desk_0042_light","default_entity_id":"light.tavirel_desk_0042_light",)"
            R"("availability_topic":"tavirel/desk/availability","qos":1,)"
            R"("device":{"identifiers":["tavirel_desk_0042"],"name":"Tavirel desk 0042","manufacturer":"ThingM",)"
            R"json("model":"blink(1)","serial_number":"0042","sw_version":"9.8.7","via_device":"tavirel_desk"},)json"
            R"("origin":{"name":"tavirel-mqtt","sw_version":"9.8.7","support_url":"http://www.varnor.example/"},)"
            R"("schema":"json","command_topic":"tavirel/desk/lamps/0042/light/set",)"
            R"("state_topic":"tavirel/desk/lamps/0042/light/state","supported_color_modes":["rgb"],)"
            R"("brightness":false,"effect":true,"effect_list":["off","blink"],"flash":false,"transition":false})"));
    const std::string_view rest[] = {"homeassistant/button/desk/0042_all_off/config",
                                     "homeassistant/binary_sensor/desk/0042_lamp/config",
                                     "homeassistant/sensor/desk/0042_signal/config"};
    for (std::size_t i = 0; i < std::size(rest); ++i) EXPECT_EQ(configs[8 + i].topic, rest[i]);

    // One lamp chosen: the node's device is that lamp, its light the node's.
    const auto one = Topics(options, LampPlace{"0042", "Luxafor", "Flag", "", drivers::LightSet::OneRgb})
                         .discoveryConfigs("9.8.7");
    ASSERT_EQ(one.size(), 4u);
    EXPECT_EQ(one[0].topic, "homeassistant/light/desk/light/config");
    EXPECT_EQ(
        nlohmann::json::parse(one[0].payload),
        nlohmann::json::parse(
            R"({"name":"Light","unique_id":"tavirel_desk_light","default_entity_id":"light.tavirel_desk_light",)"
            R"("availability_topic":"tavirel/desk/availability","qos":1,)"
            R"("device":{"identifiers":["tavirel_desk"],"name":"Tavirel desk","manufacturer":"Luxafor",)"
            R"("model":"Flag","sw_version":"9.8.7"},)"
            R"("origin":{"name":"tavirel-mqtt","sw_version":"9.8.7","support_url":"http://www.varnor.example/"},)"
            R"("schema":"json","command_topic":"tavirel/desk/light/set","state_topic":"tavirel/desk/light/state",)"
            R"("supported_color_modes":["rgb"],"brightness":false,"effect":true,"effect_list":["off","blink"],)"
            R"("flash":false,"transition":false})"));
    EXPECT_EQ(Topics(options, LampPlace{"TB1", MAKER_NAME, "USB signal lamp", "TB1"})
                  .discoveryConfigs("9.8.7")[1]
                  .payload,
              Topics(options).discoveryConfigs("9.8.7")[1].payload)
        << "our own lamp chosen: the configs of today";
}

// Its state: the colour it shows as rgb, blinking as the effect.
TEST(HomeAssistant, ALightOfAnyColourSaysItsColour) {
    auto lights = [](LightState green, LightState red, LightState yellow) {
        Lights l;
        l.set(Colour::Green, green);
        l.set(Colour::Red, red);
        l.set(Colour::Yellow, yellow);
        return l;
    };
    using enum LightState;
    EXPECT_EQ(rgbStatePayload(lights(Off, On, Off)),
              R"({"state":"ON","color_mode":"rgb","color":{"r":255,"g":0,"b":0},"effect":"off"})");
    EXPECT_EQ(rgbStatePayload(lights(Off, Off, Blink)),
              R"({"state":"ON","color_mode":"rgb","color":{"r":255,"g":255,"b":0},"effect":"blink"})");
    EXPECT_EQ(rgbStatePayload(lights(On, Unknown, Off)),
              R"({"state":"ON","color_mode":"rgb","color":{"r":0,"g":255,"b":0},"effect":"off"})");
    EXPECT_EQ(rgbStatePayload(lights(Off, Off, Off)), R"({"state":"OFF"})");
    EXPECT_EQ(rgbStatePayload(lights(Off, Unknown, Off)), R"({"state":null})");

    PublishedLight published;
    EXPECT_EQ(published.follow(lights(Unknown, Unknown, Unknown)), std::nullopt)
        << "unknown from the start: no word";
    EXPECT_EQ(published.lastColour(), Colour::Green);
    EXPECT_EQ(published.follow(lights(Off, Off, Blink)), rgbStatePayload(lights(Off, Off, Blink)));
    EXPECT_EQ(published.follow(lights(Off, Off, Blink)), std::nullopt) << "said once";
    EXPECT_EQ(published.follow(lights(Off, Off, Off)), R"({"state":"OFF"})");
    EXPECT_EQ(published.lastColour(), Colour::Yellow) << "dark, it remembers what it showed";
    EXPECT_EQ(published.follow(lights(Unknown, Unknown, Unknown)), R"({"state":null})") << "no stale word";
}

// What Home Assistant's light sends for it: a colour shows the nearest of
// the lamp's three (its brightness set aside), no colour the one it showed
// last; off is dark.
TEST(HomeAssistant, ALightOfAnyColourTakesTheNearestColour) {
    const struct {
        std::string_view payload;
        std::optional<Operation> operation;  // nullopt: refused
    } cases[] = {
        {R"({"state":"ON","color":{"r":255,"g":0,"b":0}})", Operation::RedOn},
        {R"({"state":"ON","color":{"r":40,"g":2,"b":0}})", Operation::RedOn},        // red, dimmed by HA
        {R"({"state":"ON","color":{"r":255,"g":165,"b":0}})", Operation::YellowOn},  // orange
        {R"({"state":"ON","color":{"r":100,"g":90,"b":0},"effect":"blink"})", Operation::YellowBlink},
        {R"({"state":"ON","color":{"r":10,"g":200,"b":90}})", Operation::GreenOn},
        {R"({"state":"ON","color":{"r":255,"g":255,"b":255}})", Operation::YellowOn},  // white
        {R"({"state":"ON","color":{"r":0,"g":0,"b":255}})", Operation::GreenOn},       // a tie: the first
        {R"({"state":"ON"})", Operation::YellowOn},                                    // what it showed last
        {R"({"state":"ON","effect":"blink"})", Operation::YellowBlink},
        {R"({"state":"OFF"})", Operation::AllOff},
        {R"({"state":"ON","color":{"r":0,"g":0,"b":0}})", std::nullopt},
        {R"({"state":"ON","color":{"r":256,"g":0,"b":0}})", std::nullopt},
        {R"({"state":"ON","color":{"r":-1,"g":0,"b":0}})", std::nullopt},
        {R"({"state":"ON","color":{"r":1.5,"g":0,"b":0}})", std::nullopt},
        {R"({"state":"ON","color":{"h":30,"s":100}})", std::nullopt},
        {R"({"state":"ON","color":"red"})", std::nullopt},
        {R"({"state":"OFF","color":{"r":255,"g":0,"b":0}})", std::nullopt},
        {R"({"state":"ON","flash":2,"color":{"r":255,"g":0,"b":0}})", std::nullopt},
        {R"({"state":"ON","color":{"r":255,"g":0,"b":0},"color":{"r":0,"g":255,"b":0}})", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.payload);
        const Translation t = translate(kRgbLightSuffix, c.payload, Colour::Yellow);
        if (c.operation) {
            ASSERT_TRUE(t.request) << t.problem;
            EXPECT_EQ(*t.request, (LampCommand{*c.operation, false}));
        } else {
            EXPECT_FALSE(t.request);
            EXPECT_FALSE(t.problem.empty());
        }
    }
    EXPECT_EQ(translate(kRgbLightSuffix, R"({"state":"ON","color":{"r":0,"g":0,"b":0}})").problem,
              R"("color" is black (to put the light out, "state":"OFF"))");
}

}  // namespace
}  // namespace tavirel::mqtt
