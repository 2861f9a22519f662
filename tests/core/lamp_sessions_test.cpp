// A program's sessions, one per lamp, on the simulated bus: each lamp keeps
// its own signals and lights, a signal goes to the lamps it is given to and
// no other, the program's one timer wakes for the earliest of them, a lamp
// plugged back in under another path is found by its id and shown again what
// its session shows, and the stop is each session's end policy.
#include "lamp/session/lamp_sessions.h"

#include "hid/sim/simulated_bus.h"
#include "lamp/session/timed_signal.h"
#include "tests/core/quiet_shell.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tavirel {
namespace {

using sim::SimDevice;
using sim::SimulatedBus;
using testing::shows;

class Program : public SessionsShell, public SessionTimer {
public:
    void sessionChanged(const std::string& lamp, unsigned changes) override { changed[lamp] |= changes; }
    void wakeAt(std::optional<SessionClock::time_point> when) override {
        wake = when;
        ++wakes;
    }
    std::map<std::string, unsigned> changed;
    std::optional<SessionClock::time_point> wake;
    int wakes = 0;
};

struct TwoLamps : testing::TwoLampBus {
    TwoLamps() {
        for (const LampRecord& record : lampRecords(bus)) sessions.add(record);
        sessions.start();
    }

    Signal signal(std::string_view words, std::optional<std::chrono::seconds> lasting = std::nullopt) {
        Signal made;
        made.name = "busy";
        made.command = parseCommandText(words).command.value();
        made.priority = 10;
        if (lasting) made.until = now + *lasting;
        return made;
    }

    Program program;
    SessionClock::time_point now{std::chrono::hours(1)};
    LampSessions sessions{bus, program, program, EndPolicy::PutBack, [this] { return now; }};
};

TEST(LampSessions, EachLampKeepsItsOwnSignalsAndLights) {
    TwoLamps f;
    ASSERT_EQ(f.sessions.ids(), (std::vector<std::string>{"A1", "B2"}));
    (void)f.sessions.find("A1")->setSignal(f.signal("red on"), {});
    (void)f.sessions.find("B2")->menu(testing::menuItem("Green On"));
    EXPECT_EQ(shows(f.a), "green off, red on, yellow off");
    EXPECT_EQ(shows(f.b), "green on, red off, yellow off");
    EXPECT_EQ(f.sessions.find("A1")->view().active.size(), 1u);
    EXPECT_TRUE(f.sessions.find("B2")->view().active.empty());
    EXPECT_NE(f.program.changed["A1"] & kSignalsChanged, 0u);
    EXPECT_EQ(f.program.changed["B2"] & kSignalsChanged, 0u);
    EXPECT_EQ(f.sessions.find("C3"), nullptr);
    EXPECT_EQ(f.bus.openHandles(), 0);
}

// A signal that names no lamp goes to every one of the program's lamps.
TEST(LampSessions, ASignalForAllReachesEveryLamp) {
    TwoLamps f;
    f.sessions.forEach(
        [&](const std::string&, Session& session) { (void)session.setSignal(f.signal("yellow blink"), {}); });
    EXPECT_EQ(shows(f.a), "green off, red off, yellow blink");
    EXPECT_EQ(shows(f.b), "green off, red off, yellow blink");
}

TEST(LampSessions, TheProgramsOneTimerWakesForTheEarliestAndTicksEveryLamp) {
    TwoLamps f;
    (void)f.sessions.find("A1")->setSignal(f.signal("red on", std::chrono::seconds(60)), {});
    (void)f.sessions.find("B2")->setSignal(f.signal("red on", std::chrono::seconds(5)), {});
    ASSERT_TRUE(f.program.wake);
    EXPECT_EQ(*f.program.wake, f.now + std::chrono::seconds(5));
    f.now += std::chrono::seconds(5);
    f.sessions.tick();
    EXPECT_EQ(shows(f.b), "green off, red off, yellow off");
    EXPECT_EQ(shows(f.a), "green off, red on, yellow off");
    ASSERT_TRUE(f.program.wake);
    EXPECT_EQ(*f.program.wake, f.now + std::chrono::seconds(55));
    f.now += std::chrono::seconds(55);
    f.sessions.tick();
    EXPECT_FALSE(f.program.wake);
    EXPECT_EQ(shows(f.a), "green off, red off, yellow off");
}

// Lamp A pulled out and plugged back in as the next node, dark, with its
// serial: its session finds it there and shows its signal again; lamp B,
// which stayed, gets nothing.
TEST(LampSessions, ALampPluggedBackUnderAnotherPathIsTheSameLamp) {
    TwoLamps f;
    (void)f.sessions.find("A1")->setSignal(f.signal("red on"), {});
    (void)f.sessions.find("B2")->setSignal(f.signal("green on"), {});
    f.bus.unplug(f.a.path);
    f.sessions.lampsChanged();
    // Changed while it was out.
    (void)f.sessions.find("A1")->setSignal(f.signal("yellow on"), {});
    SimDevice& back = f.bus.addLamp("/dev/hidraw2");
    back.serial = "A1";
    back.port = "1-1";
    const std::size_t bBefore = f.b.reports.size();
    f.sessions.lampsChanged();
    EXPECT_EQ(shows(back), "green off, red off, yellow on");
    EXPECT_EQ(f.b.reports.size(), bBefore);
    EXPECT_EQ(shows(f.b), "green on, red off, yellow off");
    // And commands go to it there from now on.
    (void)f.sessions.find("A1")->menu(testing::menuItem("Red Blink"));
    EXPECT_EQ(shows(back), "green off, red blink, yellow off");
    EXPECT_EQ(f.bus.openHandles(), 0);
}

TEST(LampSessions, TheStopIsEachSessionsEndPolicy) {
    TwoLamps f;
    (void)f.sessions.find("A1")->menu(testing::menuItem("Green On"));
    (void)f.sessions.find("A1")->setSignal(f.signal("red on"), {});
    (void)f.sessions.find("B2")->setSignal(f.signal("yellow on"), {});
    f.sessions.stop();
    EXPECT_EQ(shows(f.a), "green on, red off, yellow off");
    EXPECT_EQ(shows(f.b), "green off, red off, yellow off");
    EXPECT_EQ(f.sessions.find("A1")->menu(testing::menuItem("Red On")), Session::Admission::Refused);
}

// No lamp chosen: one session on the whole platform, the first lamp found,
// as a program has always driven it.
TEST(LampSessions, WithoutAChoiceTheFirstLampAsAlways) {
    SimulatedBus bus;
    SimDevice& first = bus.addLamp("/dev/hidraw0");
    SimDevice& second = bus.addLamp("/dev/hidraw1");
    Program program;
    LampSessions sessions{bus, program, program, EndPolicy::LeaveLit};
    Session& session = sessions.addFirstLamp();
    EXPECT_EQ(&sessions.addFirstLamp(), &session);
    EXPECT_EQ(sessions.ids(), (std::vector<std::string>{""}));
    EXPECT_EQ(sessions.record(""), nullptr);
    sessions.start();
    (void)session.menu(testing::menuItem("Red On"));
    EXPECT_EQ(shows(first), "green off, red on, yellow off");
    EXPECT_TRUE(second.reports.empty());
}

}  // namespace
}  // namespace tavirel
