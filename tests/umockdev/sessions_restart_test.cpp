// A program that holds two lamps restarts in place: the real hidapi against
// two emulated lamps, one run's sessions carried as one text to the next
// run's, made afresh on a fresh platform as the new process makes them. Both
// sessions' signals and lights come back, nothing is sent on the way, and
// each goes on where it was: its signal ends on time on its own lamp and
// puts back what that lamp showed before.
#include <gtest/gtest.h>

#include "hid/hidapi/hidapi_platform.h"
#include "lamp/command_table.h"
#include "lamp/lamp_record.h"
#include "lamp/session/lamp_sessions.h"
#include "lamp/session/timed_signal.h"
#include "tests/umockdev/lamp_testbed.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace tavirel {
namespace {

class Program : public SessionsShell, public SessionTimer {
public:
    void sessionChanged(const std::string&, unsigned) override {}
    void wakeAt(std::optional<SessionClock::time_point>) override {}
};

// One process's run: its own platform and its sessions, one per lamp, by id.
struct ProgramRun {
    explicit ProgramRun(SessionClock::time_point& clock)
        : sessions(platform, program, program, EndPolicy::LeaveLit, [&clock] { return clock; }) {
        for (const LampRecord& record : lampRecords(platform)) (void)sessions.add(record);
    }
    Session& lamp(const std::string& id) { return *sessions.find(id); }

    hidapi::HidapiPlatform platform;
    Program program;
    LampSessions sessions;
};

LampCommand words(const char* text) {
    return parseCommandText(text).command.value();
}

// "lit 0x2 flashing 0x0": the LEDs a lamp shows.
std::string shows(testbed::LampTestbed& bed, const std::string& node) {
    const sim::SimDevice lamp = bed.snapshot(node);
    std::string text;
    for (const Colour colour : kColours)
        text += std::string(colourName(colour)) + (!lamp.lit(colour)       ? " off "
                                                   : lamp.flashing(colour) ? " blink "
                                                                           : " on ");
    return text;
}

TEST(SessionsRestart, BothLampsSessionsComeBackWhole) {
    testbed::LampTestbed bed;
    const std::string first = bed.addLamp();
    const std::string second = bed.addLamp();
    SessionClock::time_point now{std::chrono::hours(1)};

    std::string carried;
    {
        ProgramRun before(now);
        ASSERT_EQ(before.sessions.ids(), (std::vector<std::string>{"TB1", "TB2"}));
        before.sessions.start();
        (void)before.lamp("TB1").menu(ID_GREEN_ON);
        (void)before.lamp("TB1").setSignal(timedSignal(words("red blink"), now + std::chrono::seconds(30)),
                                           {});
        (void)before.lamp("TB2").setSignal(
            Signal{"deploy", words("yellow on"), 40, std::nullopt, std::nullopt, "deploying", 0}, {});
        carried = before.sessions.carry();
    }
    ASSERT_EQ(shows(bed, first), "green off red blink yellow off ");
    ASSERT_EQ(shows(bed, second), "green off red off yellow on ");
    const std::size_t sentFirst = bed.snapshot(first).reports.size();
    const std::size_t sentSecond = bed.snapshot(second).reports.size();

    ProgramRun after(now);
    ASSERT_TRUE(after.sessions.resume(carried)) << carried;
    EXPECT_EQ(after.sessions.carry(), carried);
    EXPECT_EQ(bed.snapshot(first).reports.size(), sentFirst) << "taking the sessions up sends nothing";
    EXPECT_EQ(bed.snapshot(second).reports.size(), sentSecond);
    // Signals, lights and pictures, each session its own.
    ASSERT_EQ(after.lamp("TB1").view().active.size(), 1u);
    EXPECT_EQ(after.lamp("TB1").view().active[0].name, "timed");
    EXPECT_EQ(after.lamp("TB1").view().lights.of(Colour::Red), LightState::Blink);
    EXPECT_EQ(after.lamp("TB1").view().picture, IndicatorState::Red);
    ASSERT_EQ(after.lamp("TB2").view().active.size(), 1u);
    EXPECT_EQ(after.lamp("TB2").view().active[0].reason, "deploying");
    EXPECT_EQ(after.lamp("TB2").view().lights.of(Colour::Yellow), LightState::On);
    EXPECT_EQ(after.lamp("TB2").view().picture, IndicatorState::Yellow);

    // TB1's timed state ends on time and puts back its green; TB2 keeps its signal.
    now += std::chrono::seconds(30);
    after.sessions.tick();
    EXPECT_EQ(shows(bed, first), "green on red off yellow off ");
    EXPECT_EQ(shows(bed, second), "green off red off yellow on ");
    (void)after.lamp("TB2").endSignal("deploy", {});
    EXPECT_EQ(shows(bed, second), "green off red off yellow off ");
}

}  // namespace
}  // namespace tavirel
