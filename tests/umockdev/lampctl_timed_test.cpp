// lampctl --for with no tray: the real lampctl keeps the time in the
// foreground, on the real hidapi against emulated lamps, and puts back what
// it lit before from the memory it keeps per lamp under XDG_RUNTIME_DIR.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <thread>

#include "hid/hidapi/hidraw_node.h"
#include "tests/expected_packets.h"
#include "tests/umockdev/lampctl_run.h"

namespace tavirel {
namespace {

using namespace std::chrono_literals;
using testbed::ChildResult;

std::string describeRun(const ChildResult& run) {
    return "exit " + std::to_string(run.exitCode) + ", stdout [" + run.out + "], stderr [" + run.err + "]";
}

// The packets of a run of operations, in order: what the lamp must receive.
std::vector<LampPacket> sequence(std::initializer_list<std::pair<Operation, bool>> steps) {
    std::vector<LampPacket> all;
    for (const auto& [operation, autoOff] : steps) {
        const auto packets = expectedPackets(operation, 0, autoOff);
        all.insert(all.end(), packets.begin(), packets.end());
    }
    return all;
}

class LampctlFor : public LampctlRun {
protected:
    std::vector<LampPacket> packetsAt(const std::string& node) { return bed.snapshot(node).packets(); }
    void clearReports(const std::string& node) {
        bed.withDevice(node, [](sim::SimDevice& d) { d.reports.clear(); });
    }
    std::string memoryFile(const std::string& node) {
        std::string name;
        for (char c : node) name += c == '/' ? std::string("%2F") : std::string(1, c);
        return runtimeDir + "/tavirel/lamps/" + name;
    }
    // A kept file as lampctl writes it, for the plugging-in the HID adapter
    // tells of the node now unless another identity is given.
    std::string keptText(const std::string& node, const std::string& lights,
                         std::optional<std::string> identity = std::nullopt) {
        return "tavirel-lamp 1\nidentity " + identity.value_or(hidapi::nodePlugging(node)) + "\n" + lights;
    }
    std::string read(const std::string& path) {
        std::ifstream file(path);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }
};

struct PutBackCase {
    const char* name;
    std::vector<std::vector<std::string>> before;  // lampctl runs before the timed one
    std::vector<std::string> timed;
    std::chrono::milliseconds lasting;  // what timed asks for
    std::vector<LampPacket> expected;   // what the timed run sends
    std::uint8_t litAfter;              // the lamp's LED bits at the end (layout 0)
    std::uint8_t flashingAfter;
};

// The timed command, then after its time what was lit before: all off, then
// each light lampctl had lit, without auto-off.
TEST_F(LampctlFor, PutsBackWhatItLitBeforeOnceTheTimeIsUp) {
    const std::vector<PutBackCase> cases{
        {"green then red",
         {{"green", "on"}},
         {"red", "on", "--for", "300ms"},
         300ms,
         sequence({{Operation::RedOn, true}, {Operation::AllOff, true}, {Operation::GreenOn, false}}),
         0x01,
         0x00},
        {"two lights, one blinking",
         {{"green", "on"}, {"--no-auto-off", "yellow", "blink"}},
         {"red", "blink", "--for", "200ms"},
         200ms,
         sequence({{Operation::RedBlink, true},
                   {Operation::AllOff, true},
                   {Operation::GreenOn, false},
                   {Operation::YellowBlink, false}}),
         0x05,
         0x04},
        {"nothing lit by lampctl before",
         {},
         {"--no-auto-off", "yellow", "on", "--for=100ms"},
         100ms,
         sequence({{Operation::YellowOn, false}, {Operation::AllOff, true}}),
         0x00,
         0x00},
        {"all off before",
         {{"red", "on"}, {"all", "off"}},
         {"green", "blink", "--for", "100ms"},
         100ms,
         sequence({{Operation::GreenBlink, true}, {Operation::AllOff, true}}),
         0x00,
         0x00},
    };
    const auto lamp = bed.addLamp();
    for (const PutBackCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(runtimeDir + "/tavirel");
        for (const auto& args : c.before) ASSERT_EQ(lampctl(args).exitCode, 0);
        clearReports(lamp);
        const auto started = std::chrono::steady_clock::now();
        const ChildResult run = lampctl(c.timed);
        const auto took = std::chrono::steady_clock::now() - started;
        ASSERT_EQ(run.exitCode, 0) << describeRun(run);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(packetsAt(lamp), c.expected);
        // It stayed until the time was up (how much longer is the bench's).
        EXPECT_GE(took, c.lasting);
        const sim::SimDevice after = bed.snapshot(lamp);
        EXPECT_EQ(after.litBits, c.litAfter);
        EXPECT_EQ(after.flashingBits, c.flashingAfter);
    }
}

// Ended early by SIGTERM, SIGINT (Ctrl-C) or SIGHUP: the same put-back, at
// once, and exit 0.
TEST_F(LampctlFor, AStopSignalDuringTheWaitPutsBackAtOnce) {
    const auto lamp = bed.addLamp();
    for (const int stop : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(stop));
        ASSERT_EQ(lampctl({"yellow", "blink"}).exitCode, 0);
        clearReports(lamp);
        testbed::StartedChild child({LAMPCTL_PATH, "red", "on", "--for", "25m"});
        const auto timedPackets = sequence({{Operation::RedOn, true}});
        for (int i = 0; i < 500 && packetsAt(lamp).size() < timedPackets.size(); ++i) {
            std::this_thread::sleep_for(10ms);
        }
        ASSERT_EQ(packetsAt(lamp), timedPackets);
        child.signal(stop);
        const ChildResult run = child.finish(10s);
        ASSERT_EQ(run.exitCode, 0) << describeRun(run);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(
            packetsAt(lamp),
            sequence({{Operation::RedOn, true}, {Operation::AllOff, true}, {Operation::YellowBlink, false}}));
        EXPECT_EQ(read(memoryFile(lamp)), keptText(lamp, "green off\nred off\nyellow blink\n"));
    }
}

// The memory is per lamp: each lamp gets back its own lights, and the other
// is not touched.
TEST_F(LampctlFor, EachLampGetsBackItsOwnLights) {
    const auto first = bed.addLamp();
    const auto second = bed.addLamp();
    ASSERT_EQ(lampctl({"green", "on"}).exitCode, 0);
    ASSERT_EQ(lampctl({"--device", second, "yellow", "on"}).exitCode, 0);
    clearReports(first);
    clearReports(second);
    const ChildResult run = lampctl({"--device", second, "red", "blink", "--for", "100ms"});
    ASSERT_EQ(run.exitCode, 0) << describeRun(run);
    EXPECT_EQ(
        packetsAt(second),
        sequence({{Operation::RedBlink, true}, {Operation::AllOff, true}, {Operation::YellowOn, false}}));
    EXPECT_TRUE(packetsAt(first).empty());
    const ChildResult onFirst = lampctl({"red", "on", "--for", "100ms"});
    ASSERT_EQ(onFirst.exitCode, 0) << describeRun(onFirst);
    EXPECT_EQ(packetsAt(first),
              sequence({{Operation::RedOn, true}, {Operation::AllOff, true}, {Operation::GreenOn, false}}));
}

// A kept file that does not fit the lamp behind the path now (another
// plugging-in: the lamp was pulled and plugged back, or another lamp took the
// node) or that is not lampctl's is not trusted: the lamp ends all off.
TEST_F(LampctlFor, AStaleOrForeignMemoryIsNotPutBack) {
    const auto lamp = bed.addLamp();
    ASSERT_FALSE(hidapi::nodePlugging(lamp).empty()) << "the adapter tells the emulated lamp's plugging-in";
    ASSERT_EQ(lampctl({"green", "on"}).exitCode, 0);
    const std::string earlier = read(memoryFile(lamp));
    ASSERT_EQ(earlier, keptText(lamp, "green on\nred off\nyellow off\n"));
    bed.unplug(lamp);
    bed.replug(lamp);
    ASSERT_NE(keptText(lamp, "green on\nred off\nyellow off\n"), earlier);
    const std::vector<std::pair<const char*, std::string>> files{
        {"kept for the lamp before it was plugged back", earlier},
        {"another instance", keptText(lamp, "green on\nred off\nyellow off\n", "0003:0FC5:B080.0007")},
        {"the same node's instance",
         keptText(lamp, "green on\nred off\nyellow off\n", "0003:0FC5:B080.0001")},
        {"a light misspelt", keptText(lamp, "green lit\nred off\nyellow off\n")},
        {"a line too many", keptText(lamp, "green on\nred off\nyellow off\nx\n")},
        {"another version",
         "tavirel-lamp 2\nidentity " + hidapi::nodePlugging(lamp) + "\ngreen on\nred off\nyellow off\n"},
        {"no last line end (half written)", keptText(lamp, "green on\nred off\nyellow off")},
    };
    for (const auto& [name, text] : files) {
        SCOPED_TRACE(name);
        std::ofstream(memoryFile(lamp), std::ios::trunc) << text;
        clearReports(lamp);
        const ChildResult run = lampctl({"red", "on", "--for", "50ms"});
        ASSERT_EQ(run.exitCode, 0) << describeRun(run);
        EXPECT_EQ(packetsAt(lamp), sequence({{Operation::RedOn, true}, {Operation::AllOff, true}}));
    }
    // The same lights kept for the plugging-in that answers now are put back.
    std::ofstream(memoryFile(lamp), std::ios::trunc) << keptText(lamp, "green on\nred off\nyellow off\n");
    clearReports(lamp);
    const ChildResult run = lampctl({"red", "on", "--for", "50ms"});
    ASSERT_EQ(run.exitCode, 0) << describeRun(run);
    EXPECT_EQ(packetsAt(lamp),
              sequence({{Operation::RedOn, true}, {Operation::AllOff, true}, {Operation::GreenOn, false}}));
}

// Without a login session (no XDG_RUNTIME_DIR, as in CI jobs and cron) the
// memory goes to a private folder of this user's under TMPDIR, made and
// checked; where it cannot be private, --for says so in one line.
TEST_F(LampctlFor, WithoutARuntimeFolderAPrivateOneKeepsTheMemory) {
    const auto lamp = bed.addLamp();
    unsetenv("XDG_RUNTIME_DIR");
    setenv("TMPDIR", runtimeDir.c_str(), 1);
    const std::string folder = runtimeDir + "/tavirel-" + std::to_string(::getuid());
    ASSERT_EQ(lampctl({"green", "on"}).exitCode, 0);
    clearReports(lamp);
    const ChildResult run = lampctl({"red", "on", "--for", "100ms"});
    ASSERT_EQ(run.exitCode, 0) << describeRun(run);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(packetsAt(lamp),
              sequence({{Operation::RedOn, true}, {Operation::AllOff, true}, {Operation::GreenOn, false}}))
        << "green came back";
    struct stat status {};
    ASSERT_EQ(::lstat(folder.c_str(), &status), 0);
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    EXPECT_EQ(status.st_uid, ::getuid());

    struct Unsafe {
        const char* name;
        std::function<void()> make;
        std::string problem;
    };
    const std::string quoted = "'" + folder + "'";
    const Unsafe cases[] = {
        {"open to others", [&] { ::chmod(folder.c_str(), 0755); },
         quoted + " is open to others (chmod 700 it)"},
        {"a link to a folder of ours",
         [&] {
             std::filesystem::remove_all(folder);
             std::filesystem::create_directory(runtimeDir + "/elsewhere");
             std::filesystem::create_directory_symlink(runtimeDir + "/elsewhere", folder);
         },
         quoted + " is not a folder"},
        {"a file",
         [&] {
             std::filesystem::remove_all(folder);
             std::ofstream(folder) << "x";
         },
         quoted + " is not a folder"},
    };
    for (const Unsafe& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(folder);
        std::filesystem::create_directory(folder);
        c.make();
        clearReports(lamp);
        const ChildResult timed = lampctl({"red", "on", "--for", "50ms"});
        ASSERT_EQ(timed.exitCode, 0) << describeRun(timed);
        EXPECT_EQ(timed.err, "lampctl: no XDG_RUNTIME_DIR, and " + c.problem +
                                 ": what was lit before will not be put back\n");
        EXPECT_EQ(packetsAt(lamp), sequence({{Operation::RedOn, true}, {Operation::AllOff, true}}));
    }
    std::filesystem::remove_all(folder);
    setenv("XDG_RUNTIME_DIR", runtimeDir.c_str(), 1);
}

// A FIFO in place of the memory file (nobody writing) is no memory: the
// command runs at once instead of waiting on it.
TEST_F(LampctlFor, AFifoInPlaceOfTheMemoryIsPassedBy) {
    const auto lamp = bed.addLamp();
    ASSERT_EQ(lampctl({"green", "on"}).exitCode, 0);
    std::filesystem::remove(memoryFile(lamp));
    ASSERT_EQ(::mkfifo(memoryFile(lamp).c_str(), 0600), 0);
    clearReports(lamp);
    const ChildResult run = lampctl({"red", "on", "--for", "50ms"});
    ASSERT_EQ(run.exitCode, 0) << describeRun(run);
    EXPECT_EQ(packetsAt(lamp), sequence({{Operation::RedOn, true}, {Operation::AllOff, true}}));
}

TEST_F(LampctlFor, FailsAtOnceWithoutALampAndWhenTheLampGoesDuringTheWait) {
    const ChildResult none = lampctl({"red", "on", "--for", "25m"});
    EXPECT_EQ(none.exitCode, 1) << describeRun(none);
    EXPECT_EQ(none.err, "lampctl: no lamp found\n");

    const auto lamp = bed.addLamp();
    ASSERT_EQ(lampctl({"green", "on"}).exitCode, 0);
    testbed::StartedChild child({LAMPCTL_PATH, "red", "on", "--for", "25m"});
    for (int i = 0; i < 500 && bed.snapshot(lamp).litBits != 0x02; ++i) std::this_thread::sleep_for(10ms);
    bed.unplug(lamp);
    child.signal(SIGTERM);
    const ChildResult pulled = child.finish(10s);
    EXPECT_EQ(pulled.exitCode, 1) << describeRun(pulled);
    EXPECT_EQ(pulled.err, "lampctl: no lamp found\n");
}

}  // namespace
}  // namespace tavirel
