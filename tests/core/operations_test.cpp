// The operation and picture tables: the names other programs rely on (a
// running tray is handed operations by token, and reports its picture by
// name), written here as the literal text they must stay.
#include "lamp/operations.h"

#include <gtest/gtest.h>

#include <set>

namespace tavirel {
namespace {

TEST(Operations, EveryOperationHasItsTokenCommandAndPicture) {
    struct Row {
        Operation operation;
        const char* token;
        int command;
        IndicatorState picture;
    };
    const Row expected[] = {
        {Operation::GreenOn, "green-on", 32779, IndicatorState::Green},
        {Operation::GreenBlink, "green-blink", 32780, IndicatorState::Green},
        {Operation::GreenOff, "green-off", 32788, IndicatorState::Off},
        {Operation::RedOn, "red-on", 32775, IndicatorState::Red},
        {Operation::RedBlink, "red-blink", 32774, IndicatorState::Red},
        {Operation::RedOff, "red-off", 32773, IndicatorState::Off},
        {Operation::YellowOn, "yellow-on", 32787, IndicatorState::Yellow},
        {Operation::YellowBlink, "yellow-blink", 32783, IndicatorState::Yellow},
        {Operation::YellowOff, "yellow-off", 32784, IndicatorState::Off},
        {Operation::AllOff, "all-off", 32790, IndicatorState::Off},
    };
    ASSERT_EQ(kOperations.size(), std::size(expected));
    for (const Row& row : expected) {
        const OperationInfo& info = describe(row.operation);
        EXPECT_EQ(info.operation, row.operation) << row.token;
        EXPECT_EQ(info.token, row.token);
        EXPECT_EQ(info.command, row.command) << row.token;
        EXPECT_EQ(info.pictureAfter, row.picture) << row.token;
        EXPECT_EQ(operationForCommand(CommandId(row.command)), &info) << row.token;
        EXPECT_EQ(operationForToken(row.token), &info) << row.token;
    }
}

TEST(Operations, OnlyAllOffActsOnEveryLight) {
    for (const OperationInfo& info : kOperations) {
        EXPECT_EQ(info.light.has_value(), info.operation != Operation::AllOff) << info.token;
    }
}

TEST(Operations, LookupsOfAnythingElseFindNothing) {
    for (CommandId id :
         {ID_AUTO_OFF, ID_ABOUT, ID_SETUP, ID_TERMINATE, ID_CANCEL, CommandId{0}, CommandId{57664}}) {
        EXPECT_EQ(operationForCommand(id), nullptr) << id;
    }
    for (const char* text : {"", "red", "red on", "red_on", "Red-On", "all-on", "green-on "}) {
        EXPECT_EQ(operationForToken(text), nullptr) << "'" << text << "'";
    }
}

TEST(Operations, EveryPictureHasItsName) {
    EXPECT_EQ(pictureName(IndicatorState::Off), "off");
    EXPECT_EQ(pictureName(IndicatorState::Green), "green");
    EXPECT_EQ(pictureName(IndicatorState::Red), "red");
    EXPECT_EQ(pictureName(IndicatorState::Yellow), "yellow");
    EXPECT_EQ(pictureName(IndicatorState::NoLamp), "no-lamp");
}

TEST(Operations, EveryMenuCommandIsListedOnceAndEveryOperationIsOnTheMenu) {
    std::set<CommandId> seen;
    for (const TrayMenuItem& item : kTrayMenu) {
        if (item.id == 0) continue;
        EXPECT_TRUE(seen.insert(item.id).second) << item.symbol << " twice";
    }
    EXPECT_EQ(seen.size(), 15u);
    for (const OperationInfo& info : kOperations) EXPECT_TRUE(seen.count(info.command)) << info.token;
}

}  // namespace
}  // namespace tavirel
