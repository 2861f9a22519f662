// A program's sessions carried and kept as one text (lamp/session/sessions_carry.h),
// on the simulated bus: a restart in place carries every lamp's session,
// whole or not at all; what outlasts the program is kept with its end on the
// wall clock and comes back at the next start, but not what ended meanwhile
// nor what is re-read or re-observed; every other text is refused whole.
#include "lamp/session/sessions_carry.h"

#include "hid/sim/simulated_bus.h"
#include "lamp/session/lamp_sessions.h"
#include "lamp/session/on_air_source.h"
#include "lamp/session/timed_signal.h"
#include "tests/core/quiet_shell.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tavirel {
namespace {

using sim::SimulatedBus;
using testing::FakeDeviceUse;
using testing::shows;

class Program : public SessionsShell, public SessionTimer {
public:
    void sessionChanged(const std::string&, unsigned) override {}
    void wakeAt(std::optional<SessionClock::time_point>) override {}
};

// A stand-in for the webhook's source: it sets nothing of its own.
class HookSource : public SessionSource {
public:
    [[nodiscard]] SignalKind kind() const override { return SignalKind::Webhook; }
    void update(SignalDesk&) override {}
};

// 2027-01-04 23:00 UTC on the wall clock.
const WallClock::time_point kWallNow{std::chrono::milliseconds(1799103600000)};

// One run of a program with two lamps, A1 and B2, each session with an
// on-air source; the lamps are the bus's, which outlives the run.
struct ProgramRun {
    explicit ProgramRun(SimulatedBus& bus, bool webhook = false)
        : sessions(bus, program, program, EndPolicy::PutBack, [this] { return now; }) {
        for (const char* serial : {"A1", "B2"}) {
            LampRecord record;
            for (const LampRecord& found : lampRecords(bus))
                if (found.serial == serial) record = found;
            Session& session = sessions.add(record);
            session.addSource(std::make_unique<OnAirSource>(OnAirSettings{}, use));
            if (webhook) session.addSource(std::make_unique<HookSource>());
        }
    }
    Session& a() { return *sessions.find("A1"); }
    Session& b() { return *sessions.find("B2"); }

    FakeDeviceUse use;
    Program program;
    SessionClock::time_point now{std::chrono::hours(1)};
    LampSessions sessions;
};

using Bus = testing::TwoLampBus;

Signal named(std::string name, std::string_view words, int priority = 10) {
    Signal made;
    made.name = std::move(name);
    made.command = parseCommandText(words).command.value();
    made.priority = priority;
    return made;
}

TEST(SessionsCarry, ARestartInPlaceCarriesEveryLampsSession) {
    Bus lamps;
    std::string carried;
    {
        ProgramRun before(lamps.bus);
        before.sessions.start();
        (void)before.a().menu(testing::menuItem("Yelow On"));
        (void)before.a().setSignal(
            timedSignal(parseCommandText("red on").command.value(), before.now + std::chrono::seconds(60)),
            {});
        (void)before.b().menu(testing::menuItem("Green On"));
        (void)before.b().setSignal(named("deploy", "yellow blink"), {});
        carried = before.sessions.carry();
    }
    EXPECT_EQ(carried,
              "tavirel-session 2\n"
              "clock session\n"
              "session A1\n"
              "picture red\n"
              "auto-off 1\n"
              "lamp /dev/hidraw0\n"
              "lights green=off,red=on,yellow=off\n"
              "base green=off,red=off,yellow=on\n"
              "signal timed 80 red-on:1 3660000 - 1 %\n"
              "source on-air camera=0,microphone=0\n"
              "session B2\n"
              "picture yellow\n"
              "auto-off 1\n"
              "lamp /dev/hidraw1\n"
              "lights green=off,red=off,yellow=blink\n"
              "base green=on,red=off,yellow=off\n"
              "signal deploy 10 yellow-blink:1 - - 1 %\n"
              "source on-air camera=0,microphone=0\n");

    lamps.a.reports.clear();
    lamps.b.reports.clear();
    ProgramRun after(lamps.bus);
    ASSERT_TRUE(after.sessions.resume(carried));
    EXPECT_TRUE(lamps.a.reports.empty() && lamps.b.reports.empty()) << "taking them up sends nothing";
    EXPECT_EQ(after.sessions.carry(), carried);
    EXPECT_EQ(after.a().view().picture, IndicatorState::Red);
    EXPECT_EQ(after.b().view().lights.of(Colour::Yellow), LightState::Blink);
    ASSERT_EQ(after.b().view().active.size(), 1u);
    EXPECT_EQ(after.b().view().active[0].name, "deploy");

    // Each session goes on where it was: the timed state ends on time and
    // puts back what A showed before; B's signal ends and green comes back.
    after.now += std::chrono::seconds(60);
    after.sessions.tick();
    EXPECT_EQ(shows(lamps.a), "green off, red off, yellow on");
    (void)after.b().endSignal("deploy", {});
    EXPECT_EQ(shows(lamps.b), "green on, red off, yellow off");
}

// What a program of other lamps, or an older or changed one, carried; or a
// text any parent process set. No session takes any of it.
TEST(SessionsCarry, RefusesACarriedTextOfOtherSessionsWhole) {
    const std::string a =
        "session A1\npicture red\nauto-off 1\nlamp /dev/hidraw0\nlights green=off,red=on,yellow=off\n"
        "base green=off,red=off,yellow=off\nsignal timed 80 red-on:1 3660000 - 1 %\n"
        "source on-air camera=0,microphone=0\n";
    const std::string b =
        "session B2\npicture green\nauto-off 0\nlamp -\nlights green=on,red=off,yellow=off\nbase -\n"
        "source on-air camera=0,microphone=0\n";
    const std::string head = "tavirel-session 2\nclock session\n";
    const std::string refused[] = {
        head + a,                                             // one session of the two
        head + b + a,                                         // both, in another order
        head + a + b + "session C3\n" + b.substr(11),         // a third
        head + a + a,                                         // one twice
        "tavirel-session 2\nclock wall\n" + a + b,            // a kept text
        "tavirel-session 1\n" + a.substr(11) + b.substr(11),  // an older program's one session
        "tavirel-session 3\nclock session\n" + a + b,         // a newer one's
        head + a + b.substr(0, b.size() - 1),                 // the last line unended
        // B's source refuses its text: A, whose source took its own, takes nothing either
        head + a + b.substr(0, b.size() - 11) + "camera=2,microphone=0\n",
        // a source line in the form, naming no kind of signal
        head + a + b + "source lamp x\n",
    };
    for (const std::string& text : refused) {
        Bus lamps;
        ProgramRun run(lamps.bus);
        run.use.set(WatchedDevice::Camera, true);
        const std::string fresh = run.sessions.carry();
        EXPECT_FALSE(run.sessions.resume(text)) << text;
        EXPECT_EQ(run.sessions.carry(), fresh) << "half taken: " << text;
        EXPECT_TRUE(lamps.a.reports.empty() && lamps.b.reports.empty());
    }
    Bus lamps;
    ProgramRun run(lamps.bus);
    EXPECT_TRUE(run.sessions.resume(head + a + b));
}

// Kept for the next start: the timed state and a caller's own signal, each
// with its end on the wall clock; not on air (observed again at start).
TEST(SessionsCarry, KeepsWhatOutlastsTheProgramWithItsEndOnTheWallClock) {
    Bus lamps;
    ProgramRun before(lamps.bus, true);
    before.use.set(WatchedDevice::Camera, true);
    before.sessions.start();
    (void)before.a().setSignal(
        timedSignal(parseCommandText("red on").command.value(), before.now + std::chrono::seconds(60)), {});
    (void)before.b().setSignal(named("deploy", "yellow blink"), {});
    EXPECT_EQ(keepSessions(before.sessions.held(), kWallNow),
              "tavirel-session 2\n"
              "clock wall\n"
              "session A1\n"
              "signal timed 80 red-on:1 1799103660000 - 2 %\n"
              "session B2\n"
              "signal deploy 10 yellow-blink:1 - - 2 %\n");
}

TEST(SessionsCarry, WhatWasKeptComesBackAtTheNextStartButNotWhatEndedMeanwhile) {
    const std::string kept =
        "tavirel-session 2\n"
        "clock wall\n"
        "session A1\n"
        "signal webhook:deploy 50 green-blink:1 1799103660000 - 3 deploying\n"
        "signal timed 40 red-on:1 1799103610000 - 2 %\n"
        "session B2\n"
        "signal busy 10 yellow-on:0 - - 1 in%20a%20call\n"
        "session C3\n"
        "signal busy 10 red-on:1 - - 1 %\n";
    Bus lamps;
    ProgramRun after(lamps.bus, true);
    after.sessions.start();
    // Twenty seconds after it was kept: the timed state ended ten seconds ago.
    const KeptRestore restored =
        restoreSessions(after.sessions.held(), kept, kWallNow + std::chrono::seconds(20));
    EXPECT_TRUE(restored.taken);
    EXPECT_EQ(restored.restored, 2u) << "C3 is not held, and the timed state ended";
    ASSERT_EQ(after.a().view().active.size(), 1u);
    const Signal& deploy = after.a().view().active[0];
    EXPECT_EQ(deploy.name, "webhook:deploy");
    EXPECT_EQ(deploy.reason, "deploying");
    ASSERT_TRUE(deploy.until);
    EXPECT_EQ(*deploy.until - after.now, std::chrono::seconds(40)) << "its time left, as kept";
    EXPECT_EQ(shows(lamps.a), "green blink, red off, yellow off");
    EXPECT_EQ(shows(lamps.b), "green off, red off, yellow on");
    EXPECT_EQ(after.b().view().tip, "Varnor Lamp Ctrl \u2014 in a call");

    // The webhook's signal stays gone where no webhook is held any more.
    Bus others;
    ProgramRun plain(others.bus);
    plain.sessions.start();
    EXPECT_EQ(restoreSessions(plain.sessions.held(), kept, kWallNow).restored, 2u);
    ASSERT_EQ(plain.a().view().active.size(), 1u);
    EXPECT_EQ(plain.a().view().active[0].name, "timed");
}

// Every text a kept file may hold that keepSessions() never writes; none
// brings anything back, and none is half read.
TEST(SessionsCarry, RefusesEveryOtherKeptTextWhole) {
    const std::string head = "tavirel-session 2\nclock wall\nsession A1\n";
    const std::string good = "signal busy 10 red-on:1 - - 1 %\n";
    const struct {
        std::string text;
        const char* why;
    } refused[] = {
        {"", "empty"},
        {"tavirel-session 1\nclock wall\nsession A1\n" + good, "an older version"},
        {"tavirel-session 3\nclock wall\nsession A1\n" + good, "a newer version"},
        {"tavirel-session 2\nclock session\nsession A1\n" + good, "a carried text"},
        {"tavirel-session 2\nsession A1\n" + good, "no clock"},
        {"tavirel-session 2\nclock moon\nsession A1\n" + good, "another clock"},
        {head + good.substr(0, good.size() - 1), "the last line unended"},
        {head + good + "session A1\n" + good, "a lamp twice"},
        {head + good + good, "a signal twice"},
        {head + "signal busy 10 red-on:1 - - 1 %\nsignal late 20 red-on:1 - - 2 %\n", "out of order"},
        {head + "signal feed:ci 30 red-on:1 - - 1 %\n", "a feed's verdict, read again at start"},
        {head + "signal on-air 100 red-on:1 - - 1 %\n", "on air, observed again at start"},
        {head + "signal bu%20sy 10 red-on:1 - - 1 %\n", "a name no caller may give"},
        {head + "signal busy 1001 red-on:1 - - 1 %\n", "a priority past the range"},
        {head + "signal busy -1 red-on:1 - - 1 %\n", "a negative priority"},
        {head + "signal busy 10 red-up:1 - - 1 %\n", "no such command"},
        {head + "signal busy 10 red-on:1 9223372036855 - 1 %\n", "an end past the clocks' range"},
        {head + "signal busy 10 red-on:1 -5 - 1 %\n", "an end before the epoch"},
        {head + "signal busy 10 red-on:1 - - 1\n", "a field left out"},
        {head + "signal busy 10 red-on:1 - -  1 %\n", "an empty field"},
        {head + "picture red\n" + good, "a carried line"},
        {head + good + "source on-air camera=0,microphone=0\n", "a source's state"},
        {"tavirel-session 2\nclock wall\n" + good, "a signal of no lamp"},
        {head + "\n", "an empty line"},
    };
    for (const auto& [text, why] : refused) {
        Bus lamps;
        ProgramRun run(lamps.bus);
        run.sessions.start();
        const KeptRestore restored = restoreSessions(run.sessions.held(), text, kWallNow);
        EXPECT_FALSE(restored.taken) << why;
        EXPECT_EQ(restored.restored, 0u) << why;
        EXPECT_TRUE(run.a().view().active.empty()) << why;
    }
    Bus lamps;
    ProgramRun run(lamps.bus);
    run.sessions.start();
    EXPECT_TRUE(restoreSessions(run.sessions.held(), head + good, kWallNow).taken);
    EXPECT_TRUE(restoreSessions(run.sessions.held(), "tavirel-session 2\nclock wall\n", kWallNow).taken)
        << "a program that kept nothing";
}

}  // namespace
}  // namespace tavirel
