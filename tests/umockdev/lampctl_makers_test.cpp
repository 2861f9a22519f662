// The real lampctl against other makers' lamps on the real hidapi: the exact
// bytes each command puts on the wire, as the emulated kernel saw them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/umockdev/lampctl_run.h"

namespace tavirel {
namespace {

struct Command {
    std::vector<std::string> args;
    const char* wire;  // the testbed's log line of the one report it sends
};

class LampctlMakers : public LampctlRun {
protected:
    LampctlMakers() {
        logDirectory = runtimeDir + "/wire";
        std::filesystem::create_directory(logDirectory);
        bed.logTransfersTo(logDirectory);
    }

    // Runs each command in turn; each must send exactly its one report.
    void expectWire(const std::string& node, const std::vector<Command>& commands) {
        const std::string log = logDirectory + "/" + std::filesystem::path(node).filename().string() + ".log";
        for (const Command& command : commands) {
            std::string shown;
            for (const auto& arg : command.args) shown += arg + " ";
            SCOPED_TRACE(shown);
            std::filesystem::remove(log);
            const testbed::ChildResult run = lampctl(command.args);
            ASSERT_EQ(run.exitCode, 0) << run.err;
            EXPECT_EQ(run.err, "");
            std::ifstream file(log);
            std::vector<std::string> lines;
            for (std::string line; std::getline(file, line);) lines.push_back(line);
            EXPECT_EQ(lines, std::vector<std::string>{command.wire});
        }
    }

    std::string logDirectory;
};

// blink(1): {1, 'n', r, g, b, 0, 0, 0} as an 8-byte feature report ('n' is
// 110). A blink shows steady: nothing times it here. With --no-auto-off the
// newest light still wins; an Off of a light not shown keeps the one shown.
TEST_F(LampctlMakers, Blink1GetsOneSetColourNowReportPerCommand) {
    const auto node = bed.addEmulation(testbed::blink1Emulation());
    expectWire(node, {
                         {{"red", "on"}, "set 8: 1 110 255 0 0 0 0 0 ok"},
                         {{"green", "blink"}, "set 8: 1 110 0 255 0 0 0 0 ok"},
                         {{"--no-auto-off", "yellow", "on"}, "set 8: 1 110 255 255 0 0 0 0 ok"},
                         {{"red", "off"}, "set 8: 1 110 255 255 0 0 0 0 ok"},
                         {{"yellow", "off"}, "set 8: 1 110 0 0 0 0 0 0 ok"},
                         {{"green", "on"}, "set 8: 1 110 0 255 0 0 0 0 ok"},
                         {{"all", "off"}, "set 8: 1 110 0 0 0 0 0 0 ok"},
                     });
}

// Luxafor Flag: {0, 1, 0xFF, r, g, b, 0, 0, 0} written to the node, the 0
// in front that hidraw takes for an unnumbered report included.
TEST_F(LampctlMakers, LuxaforFlagGetsOneSolidOutputReportPerCommand) {
    const auto node = bed.addEmulation(testbed::luxaforFlagEmulation());
    expectWire(node, {
                         {{"green", "on"}, "out 9: 0 1 255 0 255 0 0 0 0 ok"},
                         {{"red", "blink"}, "out 9: 0 1 255 255 0 0 0 0 0 ok"},
                         {{"--no-auto-off", "yellow", "on"}, "out 9: 0 1 255 255 255 0 0 0 0 ok"},
                         {{"green", "off"}, "out 9: 0 1 255 255 255 0 0 0 0 ok"},
                         {{"all", "off"}, "out 9: 0 1 255 0 0 0 0 0 0 ok"},
                     });
}

// A Luxafor whose product string is not the Flag's is no lamp: nothing is
// written to it.
TEST_F(LampctlMakers, AnotherLuxaforOnTheFlagsIdsIsLeftAlone) {
    testbed::Emulation orb = testbed::luxaforFlagEmulation();
    orb.product = "LUXAFOR ORB";
    const auto node = bed.addEmulation(orb);
    const testbed::ChildResult run = lampctl({"red", "on"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "lampctl: no lamp found\n");
    EXPECT_TRUE(bed.snapshot(node).outputs.empty());
}

// Our lamp and two others: list names all three in the bus's order, and a
// command without --device goes to the first, ours, alone.
TEST_F(LampctlMakers, AMixedSetIsListedInOrderAndTheFirstLampIsDriven) {
    const auto ours = bed.addLamp();
    const auto blink1 = bed.addEmulation(testbed::blink1Emulation());
    const auto flag = bed.addEmulation(testbed::luxaforFlagEmulation());
    const testbed::ChildResult list = lampctl({"list"});
    ASSERT_EQ(list.exitCode, 0) << list.err;
    EXPECT_EQ(list.out, ours + "\n" + blink1 + "\n" + flag + "\n");
    ASSERT_EQ(lampctl({"red", "on"}).exitCode, 0);
    EXPECT_EQ(bed.snapshot(ours).reports.size(), 4u);
    EXPECT_TRUE(bed.snapshot(blink1).reports.empty());
    EXPECT_TRUE(bed.snapshot(flag).outputs.empty());
}

TEST_F(LampctlMakers, StatusNamesTheMakerAndModelAndSendsNothing) {
    const auto node = bed.addEmulation(testbed::blink1Emulation());
    const testbed::ChildResult run = lampctl({"--direct", "status"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "lamp     " + node + "\nvendor   0x27b8\nproduct  0x01ed\nmodel    ThingM blink(1)\n");
    EXPECT_TRUE(bed.snapshot(node).reports.empty());
}

}  // namespace
}  // namespace tavirel
