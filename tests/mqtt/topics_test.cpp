// The node's topics: what it obeys and what it keeps retained.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "mqtt/messages.h"
#include "mqtt/options.h"
#include "mqtt/topics.h"

namespace tavirel::mqtt {
namespace {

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
    EXPECT_EQ(topics.commandOf("tavirel/group/room/timed/set"), (Command{"timed/set", std::nullopt}));
    EXPECT_EQ(topics.commandOf("tavirel/group/room/red/set"), (Command{"red/set", std::nullopt}));
    EXPECT_EQ(topics.commandOf("tavirel/desk/command"), (Command{"command", std::nullopt}));
    EXPECT_FALSE(topics.commandOf("tavirel/desk/red/state"));
    EXPECT_FALSE(topics.commandOf("tavirel/other/command"));
    EXPECT_FALSE(topics.commandOf("tavirel/group/hall/command"));
    EXPECT_EQ(topics.availability(), "tavirel/desk/availability");
    EXPECT_EQ(topics.lamp(), "tavirel/desk/lamp");
    EXPECT_EQ(topics.state(Colour::Yellow), "tavirel/desk/yellow/state");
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

TEST(Topics, LampIdsAsOneTopicLevel) {
    const struct {
        std::string_view id;
        std::string_view slug;
    } cases[] = {
        {"TB1", "tb1"},
        {"3-1.4", "3-1_4"},
        {"/dev/hidraw0", "dev_hidraw0"},
        {"a..b", "a_b"},
        {"_x_", "x"},
        {"", "lamp"},
        {"+#/", "lamp"},
        {std::string_view("\xc3\xa9t\xc3\xa9"), "t"},
    };
    for (const auto& c : cases) EXPECT_EQ(lampSlug(c.id), c.slug) << c.id;
    EXPECT_EQ(lampSlug(std::string(64, 'a')), std::string(64, 'a')) << "at the limit";
    EXPECT_EQ(lampSlug(std::string(65, 'a')), std::string(64, 'a')) << "one past it";
}

// Every lamp apart: each its own base under the node, the node's and the
// groups' topics for every lamp; what the one-lamp layout kept, to clear.
TEST(Topics, EveryLampHasItsOwnTopicsUnderTheNode) {
    Options options;
    options.node = "desk";
    options.groups = {"room"};
    const Topics topics(
        options,
        {{"TB1", "Varnor", "Lamp", "TB1"}, {"3-1.4", "Varnor", "Lamp", ""}, {"3-1_4", "Varnor", "Lamp", ""}});
    ASSERT_TRUE(topics.perLamp());
    ASSERT_EQ(topics.lampCount(), 3u);
    EXPECT_EQ(topics.slug(1), "3-1_4");
    EXPECT_EQ(topics.slug(2), "3-1_4_2") << "two ids of one slug told apart by their place";
    EXPECT_EQ(topics.state(Colour::Red, 0), "tavirel/desk/lamps/tb1/red/state");
    EXPECT_EQ(topics.lamp(2), "tavirel/desk/lamps/3-1_4_2/lamp");
    EXPECT_EQ(topics.availability(), "tavirel/desk/availability");

    EXPECT_EQ(topics.commandOf("tavirel/desk/lamps/tb1/red/set"), (Command{"red/set", 0}));
    EXPECT_EQ(topics.commandOf("tavirel/desk/lamps/3-1_4_2/timed/set"), (Command{"timed/set", 2}));
    EXPECT_EQ(topics.commandOf("tavirel/desk/command"), (Command{"command", std::nullopt}));
    EXPECT_EQ(topics.commandOf("tavirel/group/room/all_off/set"), (Command{"all_off/set", std::nullopt}));
    EXPECT_FALSE(topics.commandOf("tavirel/desk/lamps/tb9/red/set"));
    EXPECT_FALSE(topics.commandOf("tavirel/desk/lamps/tb1/red/state"));
    const auto subscriptions = topics.subscriptions();
    EXPECT_EQ(subscriptions.size(), 5u * commandSuffixes().size());
    EXPECT_NE(std::find(subscriptions.begin(), subscriptions.end(), "tavirel/desk/lamps/3-1_4/command"),
              subscriptions.end());

    EXPECT_EQ(
        topics.obsolete(),
        (std::vector<std::string>{
            "tavirel/desk/lamp", "tavirel/desk/green/state", "tavirel/desk/red/state",
            "tavirel/desk/yellow/state", "tavirel/desk/signals", "homeassistant/light/desk/green/config",
            "homeassistant/light/desk/red/config", "homeassistant/light/desk/yellow/config",
            "homeassistant/binary_sensor/desk/lamp/config", "homeassistant/sensor/desk/signal/config"}));
    EXPECT_TRUE(Topics(options).obsolete().empty()) << "one lamp: nothing is obsolete";
    EXPECT_EQ(topics.retained().size(), 1u + 3u * 5u);
}

// A lamp of one light of any colour: its light's command topic on its own
// base only, one state topic instead of three, and the three lights it had
// before it was given its own to clear.
TEST(Topics, ALampOfOneLightHasOneLightTopic) {
    Options options;
    options.node = "desk";
    options.groups = {"room"};
    const Topics every(options, {{"TB1", "Varnor", "Lamp", "TB1"},
                                 {"0042", "ThingM", "blink(1)", "0042", drivers::LightSet::OneRgb}});
    EXPECT_EQ(every.commandOf("tavirel/desk/lamps/0042/light/set"), (Command{"light/set", 1}));
    EXPECT_EQ(every.commandOf("tavirel/desk/lamps/0042/red/set"), (Command{"red/set", 1}))
        << "the command words still reach it";
    EXPECT_FALSE(every.commandOf("tavirel/desk/lamps/tb1/light/set")) << "three lights have no light/set";
    EXPECT_FALSE(every.commandOf("tavirel/desk/light/set"));
    EXPECT_FALSE(every.commandOf("tavirel/group/room/light/set"));
    const auto subscriptions = every.subscriptions();
    EXPECT_EQ(subscriptions.size(), 4u * commandSuffixes().size() + 1u);
    EXPECT_EQ(subscriptions.back(), "tavirel/desk/lamps/0042/light/set");
    EXPECT_EQ(every.lightState(1), "tavirel/desk/lamps/0042/light/state");
    const auto retained = every.retained();
    EXPECT_EQ(std::vector<std::string>(retained.end() - 3, retained.end()),
              (std::vector<std::string>{"tavirel/desk/lamps/0042/lamp", "tavirel/desk/lamps/0042/light/state",
                                        "tavirel/desk/lamps/0042/signals"}));
    const auto obsolete = every.obsolete();
    ASSERT_EQ(obsolete.size(), 10u + 6u);
    EXPECT_EQ(std::vector<std::string>(obsolete.end() - 6, obsolete.end()),
              (std::vector<std::string>{
                  "tavirel/desk/lamps/0042/green/state", "homeassistant/light/desk/0042_green/config",
                  "tavirel/desk/lamps/0042/red/state", "homeassistant/light/desk/0042_red/config",
                  "tavirel/desk/lamps/0042/yellow/state", "homeassistant/light/desk/0042_yellow/config"}));

    // One lamp chosen: the node's own topics, its light among them.
    const Topics one(options, LampPlace{"0042", "ThingM", "blink(1)", "0042", drivers::LightSet::OneRgb});
    EXPECT_FALSE(one.perLamp());
    EXPECT_EQ(one.commandOf("tavirel/desk/light/set"), (Command{"light/set", 0}));
    EXPECT_FALSE(one.commandOf("tavirel/group/room/light/set")) << "a group's lamps may have three lights";
    EXPECT_EQ(one.commandOf("tavirel/desk/red/set"), (Command{"red/set", std::nullopt}));
    EXPECT_EQ(one.retained(), (std::vector<std::string>{"tavirel/desk/availability", "tavirel/desk/lamp",
                                                        "tavirel/desk/light/state", "tavirel/desk/signals"}));
    EXPECT_EQ(one.obsolete(), (std::vector<std::string>{
                                  "tavirel/desk/green/state", "homeassistant/light/desk/green/config",
                                  "tavirel/desk/red/state", "homeassistant/light/desk/red/config",
                                  "tavirel/desk/yellow/state", "homeassistant/light/desk/yellow/config"}));
    EXPECT_TRUE(Topics(options, LampPlace{"TB1", "Varnor", "Lamp", "TB1"}).obsolete().empty())
        << "our own lamp chosen: its three lights, nothing to clear";
}

// A lamp plugged in after start: its place after the others, its slug told
// apart from theirs, its own command topics alone to subscribe to.
TEST(Topics, ALampPluggedInLaterGetsItsPlaceAfterTheOthers) {
    Options options;
    options.node = "desk";
    Topics topics(options, std::vector<LampPlace>{{"3-1.4", "Varnor", "Lamp", ""}});
    EXPECT_EQ(topics.addLamp({"3-1_4", "ThingM", "blink(1)", "", drivers::LightSet::OneRgb}), 1u);
    EXPECT_EQ(topics.slug(1), "3-1_4_2");
    EXPECT_EQ(topics.commandOf("tavirel/desk/lamps/3-1_4_2/light/set"), (Command{"light/set", 1}));
    std::vector<std::string> expected;
    for (const std::string& suffix : commandSuffixes())
        expected.push_back("tavirel/desk/lamps/3-1_4_2/" + suffix);
    expected.push_back("tavirel/desk/lamps/3-1_4_2/light/set");
    EXPECT_EQ(topics.subscriptions(1), expected);
    EXPECT_EQ(topics.subscriptions().size(), 3u * commandSuffixes().size() + 1u);
    EXPECT_EQ(topics.discoveryConfigs("1").size(), 1u + 6u + 4u);
}

}  // namespace
}  // namespace tavirel::mqtt
