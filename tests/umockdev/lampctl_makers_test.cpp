// The real lampctl against other makers' lamps on the real hidapi: the exact
// bytes each command puts on the wire, as the emulated kernel saw them.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "hid/hidapi/hidapi_platform.h"
#include "tests/umockdev/lampctl_run.h"

namespace tavirel {
namespace {

struct Command {
    std::vector<std::string> args;
    std::string wire;  // the testbed's log line of the one report it sends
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

// Another Luxafor on the Flag's ids is listed by its row's model and gets
// the same Solid report to all LEDs.
TEST_F(LampctlMakers, AnotherLuxaforOnTheFlagsIdsGetsTheSameSolidReport) {
    const auto node = bed.addEmulation(testbed::luxaforOrbEmulation());
    const testbed::ChildResult list = lampctl({"list"});
    ASSERT_EQ(list.exitCode, 0) << list.err;
    EXPECT_EQ(list.out,
              "INDEX  MAKER    MODEL        SERIAL  PORT  PATH\n"
              "0      Luxafor  Orb or Mute  -       1-1   " +
                  node + "\n");
    expectWire(node, {
                         {{"red", "on"}, "out 9: 0 1 255 255 0 0 0 0 0 ok"},
                         {{"all", "off"}, "out 9: 0 1 255 0 0 0 0 0 0 ok"},
                     });
}

// 04d8:f372 is on Microchip's vendor id: a device there whose product string
// holds no "LUXAFOR" is no lamp, and nothing is written to it.
TEST_F(LampctlMakers, ANonLuxaforOnTheFlagsIdsIsLeftAlone) {
    testbed::Emulation other = testbed::luxaforFlagEmulation();
    other.product = "Generic HID";
    const auto node = bed.addEmulation(other);
    const testbed::ChildResult run = lampctl({"red", "on"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "lampctl: no lamp found\n");
    EXPECT_TRUE(bed.snapshot(node).outputs.empty());
}

// Embrava Blynclight: {0, red, blue, green, control, 0, 0, 255, 255} written
// to the node; control 1 is off, 0 steady, 20 flashing (4) at medium speed
// (16), by the lamp itself. The Plantronics Status Indicator is the same lamp.
TEST_F(LampctlMakers, BlynclightAndStatusIndicatorGetOneOutputReportPerCommand) {
    const std::string lamps[] = {bed.addEmulation(testbed::blynclightEmulation()),
                                 bed.addEmulation(testbed::statusIndicatorEmulation())};
    for (const std::string& node : lamps) {
        SCOPED_TRACE(node);
        const auto on = [&node](std::vector<std::string> args) {
            args.insert(args.begin(), {"--device", node});
            return args;
        };
        expectWire(node, {
                             {on({"red", "on"}), "out 9: 0 255 0 0 0 0 0 255 255 ok"},
                             {on({"green", "blink"}), "out 9: 0 0 0 255 20 0 0 255 255 ok"},
                             {on({"--no-auto-off", "yellow", "on"}), "out 9: 0 255 0 255 0 0 0 255 255 ok"},
                             {on({"green", "off"}), "out 9: 0 255 0 255 0 0 0 255 255 ok"},
                             {on({"all", "off"}), "out 9: 0 0 0 0 1 0 0 255 255 ok"},
                         });
    }
}

// The first BlinkStick (serial "-1.x"): feature report 1, red, green, blue.
// A blink shows steady: nothing times it here.
TEST_F(LampctlMakers, FirstBlinkStickGetsFeatureReportOnePerCommand) {
    const auto node = bed.addEmulation(testbed::blinkStickEmulation("BS000563-1.1"));
    expectWire(node, {
                         {{"red", "on"}, "set 4: 1 255 0 0 ok"},
                         {{"green", "blink"}, "set 4: 1 0 255 0 ok"},
                         {{"--no-auto-off", "yellow", "on"}, "set 4: 1 255 255 0 ok"},
                         {{"all", "off"}, "set 4: 1 0 0 0 ok"},
                     });
}

// Report 6, channel 0, then eight LEDs of green, red, blue.
std::string eightLeds(int green, int red, int blue) {
    std::string line = "set 26: 6 0";
    for (int led = 0; led < 8; ++led)
        line += " " + std::to_string(green) + " " + std::to_string(red) + " " + std::to_string(blue);
    return line + " ok";
}

// A multi-LED BlinkStick (serial "-3.x"): all eight LEDs in one report 6.
TEST_F(LampctlMakers, MultiLedBlinkStickGetsOneEightLedFramePerCommand) {
    const auto node = bed.addEmulation(testbed::blinkStickEmulation("BS008173-3.0"));
    expectWire(node, {
                         {{"red", "on"}, eightLeds(0, 255, 0)},
                         {{"green", "blink"}, eightLeds(255, 0, 0)},
                         {{"--no-auto-off", "yellow", "on"}, eightLeds(255, 255, 0)},
                         {{"all", "off"}, eightLeds(0, 0, 0)},
                     });
    const testbed::ChildResult list = lampctl({"list"});
    ASSERT_EQ(list.exitCode, 0) << list.err;
    EXPECT_NE(list.out.find("Agile Innovative  BlinkStick Square/Strip/Nano  BS008173-3.0"),
              std::string::npos)
        << list.out;
}

// A BlinkStick whose serial names no variant with a row (a Pro's) is no lamp.
TEST_F(LampctlMakers, ABlinkStickOfNoKnownVariantIsLeftAlone) {
    const auto node = bed.addEmulation(testbed::blinkStickEmulation("BS000001-2.0"));
    const testbed::ChildResult run = lampctl({"red", "on"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "lampctl: no lamp found\n");
    EXPECT_TRUE(bed.snapshot(node).reports.empty());
}

// With --for, lampctl holds the BlinkStick and times its blink: lit, dark,
// lit ... (every 500 ms), then puts back what it lit before (dark here).
TEST_F(LampctlMakers, BlinkStickBlinkIsTimedByTheHostWhileHeld) {
    const auto node = bed.addEmulation(testbed::blinkStickEmulation("BS000563-1.1"));
    const std::string log = logDirectory + "/" + std::filesystem::path(node).filename().string() + ".log";
    const testbed::ChildResult run = lampctl({"green", "blink", "--for", "1600ms"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::ifstream file(log);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    const std::string lit = "set 4: 1 0 255 0 ok";
    const std::string dark = "set 4: 1 0 0 0 ok";
    // At least the command and two phases; however loaded the machine, each
    // phase is the other one, and the last line is the put-back.
    ASSERT_GE(lines.size(), 4u);
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) EXPECT_EQ(lines[i], i % 2 == 0 ? lit : dark) << i;
    EXPECT_EQ(lines.back(), dark);
}

// Our lamp and two others: list names all three in the bus's order, and a
// command without --device goes to the first, ours, alone.
TEST_F(LampctlMakers, AMixedSetIsListedInOrderAndTheFirstLampIsDriven) {
    const auto ours = bed.addLamp();
    const auto blink1 = bed.addEmulation(testbed::blink1Emulation());
    const auto flag = bed.addEmulation(testbed::luxaforFlagEmulation());
    const testbed::ChildResult list = lampctl({"list"});
    ASSERT_EQ(list.exitCode, 0) << list.err;
    EXPECT_EQ(list.out,
              "INDEX  MAKER                MODEL            SERIAL  PORT  PATH\n"
              "0      Varnor Products Inc  USB signal lamp  TB1     1-1   " +
                  ours +
                  "\n"
                  "1      ThingM               blink(1)         TB2     1-2   " +
                  blink1 +
                  "\n"
                  "2      Luxafor              Flag             -       1-3   " +
                  flag + "\n");
    ASSERT_EQ(lampctl({"red", "on"}).exitCode, 0);
    EXPECT_EQ(bed.snapshot(ours).reports.size(), 4u);
    EXPECT_TRUE(bed.snapshot(blink1).reports.empty());
    EXPECT_TRUE(bed.snapshot(flag).outputs.empty());
}

// The Busylight's 64-byte program after the report id 0: step 0 jumps to
// itself (16), repeat 1, red, green, blue in percent, on and off time in
// tenths; zeros up to byte 58; 255 255 255; the sum of bytes 0-61, high first.
std::string busylight(int red, int green, int blue, int on, int off) {
    std::string line = "out 65: 0 16 1 " + std::to_string(red) + " " + std::to_string(green) + " " +
                       std::to_string(blue) + " " + std::to_string(on) + " " + std::to_string(off) + " 0";
    for (int i = 8; i < 59; ++i) line += " 0";
    const int sum = 16 + 1 + red + green + blue + on + off + 3 * 255;
    return line + " 255 255 255 " + std::to_string(sum >> 8) + " " + std::to_string(sum & 0xFF) + " ok";
}

class LampctlBusylight : public LampctlMakers {
protected:
    // What lampctl says of a lamp that goes dark by itself once lit.
    static constexpr const char* kGoesDark =
        "lampctl: the Kuando Busylight Omega goes dark about 15s after its last report; to keep it lit, run "
        "the tray program or tavireld, or use --for DURATION\n";

    std::vector<std::string> logLines(const std::string& node) {
        std::ifstream file(logDirectory + "/" + std::filesystem::path(node).filename().string() + ".log");
        std::vector<std::string> lines;
        for (std::string line; std::getline(file, line);) lines.push_back(line);
        return lines;
    }
};

// Steady: on a second, never off; blink: half a second each, by the lamp
// itself. Each lit command says the lamp will go dark; All Off does not.
TEST_F(LampctlBusylight, GetsOneProgramPerCommandAndIsToldItGoesDark) {
    const auto node = bed.addEmulation(testbed::busylightOmegaEmulation());
    struct Case {
        std::vector<std::string> args;
        std::string wire;
        bool warned;
    };
    const Case cases[] = {
        {{"red", "on"}, busylight(100, 0, 0, 10, 0), true},
        {{"green", "blink"}, busylight(0, 100, 0, 5, 5), true},
        {{"--no-auto-off", "yellow", "on"}, busylight(100, 100, 0, 10, 0), true},
        {{"all", "off"}, busylight(0, 0, 0, 10, 0), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wire);
        std::filesystem::remove(logDirectory + "/hidraw0.log");
        const testbed::ChildResult run = lampctl(c.args);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err, c.warned ? kGoesDark : "");
        EXPECT_EQ(logLines(node), std::vector<std::string>{c.wire});
    }
}

// The emulation goes dark its time after the last valid report and logs
// it; a report whose checksum is wrong is ignored and keeps nothing lit.
TEST_F(LampctlBusylight, GoesDarkItsTimeAfterTheLastValidReport) {
    bed.logTransfersTo(logDirectory, testbed::LampTestbed::LogStamps::Monotonic);
    testbed::Emulation omega = testbed::busylightOmegaEmulation();
    omega.darkAfter = std::chrono::milliseconds(300);
    const auto node = bed.addEmulation(omega);
    ASSERT_EQ(lampctl({"red", "on"}).exitCode, 0);
    {
        hidapi::HidapiPlatform platform;
        auto device = platform.open(node).device;
        ASSERT_NE(device, nullptr);
        std::vector<std::uint8_t> broken(65, 0);
        broken[1] = 16;
        broken[3] = 100;  // red, with a checksum of zero
        EXPECT_TRUE(device->writeOutput(broken));
    }
    // Well past its time, however loaded the machine: only the line matters here.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    const std::vector<std::string> lines = logLines(node);
    ASSERT_EQ(lines.size(), 3u);
    const auto stamp = [](const std::string& line) { return std::stod(line.substr(line.rfind(' ') + 1)); };
    EXPECT_EQ(lines[0].substr(0, lines[0].rfind(" at ")), busylight(100, 0, 0, 10, 0));
    EXPECT_NE(lines[1].find(" ignored at "), std::string::npos) << lines[1];
    ASSERT_EQ(lines[2].rfind("dark at ", 0), 0u) << lines[2];
    // Not before its time after the valid report (the ignored one kept nothing lit).
    EXPECT_GE(stamp(lines[2]) - stamp(lines[0]), 0.3);
}

// --all drives every lamp of every maker, each with its own reports.
TEST_F(LampctlMakers, AllDrivesOurLampAndTwoOthersEachWithItsOwnReports) {
    const auto ours = bed.addLamp();
    const auto blink1 = bed.addEmulation(testbed::blink1Emulation());
    const auto flag = bed.addEmulation(testbed::luxaforFlagEmulation());
    const testbed::ChildResult run = lampctl({"--all", "red", "on"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(bed.snapshot(ours).packets(),
              (std::vector<LampPacket>{{101, 20, 7, 0}, {102, 12, 0, 7}, {102, 20, 2, 0}, {102, 12, 2, 0}}));
    const auto& reports = bed.snapshot(blink1).reports;
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(
        std::vector<std::uint8_t>(reports[0].bytes.begin(), reports[0].bytes.begin() + reports[0].length),
        (std::vector<std::uint8_t>{1, 'n', 255, 0, 0, 0, 0, 0}));
    EXPECT_EQ(bed.snapshot(flag).outputs,
              (std::vector<std::vector<std::uint8_t>>{{0, 1, 255, 255, 0, 0, 0, 0, 0}}));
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
