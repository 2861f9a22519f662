// The node's topics: what it obeys and what it keeps retained.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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

TEST(Topics, RetainedTopicsOfTheNode) {
    Options options;
    options.node = "desk";
    options.groups = {"room"};
    EXPECT_EQ(Topics(options).retained(),
              (std::vector<std::string>{"tavirel/desk/availability", "tavirel/desk/lamp",
                                        "tavirel/desk/green/state", "tavirel/desk/red/state",
                                        "tavirel/desk/yellow/state", "tavirel/desk/signals"}));
}

}  // namespace
}  // namespace tavirel::mqtt
