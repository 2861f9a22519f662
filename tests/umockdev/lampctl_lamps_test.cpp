// Several lamps: the real lampctl on the real hidapi against three emulated
// lamps (two with serials, one without; each on its own port, one behind a
// hub; two of one kind and one of the other) and a mouse: list, every
// selector form, a selector that matches nothing, --all, and one lamp of
// three failing.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <map>
#include <set>

#include "tests/expected_packets.h"
#include "tests/umockdev/lampctl_run.h"

namespace tavirel {
namespace {

using nlohmann::json;
using testbed::ChildResult;

std::string describeRun(const ChildResult& run) {
    return "exit " + std::to_string(run.exitCode) + ", stdout [" + run.out + "], stderr [" + run.err + "]";
}

class LampctlLamps : public LampctlRun {
protected:
    // Plugged in this order; hidapi lists them by port: A, B, C, the mouse.
    const std::string a = bed.addLamp(0, 0xB080, {"A1", "1-1"});
    const std::string mouse = bed.addDevice(0x046D, 0xC077, 0x0001, 0x0002, {"M1", "1-4"});
    const std::string b = bed.addLamp(4, 0xA080, {"", "1-2"});
    const std::string c = bed.addLamp(0, 0xB080, {"C3", "1-3.2"});
    const std::map<std::string, std::uint16_t> layouts{{a, 0}, {b, 4}, {c, 0}};
    const std::string attached =
        "attached: 0 serial:A1 (" + a + "), 1 port:1-2 (" + b + "), 2 serial:C3 (" + c + ")";

    std::vector<LampPacket> packetsAt(const std::string& node) { return bed.snapshot(node).packets(); }
    void clearReports() {
        for (const auto& node : bed.nodes())
            bed.withDevice(node, [](sim::SimDevice& d) { d.reports.clear(); });
    }
    void expectNothingWritten() {
        for (const auto& node : bed.nodes()) EXPECT_TRUE(bed.snapshot(node).reports.empty()) << node;
    }
};

TEST_F(LampctlLamps, ListShowsEachLampsIndexMakerModelSerialPortAndPath) {
    const ChildResult table = lampctl({"list"});
    ASSERT_EQ(table.exitCode, 0) << describeRun(table);
    EXPECT_EQ(table.out,
              "INDEX  MAKER                MODEL            SERIAL  PORT   PATH\n"
              "0      Varnor Products Inc  USB signal lamp  A1      1-1    " +
                  a +
                  "\n"
                  "1      Varnor Products Inc  USB signal lamp  -       1-2    " +
                  b +
                  "\n"
                  "2      Varnor Products Inc  USB signal lamp  C3      1-3.2  " +
                  c + "\n");
    EXPECT_EQ(table.err, "");

    const ChildResult run = lampctl({"--json", "list"});
    ASSERT_EQ(run.exitCode, 0) << describeRun(run);
    const json got = json::parse(run.out);
    ASSERT_EQ(got["lamps"].size(), 3u) << run.out;
    const std::vector<std::tuple<std::string, json, json, std::string>> want{
        {a, "A1", "1-1", "A1"}, {b, nullptr, "1-2", "1-2"}, {c, "C3", "1-3.2", "C3"}};
    for (std::size_t i = 0; i < want.size(); ++i) {
        const auto& [path, serial, port, id] = want[i];
        const json& lamp = got["lamps"][i];
        EXPECT_EQ(lamp["index"], i);
        EXPECT_EQ(lamp["path"], path);
        EXPECT_EQ(lamp["serial"], serial);
        EXPECT_EQ(lamp["port"], port);
        EXPECT_EQ(lamp["id"], id);
        EXPECT_EQ(lamp["maker"], "Varnor Products Inc");
        EXPECT_EQ(lamp["model"], "USB signal lamp");
    }
    EXPECT_EQ(got["schema"], 2);
    expectNothingWritten();
}

struct SelectorCase {
    std::vector<std::string> options;
    std::vector<char> driven;  // 'a', 'b', 'c'
};

// Each form alone and mixed: the lamps chosen get the command, each once;
// the others are not even opened.
TEST_F(LampctlLamps, EverySelectorFormDrivesExactlyItsLamps) {
    const std::map<char, std::string> nodeOf{{'a', a}, {'b', b}, {'c', c}};
    const SelectorCase cases[] = {
        {{"--lamp", "0"}, {'a'}},
        {{"--lamp", "2"}, {'c'}},
        {{"--lamp", "serial:C3"}, {'c'}},
        {{"--lamp=serial:A1"}, {'a'}},
        {{"--lamp", "port:1-2"}, {'b'}},
        {{"--lamp", "port:1-3.2"}, {'c'}},
        {{"--lamp", c}, {'c'}},
        {{"--device", b}, {'b'}},
        {{"--device=" + a}, {'a'}},
        {{"--lamp", "2,0"}, {'a', 'c'}},
        {{"--lamp", "1", "--lamp", "serial:A1"}, {'a', 'b'}},
        {{"--lamp", "0,serial:A1,port:1-1," + a}, {'a'}},
        {{"--device", c, "--lamp", "port:1-2"}, {'b', 'c'}},
        {{"--all"}, {'a', 'b', 'c'}},
        {{"--lamp", "all"}, {'a', 'b', 'c'}},
        {{"--all", "--lamp", "1"}, {'a', 'b', 'c'}},
    };
    for (const SelectorCase& test : cases) {
        std::string name;
        for (const auto& word : test.options) name += word + " ";
        SCOPED_TRACE(name);
        clearReports();
        std::map<std::string, int> opensBefore;
        for (const auto& node : bed.nodes()) opensBefore[node] = bed.opens(node);
        std::vector<std::string> args = test.options;
        args.insert(args.end(), {"red", "on"});
        const ChildResult run = lampctl(args);
        ASSERT_EQ(run.exitCode, 0) << describeRun(run);
        EXPECT_EQ(run.err, "");
        const std::set<char> driven(test.driven.begin(), test.driven.end());
        for (const char lamp : {'a', 'b', 'c'}) {
            const std::string& path = nodeOf.at(lamp);
            const bool chosen = driven.count(lamp) > 0;
            EXPECT_EQ(packetsAt(path), chosen ? expectedPackets(Operation::RedOn, layouts.at(path), true)
                                              : std::vector<LampPacket>{})
                << lamp;
            EXPECT_EQ(bed.opens(path) - opensBefore[path], chosen ? 1 : 0)
                << lamp << ": opened once, or never";
        }
        EXPECT_EQ(bed.opens(mouse), opensBefore[mouse]) << "the mouse is never opened";
    }
    EXPECT_TRUE(packetsAt(mouse).empty());
}

// Nothing is written when any selector matches no lamp, not even to the
// lamps the others match; the line names the selector and what is there.
TEST_F(LampctlLamps, ASelectorThatMatchesNothingEndsTheRunBeforeAnyWrite) {
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--lamp", "serial:ZZ"}, "serial:ZZ"},
        {{"--lamp", "3"}, "3"},
        {{"--lamp", "0,port:9-9"}, "port:9-9"},
        {{"--lamp", "1", "--lamp", "serial:c3"}, "serial:c3"},
    };
    for (const auto& [options, named] : cases) {
        for (const auto& command : {std::vector<std::string>{"red", "on"}, {"status"}}) {
            std::vector<std::string> args = options;
            args.insert(args.end(), command.begin(), command.end());
            const ChildResult run = lampctl(args);
            EXPECT_EQ(run.exitCode, 1) << describeRun(run);
            EXPECT_EQ(run.err, "lampctl: no lamp matches '" + named + "'; " + attached + "\n");
            EXPECT_EQ(run.out, "");
        }
    }
    expectNothingWritten();
    for (const auto& node : bed.nodes()) EXPECT_EQ(bed.opens(node), 0) << node;
}

// One lamp of three does not take the command: the others still do, the
// run ends with 1, and one line names the lamp that failed.
TEST_F(LampctlLamps, AFailureOnOneOfThreeIsOneLineNamingItAndExitOne) {
    bed.withDevice(c, [](sim::SimDevice& d) { d.writesFail = true; });
    ChildResult run = lampctl({"--all", "green", "on"});
    EXPECT_EQ(run.exitCode, 1) << describeRun(run);
    EXPECT_EQ(run.err, "lampctl: writing to the lamp at " + c + " (serial:C3) failed (was it pulled out?)\n");
    EXPECT_EQ(packetsAt(a), expectedPackets(Operation::GreenOn, 0, true));
    EXPECT_EQ(packetsAt(b), expectedPackets(Operation::GreenOn, 4, true));
    bed.withDevice(c, [](sim::SimDevice& d) { d.writesFail = false; });

    // Pulled out: its path no longer names a lamp.
    clearReports();
    bed.unplug(b);
    run = lampctl({"--lamp", "0," + b + ",1", "red", "blink"});
    EXPECT_EQ(run.exitCode, 1) << describeRun(run);
    // (The testbed leaves a pulled node's path to a directory, so the reason
    // given is that of the path, not of a missing node.)
    EXPECT_EQ(run.err.rfind("lampctl: no lamp at " + b + ": ", 0), 0u) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
    EXPECT_EQ(packetsAt(a), expectedPackets(Operation::RedBlink, 0, true));
    EXPECT_TRUE(packetsAt(b).empty());
    EXPECT_EQ(packetsAt(c), expectedPackets(Operation::RedBlink, 0, true)) << "index 1 is now C";
}

TEST_F(LampctlLamps, StatusShowsEachLampChosenInListOrder) {
    const ChildResult run = lampctl({"--lamp", "2,1", "status"});
    ASSERT_EQ(run.exitCode, 0) << describeRun(run);
    EXPECT_EQ(run.out, "lamp     " + b +
                           "\nindex    1\nport     1-2\nvendor   0x0fc5\nproduct  0xa080\nlayout   0x0004\n"
                           "info     04 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n\n"
                           "lamp     " +
                           c +
                           "\nindex    2\nserial   C3\nport     1-3.2\nvendor   0x0fc5\nproduct  0xb080\n"
                           "layout   0x0000\ninfo     00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n");

    const ChildResult js = lampctl({"--all", "--json", "status"});
    ASSERT_EQ(js.exitCode, 0) << describeRun(js);
    const json got = json::parse(js.out);
    ASSERT_EQ(got["lamps"].size(), 3u) << js.out;
    EXPECT_EQ(got["lamp"], got["lamps"][0]);
    EXPECT_EQ(got["lamps"][1]["path"], b);
    EXPECT_EQ(got["lamps"][1]["layout"], 4);
    EXPECT_EQ(got["lamps"][2]["id"], "C3");
    EXPECT_FALSE(got.contains("tray")) << "a lamp chosen is driven here: no tray asked";
    expectNothingWritten();
}

// --for on two lamps: both show the command, one wait, both put back.
TEST_F(LampctlLamps, ForShowsTheCommandOnEveryLampChosenThenPutsEachBack) {
    ASSERT_EQ(lampctl({"--lamp", "serial:A1", "green", "on"}).exitCode, 0);
    clearReports();
    const ChildResult run = lampctl({"--lamp", "0,1", "red", "on", "--for", "200ms"});
    ASSERT_EQ(run.exitCode, 0) << describeRun(run);
    auto expected = expectedPackets(Operation::RedOn, 0, true);
    for (const auto& step :
         {expectedPackets(Operation::AllOff, 0, true), expectedPackets(Operation::GreenOn, 0, false)})
        expected.insert(expected.end(), step.begin(), step.end());
    EXPECT_EQ(packetsAt(a), expected) << "a gets back the green it had";
    expected = expectedPackets(Operation::RedOn, 4, true);
    const auto off = expectedPackets(Operation::AllOff, 4, true);
    expected.insert(expected.end(), off.begin(), off.end());
    EXPECT_EQ(packetsAt(b), expected) << "b had nothing lit by lampctl: all off";
    EXPECT_TRUE(packetsAt(c).empty());
}

TEST_F(LampctlLamps, SelectorsAreRefusedWithList) {
    for (const auto& args :
         {std::vector<std::string>{"--lamp", "0", "list"}, {"--all", "list"}, {"list", "--device", a}}) {
        const ChildResult run = lampctl(args);
        EXPECT_EQ(run.exitCode, 2) << describeRun(run);
        EXPECT_NE(run.err.find("does not apply to 'list'"), std::string::npos) << run.err;
    }
    const ChildResult run = lampctl({"--lamp", "serail:A1", "red", "on"});
    EXPECT_EQ(run.exitCode, 2) << describeRun(run);
    EXPECT_EQ(
        run.err,
        "lampctl: option '--lamp': unknown lamp selector 'serail:A1' (N, serial:S, port:P, all, or a device "
        "path)\n");
    expectNothingWritten();
}

}  // namespace
}  // namespace tavirel
