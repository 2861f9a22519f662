// The real lampctl binary, run as a child against emulated lamps on the real
// hidapi: the reports each lamp received, exit statuses and messages.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string_view>

#include "lamp/lamp_device.h"
#include "tests/expected_packets.h"
#include "tests/umockdev/lamp_testbed.h"
#include "tests/umockdev/lampctl_run.h"

namespace tavirel {
namespace {

using testbed::ChildResult;

class Lampctl : public LampctlRun {
protected:
    std::vector<LampPacket> packetsAt(const std::string& node) { return bed.snapshot(node).packets(); }

    void expectNothingWritten() {
        for (const auto& node : bed.nodes()) EXPECT_TRUE(bed.snapshot(node).reports.empty()) << node;
    }
};

std::string describeRun(const ChildResult& run) {
    return "exit " + std::to_string(run.exitCode) + ", stdout [" + run.out + "], stderr [" + run.err + "]";
}

struct Layout {
    std::uint16_t word;
    std::uint16_t productId;
};

// Every tray operation, both LED layouts and both product ids, with and
// without the auto-off prefix: the reports are the literal packets of
// tests/expected_packets.h, and the lamp ends up as the operation says.
// Lamps after the first are reached through --device.
TEST_F(Lampctl, SendsEachOperationsPacketsForEveryLayout) {
    for (const Layout layout : {Layout{0, 0xB080}, Layout{4, 0xA080}, Layout{4, 0xB080}}) {
        const auto lamp = bed.addLamp(layout.word, layout.productId);
        for (const OperationInfo& info : kOperations) {
            for (const bool autoOff : {true, false}) {
                const Operation operation = info.operation;
                const std::string name(info.token);
                SCOPED_TRACE(name + " layout " + std::to_string(layout.word) +
                             (autoOff ? "" : " --no-auto-off"));
                // Green lit and flashing before each command shows what auto-off clears.
                bed.withDevice(lamp, [&](sim::SimDevice& d) {
                    d.reports.clear();
                    d.litBits = d.flashingBits = ledMasks(layout.word).green;
                });
                std::vector<std::string> args;
                if (lamp != bed.nodes().front()) args.insert(args.end(), {"--device", lamp});
                if (!autoOff) args.push_back("--no-auto-off");
                args.push_back(name.substr(0, name.find('-')));
                args.push_back(name.substr(name.find('-') + 1));

                const ChildResult run = lampctl(args);
                ASSERT_EQ(run.exitCode, 0) << describeRun(run);
                EXPECT_EQ(run.err, "");
                EXPECT_EQ(packetsAt(lamp), expectedPackets(operation, layout.word, autoOff));

                const sim::SimDevice after = bed.snapshot(lamp);
                for (const auto& report : after.reports) EXPECT_EQ(report.length, kReportSize);
                const Colour target = info.light.value_or(Colour::Green);
                EXPECT_EQ(after.lit(target), info.action != Action::Off);
                EXPECT_EQ(after.flashing(target), info.action == Action::Blink);
                if (target != Colour::Green) {
                    const bool greenCleared = autoOff && info.action != Action::Off;
                    EXPECT_EQ(after.lit(Colour::Green), !greenCleared);
                }
            }
        }
    }
}

TEST_F(Lampctl, RedBlinkPutsTheTrayBytesOnTheWire) {
    const auto lamp = bed.addLamp(0);
    ASSERT_EQ(lampctl({"red", "blink"}).exitCode, 0);
    const std::vector<Report> expected{{101, 20, 7, 0}, {102, 12, 0, 7}, {102, 12, 2, 0}, {102, 20, 0, 2}};
    const auto reports = bed.snapshot(lamp).reports;
    ASSERT_EQ(reports.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(reports[i].bytes, expected[i]) << "report " << i;
    }
}

// A line of command words alone is read without the option parser; after
// "--" the same words go through it. Both light the same (green lit and
// flashing before each, so that Auto Off shows) and refuse in the same words.
TEST_F(Lampctl, CommandWordsAloneReadAsThroughTheOptionParser) {
    const auto lamp = bed.addLamp(4);
    struct Line {
        std::vector<std::string> words;
        std::optional<Operation> operation;  // none: refused
    };
    const Line lines[] = {
        {{"red", "on"}, Operation::RedOn},    {{"yellow-blink"}, Operation::YellowBlink},
        {{"all", "off"}, Operation::AllOff},  {{"green", "off"}, Operation::GreenOff},
        {{"red", "on", "now"}, std::nullopt}, {{"red"}, std::nullopt},
        {{"blu", "on"}, std::nullopt},
    };
    for (const Line& line : lines) {
        SCOPED_TRACE(testing::PrintToString(line.words));
        std::vector<std::string> parsed{"--"};
        parsed.insert(parsed.end(), line.words.begin(), line.words.end());
        std::vector<ChildResult> runs;
        for (const auto& args : {line.words, parsed}) {
            bed.withDevice(lamp, [](sim::SimDevice& d) {
                d.reports.clear();
                d.litBits = d.flashingBits = ledMasks(4).green;
            });
            runs.push_back(lampctl(args));
            EXPECT_EQ(packetsAt(lamp),
                      line.operation ? expectedPackets(*line.operation, 4, true) : std::vector<LampPacket>{});
        }
        EXPECT_EQ(runs[0].exitCode, line.operation ? 0 : 2) << describeRun(runs[0]);
        EXPECT_EQ(runs[0].exitCode, runs[1].exitCode) << describeRun(runs[1]);
        EXPECT_EQ(runs[0].err, runs[1].err);
    }
}

TEST_F(Lampctl, FailsWithoutALampAndWritesNothing) {
    bed.addDevice(0x046D, 0xC077, 0x0001, 0x0002);
    bed.addDevice(kLampVendorId, kLampProductIds[0], kLampUsagePage, 1);
    for (const auto& args : {std::vector<std::string>{"red", "on"}, {"all", "off"}, {"status"}, {"list"}}) {
        const ChildResult run = lampctl(args);
        EXPECT_EQ(run.exitCode, 1) << args[0] << ": " << describeRun(run);
        EXPECT_EQ(run.err, "lampctl: no lamp found\n") << args[0];
        // status names the tray first; these tests run with no session bus.
        EXPECT_EQ(run.out, args[0] == "status" ? "tray     not running\n" : "") << args[0];
    }
    expectNothingWritten();
}

TEST_F(Lampctl, SkipsTheLampsOtherInterface) {
    const auto other = bed.addDevice(kLampVendorId, kLampProductIds[0], kLampUsagePage, 1);
    const auto lamp = bed.addLamp();
    ASSERT_EQ(lampctl({"green", "on"}).exitCode, 0);
    EXPECT_EQ(packetsAt(lamp), expectedPackets(Operation::GreenOn, 0, true));
    EXPECT_TRUE(packetsAt(other).empty());
    EXPECT_EQ(bed.opens(other), 1) << "the identity check opens it once";
    EXPECT_EQ(lampctl({"list"}).out,
              "INDEX  MAKER                MODEL            SERIAL  PORT  PATH\n"
              "0      Varnor Products Inc  USB signal lamp  TB2     1-2   " +
                  lamp + "\n");
}

TEST_F(Lampctl, FirstLampWinsAndDevicePicksAnother) {
    const auto first = bed.addLamp(0);
    const auto second = bed.addLamp(4);
    ASSERT_EQ(lampctl({"red", "on"}).exitCode, 0);
    EXPECT_EQ(packetsAt(first), expectedPackets(Operation::RedOn, 0, true));
    EXPECT_TRUE(packetsAt(second).empty());

    for (const std::string form : {"--device", "--device="}) {
        SCOPED_TRACE(form);
        bed.withDevice(first, [](sim::SimDevice& d) { d.reports.clear(); });
        bed.withDevice(second, [](sim::SimDevice& d) { d.reports.clear(); });
        const ChildResult run = form == "--device" ? lampctl({"--device", second, "yellow", "blink"})
                                                   : lampctl({"yellow", "blink", "--device=" + second});
        ASSERT_EQ(run.exitCode, 0) << describeRun(run);
        EXPECT_TRUE(packetsAt(first).empty());
        EXPECT_EQ(packetsAt(second), expectedPackets(Operation::YellowBlink, 4, true));
    }
    EXPECT_EQ(lampctl({"list"}).out,
              "INDEX  MAKER                MODEL            SERIAL  PORT  PATH\n"
              "0      Varnor Products Inc  USB signal lamp  TB1     1-1   " +
                  first +
                  "\n"
                  "1      Varnor Products Inc  USB signal lamp  TB2     1-2   " +
                  second + "\n");
}

TEST_F(Lampctl, SkipsALampThatCannotBeOpened) {
    const auto held = bed.addLamp();
    const auto free = bed.addLamp();
    bed.refuseOpens(held);
    const ChildResult run = lampctl({"red", "off"});
    ASSERT_EQ(run.exitCode, 0) << describeRun(run);
    EXPECT_TRUE(packetsAt(held).empty());
    EXPECT_EQ(packetsAt(free), expectedPackets(Operation::RedOff, 0, true));
}

TEST_F(Lampctl, FailsWhenTheLampIsPulledMidCommand) {
    const auto lamp = bed.addLamp();
    bed.withDevice(lamp, [](sim::SimDevice& d) { d.unplugAfterReports = 2; });
    const ChildResult run = lampctl({"green", "blink"});
    EXPECT_EQ(run.exitCode, 1) << describeRun(run);
    EXPECT_EQ(run.err, "lampctl: writing to the lamp failed (was it pulled out?)\n");
    EXPECT_EQ(packetsAt(lamp).size(), 2u);
}

TEST_F(Lampctl, DrivesALampPluggedBackIn) {
    const auto lamp = bed.addLamp();
    bed.unplug(lamp);
    EXPECT_EQ(lampctl({"red", "on"}).exitCode, 1);
    bed.replug(lamp);
    const ChildResult run = lampctl({"red", "on"});
    EXPECT_EQ(run.exitCode, 0) << describeRun(run);
    EXPECT_EQ(packetsAt(lamp), expectedPackets(Operation::RedOn, 0, true));
}

TEST_F(Lampctl, RefusesADeviceThatIsNotALamp) {
    const auto mouse = bed.addDevice(0x046D, 0xC077, 0x0001, 0x0002);
    const auto other = bed.addDevice(kLampVendorId, kLampProductIds[1], kLampUsagePage, 1);
    bed.addLamp();
    const std::pair<std::string, const char*> cases[] = {
        {mouse, "not a lamp"}, {other, "not a lamp"}, {"/dev/hidraw9", "no such device"}};
    for (const auto& [node, why] : cases) {
        for (const auto& command : {std::vector<std::string>{"all", "off"}, {"status"}}) {
            std::vector<std::string> args{"--device", node};
            args.insert(args.end(), command.begin(), command.end());
            const ChildResult run = lampctl(args);
            EXPECT_EQ(run.exitCode, 1) << node << ": " << describeRun(run);
            EXPECT_EQ(run.err, "lampctl: no lamp at " + node + ": " + why + "\n");
        }
    }
    expectNothingWritten();
}

// The tests run as root; a user the udev rule has not reached yet is played
// by nobody, whom the lamp's root-only node refuses.
ChildResult asNobody(std::vector<std::string> args) {
    args.insert(args.begin(),
                {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", LAMPCTL_PATH});
    return testbed::runChild(args);
}

const std::string kFix =
    "install the udev rule: lampctl --udev-rule | sudo tee /etc/udev/rules.d/70-tavirel-lamp.rules, then "
    "replug the lamp (the lampctl package installs it); with nobody logged in, add the program's user to the "
    "group tavirel";

TEST_F(Lampctl, ALampThisUserMayNotOpenIsNamedWithTheFix) {
    const auto lamp = bed.addLamp();
    bed.openOnlyForRoot(lamp);
    const std::string line =
        "lampctl: cannot open the lamp at " + lamp + ": permission denied; " + kFix + "\n";
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    const Case cases[] = {
        {{"red", "on"}, ""},
        {{"--device", lamp, "red", "on"}, ""},
        {{"status"}, ""},
        {{"list"}, ""},
        {{"--json", "status"},
         R"({"lamp":null,"no_access":")" + lamp +
             R"(","schema":2})"
             "\n"},
        {{"--json", "list"},
         R"({"lamps":[],"no_access":")" + lamp +
             R"(","schema":2})"
             "\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"--direct"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ChildResult run = asNobody(args);
        EXPECT_EQ(run.exitCode, 3) << describeRun(run);
        EXPECT_EQ(run.err, line);
        EXPECT_EQ(run.out, c.out);
    }
    expectNothingWritten();
    // Root may: the same lamp, the same command, done.
    const ChildResult run = lampctl({"--direct", "red", "on"});
    EXPECT_EQ(run.exitCode, 0) << describeRun(run);
    EXPECT_EQ(packetsAt(lamp), expectedPackets(Operation::RedOn, 0, true));
}

TEST_F(Lampctl, RejectsMalformedCommandLinesWithoutOpeningAnything) {
    const auto lamp = bed.addLamp();
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {{}, "missing command (try 'lampctl --help')"},
        {{"blu", "on"}, "unknown colour 'blu' (green, red, yellow or all)"},
        {{"red"}, "missing action after 'red' (on, blink or off)"},
        {{"red", "flash"}, "unknown action 'flash' for red (on, blink or off)"},
        {{"all", "on"}, "unknown action 'on' for all (off)"},
        {{"red", "on", "now"}, "unexpected argument 'now'"},
        {{"status", "now"}, "unexpected argument 'now'"},
        {{"sttaus"}, "unknown command 'sttaus' (try 'lampctl --help')"},
        {{"--auto-off", "red", "on"}, "unknown option '--auto-off'"},
        {{"red", "on", "--device"}, "option '--device' needs a path"},
        {{"--device=", "red", "on"}, "option '--device' needs a path"},
        {{"--device", lamp, "list"}, "option '--device' does not apply to 'list'"},
        {{"--device", "--json", "status"}, "option '--device' needs a path"},
        {{"--json=1", "status"}, "option '--json' takes no value"},
        {{"red", "on", "--for="}, "option '--for' needs a duration (25m, 2s, 1h30m)"},
        // A relation of the option table, checked by CLI11 itself.
        {{"--json", "red", "on", "--for", "5m"}, "--for excludes --json"},
        {{"-red", "on"}, "unknown option '-red'"},
        {{"--udev-rule", "--bogus"}, "unknown option '--bogus'"},
        // Echoed words cannot drive the terminal, split the line or flood it.
        {{"--bad\x1b[31mRED"}, "unknown option '--bad\\x1b[31mRED'"},
        {{"--direct", "--x\nsecond"}, "unknown option '--x\\x0asecond'"},
        {{"--" + std::string(100000, 'x')}, "unknown option '--" + std::string(254, 'x') + "...'"},
    };
    for (const Case& c : cases) {
        const ChildResult run = lampctl(c.args);
        EXPECT_EQ(run.exitCode, 2) << c.message << ": " << describeRun(run);
        EXPECT_EQ(run.err, "lampctl: " + c.message + "\n");
        EXPECT_EQ(run.out, "");
    }
    EXPECT_EQ(bed.opens(lamp), 0);
    expectNothingWritten();
}

TEST_F(Lampctl, StatusShowsTheLampItWouldDrive) {
    bed.addLamp(0);
    const auto second = bed.addLamp(4, 0xA080);
    bed.withDevice(second, [](sim::SimDevice& d) { d.infoReply[15] = 0x5A; });
    const ChildResult run = lampctl({"--device", second, "status"});
    ASSERT_EQ(run.exitCode, 0) << describeRun(run);
    EXPECT_EQ(run.out, "lamp     " + second +
                           "\n"
                           "vendor   0x0fc5\n"
                           "product  0xa080\n"
                           "layout   0x0004\n"
                           "info     04 00 00 00 00 00 00 00 00 00 00 00 00 00 00 5a\n");
    expectNothingWritten();
}

// A refused read, and a reply shorter than the 16-byte report (the end of
// the buffer would be stale bytes, not the lamp's): both a failed read.
TEST_F(Lampctl, FailedInfoReadFallsBackToTheDefaultBits) {
    struct Fault {
        const char* what;
        std::function<void(sim::SimDevice&)> apply;
    };
    const Fault faults[] = {
        {"read refused", [](sim::SimDevice& d) { d.infoReadFails = true; }},
        {"reply of 8 bytes", [](sim::SimDevice& d) { d.infoReplyBytes = 8; }},
        {"reply of 15 bytes", [](sim::SimDevice& d) { d.infoReplyBytes = kReportSize - 1; }},
    };
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.what);
        const auto lamp = bed.addLamp(4);
        bed.withDevice(lamp, fault.apply);
        const ChildResult status = lampctl({"--device", lamp, "status"});
        ASSERT_EQ(status.exitCode, 0) << describeRun(status);
        EXPECT_NE(status.out.find("layout   0x0000\ninfo     (read failed)\n"), std::string::npos)
            << status.out;
        ASSERT_EQ(lampctl({"--device", lamp, "red", "on"}).exitCode, 0);
        EXPECT_EQ(packetsAt(lamp), expectedPackets(Operation::RedOn, 0, true));
    }
}

// hidapi 0.13's hid_open_path takes any file and then reads freed memory
// when it is no hidraw node: such a path never reaches it. The testbed's
// nodes are backed by /dev/null, /dev/zero, ..., so no device is plugged in
// here and those are plain character devices.
TEST_F(Lampctl, RefusesADevicePathThatIsNotAHidrawNode) {
    const std::string file = testing::TempDir() + "lampctl-not-a-device";
    std::ofstream(file) << "not a device\n";
    const std::pair<std::string, const char*> cases[] = {
        {"/dev/null", "not a lamp"},        {"/dev/zero", "not a lamp"},
        {"/etc/passwd", "not a lamp"},      {file, "not a lamp"},
        {testing::TempDir(), "not a lamp"}, {"/nonexistent/hidraw0", "no such device"},
    };
    for (const auto& [path, why] : cases) {
        for (const auto& command :
             {std::vector<std::string>{"red", "on"}, {"status"}, {"--json", "status"}}) {
            std::vector<std::string> args{"--direct", "--device", path};
            args.insert(args.end(), command.begin(), command.end());
            const ChildResult run = lampctl(args);
            EXPECT_EQ(run.exitCode, 1) << path << ": " << describeRun(run);
            EXPECT_EQ(run.err, "lampctl: no lamp at " + path + ": " + why + "\n");
        }
    }
}

TEST_F(Lampctl, HelpVersionAndUdevRuleTouchNoDevice) {
    const auto lamp = bed.addLamp();
    const ChildResult help = lampctl({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("Examples:\n  lampctl green on"), std::string::npos) << help.out;
    const ChildResult version = lampctl({"red", "--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "lampctl " TAVIREL_VERSION "\n");
    EXPECT_EQ(lampctl({"--udev-rule"}).exitCode, 0);
    EXPECT_EQ(bed.opens(lamp), 0);
}

std::string fileText(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The exit statuses are written once, in lampctl: --help prints that table,
// and the man page and docs/lampctl.md must say the same, word for word.
TEST_F(Lampctl, ExitStatusesReadTheSameInHelpManPageAndDocs) {
    const ChildResult help = lampctl({"--help"});
    const std::string heading = "Exit status:\n";
    const auto from = help.out.find(heading);
    ASSERT_NE(from, std::string::npos) << help.out;
    const std::string man = fileText(TAVIREL_SOURCE_DIR "/man/lampctl.1.scd");
    const std::string doc = fileText(TAVIREL_SOURCE_DIR "/docs/lampctl.md");
    std::istringstream lines(help.out.substr(from + heading.size()));
    std::vector<std::string> codes;
    for (std::string line; std::getline(lines, line) && !line.empty();) {
        // "  N  meaning"
        const auto codeEnd = line.find(' ', 2);
        const std::string code = line.substr(2, codeEnd - 2);
        const std::string meaning = line.substr(line.find_first_not_of(' ', codeEnd));
        codes.push_back(code);
        EXPECT_NE(man.find("*" + code + "*\n\t" + meaning + "\n"), std::string::npos) << line;
        EXPECT_NE(doc.find("| `" + code + "` | " + meaning + " |"), std::string::npos) << line;
    }
    EXPECT_EQ(codes, (std::vector<std::string>{"0", "1", "2", "3"}));
}

// The installed rule is the one lampctl prints: one line per product id, for
// hidraw nodes, granting access through uaccess (an ACL for the seat's user,
// no MODE opening the node to everyone), then again to the group tavirel
// alone (mode 0660, never to others), on lines of their own so that a
// machine without the group keeps the seat's lines: our lamp's two products,
// ThingM blink(1), Luxafor Flag, Kuando Busylight Alpha and Omega.
constexpr std::string_view kUdevRule =
    "# Lets the user logged in at the seat drive the signal lamps without root.\n"
    "# Written by lampctl --udev-rule. Apply without replugging:\n"
    "#   udevadm control --reload && udevadm trigger\n"
    "SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"0fc5\", ATTRS{idProduct}==\"b080\", TAG+=\"uaccess\"\n"
    "SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"0fc5\", ATTRS{idProduct}==\"a080\", TAG+=\"uaccess\"\n"
    "SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"27b8\", ATTRS{idProduct}==\"01ed\", TAG+=\"uaccess\"\n"
    "SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"04d8\", ATTRS{idProduct}==\"f372\", TAG+=\"uaccess\"\n"
    "SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"27bb\", ATTRS{idProduct}==\"3bca\", TAG+=\"uaccess\"\n"
    "SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"27bb\", ATTRS{idProduct}==\"3bcd\", TAG+=\"uaccess\"\n"
    "SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"2c0d\", ATTRS{idProduct}==\"0001\", TAG+=\"uaccess\"\n"
    "SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"0e53\", ATTRS{idProduct}==\"2517\", TAG+=\"uaccess\"\n"
    "SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"2c0d\", ATTRS{idProduct}==\"000a\", TAG+=\"uaccess\"\n"
    "SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"2c0d\", ATTRS{idProduct}==\"000c\", TAG+=\"uaccess\"\n"
    "SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"047f\", ATTRS{idProduct}==\"d005\", TAG+=\"uaccess\"\n"
    "SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"20a0\", ATTRS{idProduct}==\"41e5\", TAG+=\"uaccess\"\n"
    "# With nobody logged in (a service, a lingering user unit): the members of\n"
    "# the system group tavirel, which the lampctl package makes (by hand:\n"
    "# addgroup --system tavirel). Lines of their own: udev ignores a line whose\n"
    "# group it does not know, and the seat's lines above must stay.\n"
    "SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"0fc5\", ATTRS{idProduct}==\"b080\", GROUP=\"tavirel\", "
    "MODE=\"0660\"\n"
    "SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"0fc5\", ATTRS{idProduct}==\"a080\", GROUP=\"tavirel\", "
    "MODE=\"0660\"\n"
    "SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"27b8\", ATTRS{idProduct}==\"01ed\", GROUP=\"tavirel\", "
    "MODE=\"0660\"\n"
    "SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"04d8\", ATTRS{idProduct}==\"f372\", GROUP=\"tavirel\", "
    "MODE=\"0660\"\n"
    "SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"27bb\", ATTRS{idProduct}==\"3bca\", GROUP=\"tavirel\", "
    "MODE=\"0660\"\n"
    "SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"27bb\", ATTRS{idProduct}==\"3bcd\", GROUP=\"tavirel\", "
    "MODE=\"0660\"\n"
    "SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"2c0d\", ATTRS{idProduct}==\"0001\", GROUP=\"tavirel\", "
    "MODE=\"0660\"\n"
    "SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"0e53\", ATTRS{idProduct}==\"2517\", GROUP=\"tavirel\", "
    "MODE=\"0660\"\n"
    "SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"2c0d\", ATTRS{idProduct}==\"000a\", GROUP=\"tavirel\", "
    "MODE=\"0660\"\n"
    "SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"2c0d\", ATTRS{idProduct}==\"000c\", GROUP=\"tavirel\", "
    "MODE=\"0660\"\n"
    "SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"047f\", ATTRS{idProduct}==\"d005\", GROUP=\"tavirel\", "
    "MODE=\"0660\"\n"
    "SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"20a0\", ATTRS{idProduct}==\"41e5\", GROUP=\"tavirel\", "
    "MODE=\"0660\"\n";

TEST_F(Lampctl, UdevRuleCoversEveryLampProductThroughUaccessAndTheGroup) {
    const ChildResult run = lampctl({"--udev-rule"});
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, kUdevRule);
    EXPECT_EQ(run.err, "");

    // The file the package installs, written by the build.
    std::ifstream file(UDEV_RULE_PATH);
    ASSERT_TRUE(file) << UDEV_RULE_PATH;
    std::stringstream installed;
    installed << file.rdbuf();
    EXPECT_EQ(installed.str(), kUdevRule);
}

}  // namespace
}  // namespace tavirel
