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

}  // namespace
}  // namespace tavirel::mqtt
