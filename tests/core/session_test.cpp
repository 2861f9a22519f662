// The session's one policy, on the simulated bus with neither Qt nor Win32:
// work that arrives while a command runs (through a nested message loop, as a
// window message or a D-Bus call would) waits its turn and never runs inside
// it; a caller that cannot wait is told busy; Terminate refuses what waits;
// and a restart in place carries everything, or nothing.
#include "lamp/session/session.h"

#include "hid/sim/simulated_bus.h"
#include "lamp/session/on_air_source.h"
#include "lamp/session/timed_signal.h"
#include "tests/core/quiet_shell.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace tavirel {
namespace {

using sim::ReceivedReport;
using sim::SimDevice;
using sim::SimulatedBus;
using testing::FakeDeviceUse;
using testing::menuItem;
using testing::QuietShell;
using testing::shows;

// A session with an on-air source (default settings) and one lamp.
class SessionFixture {
public:
    SessionFixture() {
        auto source = std::make_unique<OnAirSource>(OnAirSettings{}, use);
        session.addSource(std::move(source));
    }

    // Events, in words:
    //   "menu TEXT"             the tray menu item with that text
    //   "hand over WORDS"       a command handed over by another program
    //   "hand over now WORDS"   the same from a caller that cannot wait
    //   "camera in use", "camera idle", "microphone in use", "microphone idle"
    //   "timed WORDS for N s"   a timed state from another program
    //   "signal NAME"           a signal named so, red on at priority 10
    //   "end NAME"              another program ends that signal
    //   "after N s"             the clock moves on N seconds, and the shell ticks
    // Returns how the session took it ("ran", "queued", "refused", "busy").
    std::string happen(std::string_view event) {
        if (event.starts_with("timed ")) {
            const auto forAt = event.find(" for ");
            const auto seconds = std::chrono::seconds(std::stoi(std::string(event.substr(forAt + 5))));
            return name(
                session.setSignal(timedSignal(words(event.substr(6, forAt - 6)), now + seconds), answer()));
        }
        if (event.starts_with("signal ")) {
            Signal signal;
            signal.name = std::string(event.substr(7));
            signal.command = words("red on");
            signal.priority = 10;
            return name(session.setSignal(std::move(signal), answer()));
        }
        if (event.starts_with("end ")) return name(session.endSignal(std::string(event.substr(4)), answer()));
        if (event.starts_with("after ")) {
            now += std::chrono::seconds(std::stoi(std::string(event.substr(6))));
            return name(session.tick());
        }
        if (event.starts_with("menu ")) return name(session.menu(menuItem(event.substr(5))));
        if (event.starts_with("hand over now ")) {
            const auto result = session.handOverNow(words(event.substr(14)));
            return result ? "ran" : "busy";
        }
        if (event.starts_with("hand over ")) return name(session.handOver(words(event.substr(10)), answer()));
        for (const auto& [kind, device] : {std::pair{WatchedDevice::Camera, "camera"},
                                           std::pair{WatchedDevice::Microphone, "microphone"}}) {
            for (const bool inUse : {true, false}) {
                if (event == std::string(device) + (inUse ? " in use" : " idle")) {
                    use.set(kind, inUse);
                    return name(session.lookAgain());
                }
            }
        }
        ADD_FAILURE() << "no such event '" << event << "'";
        return "";
    }

    SimulatedBus bus;
    SimDevice& lamp = bus.addLamp("/dev/hidraw0");
    QuietShell shell;
    FakeDeviceUse use;
    SessionClock::time_point now{std::chrono::hours(1)};  // the session's clock, moved by the test
    Session session{bus, shell, EndPolicy::LeaveLit, [this] { return now; }};
    std::vector<std::string> answers;  // of the hand-overs and signals, in the order given

private:
    Session::Done answer() {
        return [this](const Session::Outcome& outcome) {
            answers.push_back(outcome.result ? std::string(resultName(*outcome.result)) : outcome.refusal);
        };
    }
    static LampCommand words(std::string_view text) {
        const ParsedCommand parsed = parseCommandText(text);
        EXPECT_TRUE(parsed.command) << parsed.error;
        return parsed.command.value_or(LampCommand{});
    }
    static std::string name(Session::Admission admission) {
        switch (admission) {
            case Session::Admission::Ran: return "ran";
            case Session::Admission::Queued: return "queued";
            case Session::Admission::Refused: return "refused";
        }
        return "";
    }
};

// One piece of work, and another that arrives during its first report.
struct Nesting {
    std::string_view name;
    std::string_view outer;
    std::string_view inner;
    std::string_view innerTaken;  // how the session took the inner one
    std::string_view lamp;        // what the lamp shows once both are done
    std::size_t reports;          // sent by both
    std::vector<std::string> answers;
    std::string_view tip = "Varnor Lamp Ctrl";
};

void PrintTo(const Nesting& nesting, std::ostream* out) {
    *out << nesting.name;
}

const Nesting kNestings[] = {
    {"MenuDuringAHandOver",
     "hand over green on",
     "menu Red On",
     "queued",
     "green off, red on, yellow off",
     8,
     {"done"}},
    {"HandOverDuringAMenuCommand",
     "menu Green On",
     "hand over red on",
     "queued",
     "green off, red on, yellow off",
     8,
     {"done"}},
    {"NestedMenuCommand",
     "menu Green On",
     "menu Yellow Blink",
     "queued",
     "green off, red off, yellow blink",
     8,
     {}},
    {"OnAirUseDuringACommand",
     "menu Green On",
     "camera in use",
     "queued",
     "green off, red on, yellow off",
     8,
     {},
     "Varnor Lamp Ctrl \u2014 on air"},
    // Red off alone: what waited is refused, and nothing runs after.
    {"TerminateWithWorkQueued",
     "menu Terminate",
     "hand over green on",
     "queued",
     "green off, red off, yellow off",
     2,
     {"the tray program is ending"}},
    // A window message that must be answered at once: busy, sent again later.
    {"CallerThatCannotWaitIsBusy",
     "menu Green On",
     "hand over now red on",
     "busy",
     "green on, red off, yellow off",
     4,
     {}},
};

class SessionNesting : public ::testing::TestWithParam<Nesting> {};

TEST_P(SessionNesting, InnerWorkWaitsItsTurn) {
    const Nesting& c = GetParam();
    SessionFixture f;
    f.session.start();
    std::string taken;
    std::size_t reportsBeforeInner = 0;
    bool nested = false;
    f.bus.onReport = [&](const SimDevice&, const ReceivedReport&) {
        if (nested) return;
        nested = true;
        taken = f.happen(c.inner);
        reportsBeforeInner = f.lamp.reports.size();
    };
    EXPECT_EQ(f.happen(c.outer), "ran");
    ASSERT_TRUE(nested);
    EXPECT_EQ(taken, c.innerTaken);
    // Nothing of the inner work ran inside the outer command: the outer's
    // first report is the only one that came before it was taken.
    EXPECT_EQ(reportsBeforeInner, 1u);
    EXPECT_EQ(shows(f.lamp), c.lamp);
    EXPECT_EQ(f.lamp.reports.size(), c.reports);
    EXPECT_EQ(f.answers, c.answers);
    EXPECT_EQ(f.session.view().tip, c.tip);
    EXPECT_EQ(f.session.waiting(), 0u);
    EXPECT_EQ(f.bus.openHandles(), 0);
}

INSTANTIATE_TEST_SUITE_P(Stories, SessionNesting, ::testing::ValuesIn(kNestings),
                         [](const auto& nesting) { return std::string(nesting.param.name); });

// Timed states and signals from other programs, told as what the user does.
struct Timed {
    std::string_view name;
    std::vector<std::string_view> events;
    std::string_view lamp;  // after the last event
    std::vector<std::string> answers;
    std::string_view tip = "Varnor Lamp Ctrl";
};

void PrintTo(const Timed& timed, std::ostream* out) {
    *out << timed.name;
}

const Timed kTimed[] = {
    {"PutsBackWhatWasLitBefore",
     {"menu Green On", "timed red on for 2", "after 2"},
     "green on, red off, yellow off",
     {"done"}},
    {"ShowsUntilItsTime",
     {"menu Green On", "timed red on for 2", "after 1"},
     "green off, red on, yellow off",
     {"done"},
     "Varnor Lamp Ctrl — timed"},
    {"ASecondReplacesTheFirst",
     {"menu Green On", "timed red on for 2", "timed yellow blink for 5", "after 2"},
     "green off, red off, yellow blink",
     {"done", "done"},
     "Varnor Lamp Ctrl — timed"},
    {"TheSecondsEndPutsBackWhatWasBeforeTheFirst",
     {"menu Green On", "timed red on for 2", "timed yellow blink for 5", "after 5"},
     "green on, red off, yellow off",
     {"done", "done"}},
    {"EndedEarlyPutsBack",
     {"menu Yellow Blink", "timed red on for 60", "end timed"},
     "green off, red off, yellow blink",
     {"done", "done"}},
    {"OnAirCoversItAndItShowsAgain",
     {"menu Green On", "timed red on for 60", "menu Red Off", "camera in use", "timed yellow on for 60",
      "camera idle"},
     "green off, red off, yellow on",
     {"done", "done"},
     "Varnor Lamp Ctrl — timed"},
    {"EndingAnUnknownNameIsRefused",
     {"menu Green On", "end timed"},
     "green on, red off, yellow off",
     {"no signal named \"timed\" is active"}},
    {"EndingAfterItsTimeIsRefused",
     {"timed red on for 2", "after 3", "end timed"},
     "green off, red off, yellow off",
     {"done", "no signal named \"timed\" is active"}},
    {"ASourcesOwnSignalIsRefused",
     {"camera in use", "end on-air", "signal on-air:x"},
     "green off, red on, yellow off",
     {"the signal \"on-air\" belongs to the program's own on-air source",
      "the signal \"on-air:x\" belongs to the program's own on-air source"},
     "Varnor Lamp Ctrl — on air"},
    {"ANameOutsideTheLettersIsRefused",
     {"signal build/api", "signal deploy ci"},
     "green off, red off, yellow off",
     {"a signal's name is 1 to 64 of A-Z, a-z, 0-9 and :._- (not \"build/api\")",
      "a signal's name is 1 to 64 of A-Z, a-z, 0-9 and :._- (not \"deploy ci\")"}},
    {"TerminateRefusesWhatComesAfter",
     {"menu Green On", "menu Terminate", "timed red on for 2", "end timed"},
     "green on, red off, yellow off",  // Terminate sends red off alone
     {"the tray program is ending", "the tray program is ending"}},
};

class SessionTimed : public ::testing::TestWithParam<Timed> {};

TEST_P(SessionTimed, Stories) {
    const Timed& c = GetParam();
    SessionFixture f;
    f.session.start();
    for (const std::string_view event : c.events) f.happen(event);
    EXPECT_EQ(shows(f.lamp), c.lamp);
    EXPECT_EQ(f.answers, c.answers);
    EXPECT_EQ(f.session.view().tip, c.tip);
    EXPECT_EQ(f.bus.openHandles(), 0);
}

INSTANTIATE_TEST_SUITE_P(Signals, SessionTimed, ::testing::ValuesIn(kTimed),
                         [](const auto& timed) { return std::string(timed.param.name); });

// One rule for every caller that sets a signal from outside (D-Bus, lampctl,
// MQTT, the webhook's host): a name under a source's prefix is refused
// whether or not that source runs here (this session has on air only), and
// so is a priority outside 0..1000, the limit and one past.
struct Rule {
    std::string_view name;
    int priority;
    std::string_view answer;
};

constexpr Rule kRules[] = {
    {"busy", 0, "done"},
    {"busy", 1000, "done"},
    {"busy", -1, "a signal's priority is a whole number from 0 to 1000 (not -1)"},
    {"busy", 1001, "a signal's priority is a whole number from 0 to 1000 (not 1001)"},
    {"busy", -2147483647 - 1, "a signal's priority is a whole number from 0 to 1000 (not -2147483648)"},
    {"feed:ci", 30, "the signal \"feed:ci\" belongs to the program's own feed source"},
    {"feed", 30, "the signal \"feed\" belongs to the program's own feed source"},
    {"webhook:deploy", 50, "the signal \"webhook:deploy\" belongs to the program's own webhook source"},
    {"on-air", 100, "the signal \"on-air\" belongs to the program's own on-air source"},
    {"feeds:ci", 30, "done"},  // not the feeds' prefix: a caller's own name
    {"timed", 80, "done"},
    {"abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefghijkl", 10, "done"},
    {"abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefghijklm", 10,
     "a signal's name is 1 to 64 of A-Z, a-z, 0-9 and :._- (not "
     "\"abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefghijklm\")"},
};

TEST(SessionSignalRule, OneRuleForEveryCaller) {
    for (const Rule& rule : kRules) {
        SessionFixture f;
        f.session.start();
        Signal signal;
        signal.name = std::string(rule.name);
        signal.command = LampCommand{Operation::RedOn, true};
        signal.priority = rule.priority;
        std::string answer;
        (void)f.session.setSignal(std::move(signal), [&](const Session::Outcome& outcome) {
            answer = outcome.result ? std::string(resultName(*outcome.result)) : outcome.refusal;
        });
        EXPECT_EQ(answer, rule.answer) << rule.name << " " << rule.priority;
        EXPECT_EQ(shows(f.lamp),
                  rule.answer == "done" ? "green off, red on, yellow off" : "green off, red off, yellow off")
            << rule.name;
        // Ending one is held to the same rule for names.
        if (rule.name.find(':') != std::string_view::npos && rule.answer != "done") {
            std::string ended;
            (void)f.session.endSignal(std::string(rule.name),
                                      [&](const Session::Outcome& outcome) { ended = outcome.refusal; });
            EXPECT_EQ(ended, rule.answer);
        }
    }
}

// The configuration's priorities reach every kind: a timed state gets the one
// for timed whatever its caller asked, on air the one for on air.
TEST(SessionSignalRule, PrioritiesByKindAreTheProgramsOwn) {
    SessionFixture f;
    f.session.setPriorities(SignalPriorities(std::array{300, 200, 50, 30}));
    f.session.start();
    f.happen("timed red on for 60");
    f.happen("camera in use");
    ASSERT_EQ(f.session.view().active.size(), 2u);
    EXPECT_EQ(f.session.view().active[0].name, "on-air");
    EXPECT_EQ(f.session.view().active[0].priority, 300);
    EXPECT_EQ(f.session.view().active[1].name, "timed");
    EXPECT_EQ(f.session.view().active[1].priority, 200);
}

// How a program's session ends is its end policy, and nothing else: put back
// ends every signal and shows what was lit before the first; leave lit
// sends nothing. Either way nothing is taken after it.
TEST(SessionEnd, ThePolicyActsOnceAndThenEverythingIsRefused) {
    for (const EndPolicy policy : {EndPolicy::PutBack, EndPolicy::LeaveLit}) {
        SimulatedBus bus;
        SimDevice& lamp = bus.addLamp("/dev/hidraw0");
        QuietShell shell;
        FakeDeviceUse use;
        Session session{bus, shell, policy};
        session.addSource(std::make_unique<OnAirSource>(OnAirSettings{}, use));
        session.start();
        (void)session.menu(menuItem("Yellow Blink"));
        use.set(WatchedDevice::Camera, true);
        (void)session.lookAgain();
        (void)session.setSignal(
            timedSignal(LampCommand{Operation::GreenOn, true}, session.now() + std::chrono::hours(1)), {});
        ASSERT_EQ(shows(lamp), "green off, red on, yellow off");
        std::optional<Session::Outcome> stopped;
        EXPECT_EQ(session.stop([&](const Session::Outcome& outcome) { stopped = outcome; }),
                  Session::Admission::Ran);
        ASSERT_TRUE(stopped && stopped->result);
        EXPECT_EQ(*stopped->result, CommandResult::Done);
        EXPECT_EQ(shows(lamp), policy == EndPolicy::PutBack ? "green off, red off, yellow blink"
                                                            : "green off, red on, yellow off");
        EXPECT_EQ(session.view().active.empty(), policy == EndPolicy::PutBack);
        EXPECT_EQ(session.menu(menuItem("Green On")), Session::Admission::Refused);
        EXPECT_EQ(shell.ended, 0) << "a stop is the program's; it does not ask to end it again";
    }
}

// A lamp pulled out and plugged back in — as the next hidraw node, dark, as a
// real lamp comes back — is shown again what the session shows once the
// program's watch says lamps changed: the signal that holds it, also one set
// or changed while it was out, or the user's own lights. A lamp that stayed,
// or a session that shows nothing, gets nothing.
struct Return {
    std::string_view name;
    std::vector<std::string_view> events;  // "menu TEXT", "signal WORDS", "pull", "plug", "look"
    std::string_view lamp;                 // what the lamp plugged in last shows at the end
    std::size_t sentByLastLook;            // reports that lamp got from the last "look"
};

const Return kReturns[] = {
    {"TheSignalShowsAgain",
     {"signal red on", "pull", "look", "plug", "look"},
     "green off, red on, yellow off",
     4},
    {"ASignalChangedWhileOutShowsOnReturn",
     {"signal red on", "pull", "look", "signal yellow blink", "plug", "look"},
     "green off, red off, yellow blink",
     4},
    {"ASignalSetWhileOutShowsOnReturn",
     {"menu Green On", "pull", "look", "signal red on", "plug", "look"},
     "green off, red on, yellow off",
     4},
    {"TheUsersOwnLightsShowAgain",
     {"menu Green On", "menu Auto Off", "menu Yellow Blink", "pull", "look", "plug", "look"},
     "green on, red off, yellow blink",
     6},
    {"PulledAndPluggedBetweenTwoLooks",
     {"signal red on", "pull", "plug", "look"},
     "green off, red on, yellow off",
     4},
    {"ALampThatStayedGetsNothing", {"signal red on", "look"}, "green off, red on, yellow off", 0},
    {"NothingShownNothingSent", {"pull", "look", "plug", "look"}, "green off, red off, yellow off", 0},
};

class SessionReturn : public ::testing::TestWithParam<Return> {};

TEST_P(SessionReturn, Stories) {
    const Return& c = GetParam();
    SimulatedBus bus;
    std::vector<SimDevice*> lamps{&bus.addLamp("/dev/hidraw0")};
    QuietShell shell;
    Session session{bus, shell, EndPolicy::LeaveLit};
    session.start();
    std::size_t before = 0;
    for (const std::string_view event : c.events) {
        if (event == "pull") {
            bus.unplug(lamps.back()->path);
        } else if (event == "plug") {
            lamps.push_back(&bus.addLamp("/dev/hidraw" + std::to_string(lamps.size())));
        } else if (event == "look") {
            before = lamps.back()->reports.size();
            EXPECT_EQ(session.lampsChanged(), Session::Admission::Ran);
        } else if (event.starts_with("menu ")) {
            (void)session.menu(menuItem(event.substr(5)));
        } else if (event.starts_with("signal ")) {
            Signal signal;
            signal.name = "busy";
            signal.command = parseCommandText(event.substr(7)).command.value();
            signal.priority = 10;
            (void)session.setSignal(std::move(signal), {});
        }
    }
    EXPECT_EQ(shows(*lamps.back()), c.lamp);
    EXPECT_EQ(lamps.back()->reports.size() - before, c.sentByLastLook);
    EXPECT_EQ(bus.openHandles(), 0);
}

INSTANTIATE_TEST_SUITE_P(PluggedBack, SessionReturn, ::testing::ValuesIn(kReturns),
                         [](const auto& story) { return std::string(story.param.name); });

// The shell is asked to wake the session when the timed state ends, and no
// more once it has ended.
TEST(SessionTimedWake, AsksForATickAtTheEnd) {
    SessionFixture f;
    f.session.start();
    f.happen("timed red on for 2");
    ASSERT_TRUE(f.shell.wake.has_value());
    EXPECT_EQ(*f.shell.wake, SessionClock::time_point(std::chrono::hours(1) + std::chrono::seconds(2)));
    ASSERT_EQ(f.session.view().active.size(), 1u);
    EXPECT_EQ(f.session.view().active[0].name, "timed");
    EXPECT_EQ(f.session.view().active[0].priority, 80);
    f.happen("after 2");
    EXPECT_FALSE(f.shell.wake.has_value());
    EXPECT_TRUE(f.session.view().active.empty());
}

TEST(SessionQueue, RefusesWithAReasonOnceFull) {
    SessionFixture f;
    f.session.start();
    bool nested = false;
    std::vector<std::string> taken;
    f.bus.onReport = [&](const SimDevice&, const ReceivedReport&) {
        if (nested) return;
        nested = true;
        for (std::size_t i = 0; i <= Session::kQueueBound; ++i) taken.push_back(f.happen("hand over red on"));
    };
    f.happen("menu Green On");
    ASSERT_EQ(taken.size(), 65u);
    EXPECT_EQ(taken[63], "queued");
    EXPECT_EQ(taken[64], "refused");
    ASSERT_EQ(f.answers.size(), 65u);
    // The refusal is answered at once, before the 64 that waited ran.
    EXPECT_EQ(f.answers.front(), "the tray program has 64 commands waiting");
    EXPECT_EQ(f.answers.back(), "done");
}

TEST(SessionView, TellsTheShellWhatChangedOnce) {
    SessionFixture f;
    f.session.start();
    f.shell.changes.clear();
    f.happen("menu Green On");
    ASSERT_EQ(f.shell.changes.size(), 1u);
    EXPECT_EQ(f.shell.changes[0], kPictureChanged | kLightsChanged);
    f.happen("menu Green On");  // the same again: nothing new to show
    EXPECT_EQ(f.shell.changes.size(), 1u);
    f.happen("menu Auto Off");
    ASSERT_EQ(f.shell.changes.size(), 2u);
    EXPECT_EQ(f.shell.changes[1], unsigned{kAutoOffChanged});
    f.happen("camera in use");
    ASSERT_EQ(f.shell.changes.size(), 3u);
    EXPECT_EQ(f.shell.changes[2], kPictureChanged | kLightsChanged | kTipChanged | kSignalsChanged);
}

// A caller hears that its signal is set only after the shell saw the change:
// the shell writes what is kept across a restart there, so a reply cannot
// come before that and be lost with a crash right after it.
TEST(SessionView, TheCallerHearsTheOutcomeAfterTheShellSawTheChange) {
    SessionFixture f;
    f.session.start();
    f.shell.changes.clear();
    std::vector<std::size_t> seenWhenAnswered;
    const auto answered = [&](const Session::Outcome&) {
        seenWhenAnswered.push_back(f.shell.changes.size());
    };
    Signal busy;
    busy.name = "busy";
    busy.command = {Operation::RedOn, true};
    busy.priority = 50;
    (void)f.session.setSignal(busy, answered);
    (void)f.session.endSignal("busy", answered);
    (void)f.session.handOver({Operation::GreenOn, true}, answered);
    EXPECT_EQ(seenWhenAnswered, (std::vector<std::size_t>{1, 2, 3}));
}

// A lamp pulled out and plugged back in between two commands, under the same
// path: the trays' Lights and tavirel-mqtt's topics, all fed from the view,
// must not go on saying what it showed before.
TEST(SessionView, ALampPluggedBackInShowsItsLightsUnknown) {
    SessionFixture f;
    f.session.start();
    f.happen("menu Green On");
    ASSERT_EQ(describeLights(f.session.view().lights), "green on, red off, yellow off");
    f.bus.unplug(f.lamp.path);
    f.bus.replug(f.lamp.path);
    f.shell.changes.clear();
    EXPECT_EQ(f.happen("hand over --no-auto-off yellow blink"), "ran");
    EXPECT_EQ(describeLights(f.session.view().lights), "green unknown, red unknown, yellow blink");
    ASSERT_EQ(f.shell.changes.size(), 1u);
    EXPECT_NE(f.shell.changes[0] & kLightsChanged, 0u) << "the shell was not told";
}

// Green lit, then on air, then a restart in place: the new process takes up
// the session and, when the camera is idle again, puts green back.
// What a tray that went through these events carries over a restart, and
// what its lamp showed then.
struct Carried {
    std::string text;
    std::string lamp;
};
Carried carriedAfter(std::initializer_list<std::string_view> events) {
    SessionFixture before;
    before.session.start();
    for (const std::string_view event : events) before.happen(event);
    return {before.session.carry(), shows(before.lamp)};
}

// The new process, its lamp as the first left it (red), the camera still in use.
void takeUp(SessionFixture& after) {
    after.lamp.litBits = ledMasks(0).of(Colour::Red);
    after.use.set(WatchedDevice::Camera, true);
}

TEST(SessionRestart, CarriesEverythingAndPutsBackAfterwards) {
    const auto [carried, shown] = carriedAfter({"menu Green On", "camera in use"});
    ASSERT_EQ(shown, "green off, red on, yellow off");
    EXPECT_EQ(carried,
              "tavirel-session 2\nclock session\nsession %\n"
              "picture red\n"
              "auto-off 1\n"
              "lamp /dev/hidraw0\n"
              "lights green=off,red=on,yellow=off\n"
              "base green=on,red=off,yellow=off\n"
              "signal on-air 100 red-on:1 - - 1 on%20air\n"
              "source on-air camera=1,microphone=0\n");

    SessionFixture after;
    takeUp(after);
    ASSERT_TRUE(after.session.resume(carried));
    EXPECT_TRUE(after.lamp.reports.empty()) << "taking up the session sends nothing";
    EXPECT_EQ(after.session.view().picture, IndicatorState::Red);
    EXPECT_EQ(after.session.view().lights.of(Colour::Red), LightState::On);
    EXPECT_EQ(after.session.view().lights.of(Colour::Green), LightState::Off);
    EXPECT_EQ(after.session.view().tip, "Varnor Lamp Ctrl \u2014 on air");
    EXPECT_EQ(after.session.carry(), carried);

    after.happen("camera idle");
    EXPECT_EQ(shows(after.lamp), "green on, red off, yellow off");
    EXPECT_EQ(after.lamp.reports.size(), 4u);  // all off, then green on without auto-off
    EXPECT_EQ(after.session.view().picture, IndicatorState::Green);
    EXPECT_EQ(after.session.view().tip, "Varnor Lamp Ctrl");
}

// Restarted during a call with a timed state set, the timed one without
// auto-off: both signals are carried, field by field, and taken up whole; the
// timed state shows when the call ends and keeps its end; then what was lit
// before either comes back.
TEST(SessionRestart, CarriesOnAirAndATimedSignalWithoutAutoOff) {
    const auto [carried, shown] =
        carriedAfter({"menu Green On", "timed --no-auto-off yellow blink for 60", "camera in use"});
    ASSERT_EQ(shown, "green off, red on, yellow off");
    EXPECT_EQ(carried,
              "tavirel-session 2\nclock session\nsession %\n"
              "picture red\n"
              "auto-off 1\n"
              "lamp /dev/hidraw0\n"
              "lights green=off,red=on,yellow=off\n"
              "base green=on,red=off,yellow=off\n"
              "signal on-air 100 red-on:1 - - 2 on%20air\n"
              // Its end on the session's clock (the fixture's starts at 1 h), no auto-off.
              "signal timed 80 yellow-blink:0 3660000 - 1 %\n"
              "source on-air camera=1,microphone=0\n");

    SessionFixture after;
    takeUp(after);
    ASSERT_TRUE(after.session.resume(carried)) << "two signals, the holder first, are a carried board";
    EXPECT_EQ(after.session.carry(), carried);
    ASSERT_EQ(after.session.view().active.size(), 2u);
    EXPECT_EQ(after.session.view().active[0].name, "on-air");
    EXPECT_EQ(after.session.view().active[1].name, "timed");
    EXPECT_EQ(after.session.view().active[1].command, (LampCommand{Operation::YellowBlink, false}));
    ASSERT_TRUE(after.session.view().active[1].until);
    EXPECT_EQ(*after.session.view().active[1].until, after.now + std::chrono::seconds(60));

    after.happen("camera idle");
    EXPECT_EQ(after.session.view().tip, "Varnor Lamp Ctrl \u2014 timed");
    after.happen("after 59");
    EXPECT_EQ(after.session.view().active.size(), 1u) << "a second before its end, the timed state stays";
    after.happen("after 1");
    EXPECT_EQ(shows(after.lamp), "green on, red off, yellow off");
    EXPECT_TRUE(after.session.view().active.empty());
}

// The camera went idle while the program restarted: the put-back runs as the
// session is taken up.
TEST(SessionRestart, AChangeDuringTheRestartIsSeenAtOnce) {
    SessionFixture after;
    ASSERT_TRUE(
        after.session.resume("tavirel-session 2\nclock session\nsession %\npicture red\nauto-off 1\nlamp "
                             "/dev/hidraw0\nlights green=off,red=on,yellow=off\n"
                             "base green=blink,red=off,yellow=on\nsignal on-air 100 red-on:1 - - 2 on%20air\n"
                             "source on-air camera=1,microphone=0\n"));
    EXPECT_EQ(shows(after.lamp), "green blink, red off, yellow on");
}

// Any parent process may set the variable the text comes through.
TEST(SessionRestart, RefusesEveryOtherTextWhole) {
    const std::string good =
        "tavirel-session 2\nclock session\nsession %\npicture green\nauto-off 0\nlamp /dev/hidraw0\nlights "
        "green=on,red=off,yellow=off\n"
        "base -\nsource on-air camera=0,microphone=0\n";
    const std::string_view refused[] = {
        "",
        "picture=red auto-off=0",  // what an older program wrote
        "tavirel-session 3\npicture green\nauto-off 0\nlamp -\nlights green=on,red=off,yellow=off\nbase -\n"
        "source on-air camera=0,microphone=0\n",
        "tavirel-session 2\nclock session\nsession %\npicture green\nauto-off 0\nlamp /dev/hidraw0\nlights "
        "green=on,red=off,yellow=off\n"
        "base -\nsource on-air camera=0,microphone=0",  // the last line unended
        "tavirel-session 2\nclock session\nsession %\npicture blue\nauto-off 0\nlamp -\nlights "
        "green=on,red=off,yellow=off\nbase -\n"
        "source on-air camera=0,microphone=0\n",
        "tavirel-session 2\nclock session\nsession %\npicture green\nauto-off 2\nlamp -\nlights "
        "green=on,red=off,yellow=off\nbase -\n"
        "source on-air camera=0,microphone=0\n",
        "tavirel-session 2\nclock session\nsession %\npicture green\nauto-off 0\nlamp -\nlights "
        "red=on,green=off,yellow=off\nbase -\n"
        "source on-air camera=0,microphone=0\n",
        // a signal with nothing to put back, and something to put back without a signal
        "tavirel-session 2\nclock session\nsession %\npicture red\nauto-off 1\nlamp -\nlights "
        "green=off,red=on,yellow=off\nbase -\n"
        "signal on-air 100 red-on:1 - - 2 on%20air\nsource on-air camera=1,microphone=0\n",
        "tavirel-session 2\nclock session\nsession %\npicture red\nauto-off 1\nlamp -\nlights "
        "green=off,red=on,yellow=off\n"
        "base green=on,red=off,yellow=off\nsource on-air camera=1,microphone=0\n",
        // the source's own text, and a source this program does not have
        "tavirel-session 2\nclock session\nsession %\npicture green\nauto-off 0\nlamp -\nlights "
        "green=on,red=off,yellow=off\nbase -\n"
        "source on-air camera=2,microphone=0\n",
        "tavirel-session 2\nclock session\nsession %\npicture green\nauto-off 0\nlamp -\nlights "
        "green=on,red=off,yellow=off\nbase -\n"
        "source on-air camera=0,microphone=0\nsource feed x\n",
        // a path written in a way carry() never writes it
        "tavirel-session 2\nclock session\nsession %\npicture green\nauto-off 0\nlamp %2Fdev\nlights "
        "green=on,red=off,yellow=off\nbase "
        "-\n"
        "source on-air camera=0,microphone=0\n",
        // an end past the clock's range (nanoseconds in 64 bits), which would wrap
        "tavirel-session 2\nclock session\nsession %\npicture red\nauto-off 1\nlamp -\nlights "
        "green=off,red=on,yellow=off\n"
        "base green=on,red=off,yellow=off\nsignal timed 80 red-on:1 9223372036855 - 2 %\n"
        "source on-air camera=0,microphone=0\n",
        // priorities the session never takes, so carry() never writes
        "tavirel-session 2\nclock session\nsession %\npicture red\nauto-off 1\nlamp -\nlights "
        "green=off,red=on,yellow=off\n"
        "base green=on,red=off,yellow=off\nsignal busy -5 red-on:1 - - 2 %\n"
        "source on-air camera=0,microphone=0\n",
        "tavirel-session 2\nclock session\nsession %\npicture red\nauto-off 1\nlamp -\nlights "
        "green=off,red=on,yellow=off\n"
        "base green=on,red=off,yellow=off\nsignal busy 1001 red-on:1 - - 2 %\n"
        "source on-air camera=0,microphone=0\n",
        "tavirel-session 2\nclock session\nsession %\npicture red\nauto-off 1\nlamp -\nlights "
        "green=off,red=on,yellow=off\n"
        "base green=on,red=off,yellow=off\nsignal busy -2147483648 red-on:1 - - 2 %\n"
        "source on-air camera=0,microphone=0\n",
        // a line left out (the base), and numbers written in a way carry() never writes them
        "tavirel-session 2\nclock session\nsession %\npicture green\nauto-off 0\nlamp -\nlights "
        "green=on,red=off,yellow=off\n"
        "source on-air camera=0,microphone=0\n",
        "tavirel-session 2\nclock session\nsession %\npicture red\nauto-off 1\nlamp -\nlights "
        "green=off,red=on,yellow=off\n"
        "base green=on,red=off,yellow=off\nsignal on-air +100 red-on:1 - - 2 on%20air\n"
        "source on-air camera=1,microphone=0\n",
        "tavirel-session 2\nclock session\nsession %\npicture red\nauto-off 1\nlamp -\nlights "
        "green=off,red=on,yellow=off\n"
        "base green=on,red=off,yellow=off\nsignal on-air 0100 red-on:1 - - 2 on%20air\n"
        "source on-air camera=1,microphone=0\n",
        "tavirel-session 2\nclock session\nsession %\npicture red\nauto-off 1\nlamp -\nlights "
        "green=off,red=on,yellow=off\n"
        "base green=on,red=off,yellow=off\nsignal on-air x red-on:1 - - 2 on%20air\n"
        "source on-air camera=1,microphone=0\n",
        // no lamp spelt as an empty path instead of "-"
        "tavirel-session 2\nclock session\nsession %\npicture green\nauto-off 0\nlamp %\nlights "
        "green=on,red=off,yellow=off\nbase -\n"
        "source on-air camera=0,microphone=0\n",
    };
    for (const std::string_view text : refused) {
        SessionFixture f;
        const std::string fresh = f.session.carry();
        EXPECT_FALSE(f.session.resume(text)) << text;
        EXPECT_EQ(f.session.carry(), fresh) << "half taken: " << text;
        EXPECT_TRUE(f.lamp.reports.empty());
    }
    SessionFixture f;
    EXPECT_TRUE(f.session.resume(good));
    EXPECT_EQ(f.session.view().picture, IndicatorState::Green);
    EXPECT_FALSE(f.session.view().autoOff);
}

}  // namespace
}  // namespace tavirel
