// tavirel-mqtt's LampRunner on the simulated bus: where each command goes (the
// running tray, or this program's own session), what the lamp topic says of
// the lamp (a lamp this user may not open is not present), and the timed
// state this program keeps itself. The tray is one that answers as each case
// says, behind the hand-over's client interface.
#include "mqtt/lamp_runner.h"

#include "handover/tray_client.h"
#include "hid/sim/simulated_bus.h"
#include "lamp/lamp_record.h"
#include "lamp/operations.h"
#include "tests/core/quiet_shell.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavirel::mqtt {
namespace {

using namespace std::chrono_literals;
using sim::SimulatedBus;
using testing::shows;

constexpr const char* kPath = "/dev/hidraw0";

// A tray program that runs or not and answers as told; every call it takes,
// in words.
class FakeTray final : public handover::TrayClient {
public:
    bool runs = false;
    // Its answer; nullopt: it took the call and gave no usable answer.
    std::optional<CommandResult> answer = CommandResult::Done;
    handover::TrayStatus shown;
    mutable std::vector<std::string> calls;

    std::optional<handover::TrayAnswer> command(Operation operation, bool autoOff) const override {
        return took(std::string(describe(operation).token) + (autoOff ? "" : " without auto off"));
    }
    std::optional<handover::TrayAnswer> setSignal(const std::string& name, const std::string& words,
                                                  int priority, const std::string& duration) const override {
        return took("signal " + name + ": " + words + ", " + std::to_string(priority) + ", " + duration);
    }
    std::optional<handover::TrayAnswer> endSignal(const std::string& name) const override {
        return took("end " + name);
    }
    std::optional<handover::TrayStatus> status() const override {
        if (!runs) return std::nullopt;
        return shown;
    }

private:
    std::optional<handover::TrayAnswer> took(std::string call) const {
        if (!runs) return std::nullopt;
        calls.push_back(std::move(call));
        if (!answer) return handover::TrayAnswer{std::nullopt, "it hung"};
        return handover::TrayAnswer{answer, ""};
    }
};

// A runner over one simulated lamp, its clock moved by the test.
struct Bench {
    explicit Bench(bool pinned = false, bool withLamp = true) {
        if (withLamp) {
            lamp = &bus.addLamp(kPath);
            lamp->serial = "TB1";
        }
        std::optional<LampRecord> chosen;
        if (pinned) chosen = lampRecords(bus).at(0);
        runner.emplace(bus, std::move(chosen), tray, [this] { return now; });
    }
    SimulatedBus bus;
    sim::SimDevice* lamp = nullptr;
    FakeTray tray;
    SessionClock::time_point now{};
    std::optional<LampRunner> runner;
};

TEST(LampRunner, EachCommandGoesToTheTrayOrThisProgramsOwnSession) {
    const struct {
        const char* story;
        bool trayRuns;
        std::optional<CommandResult> trayAnswer;
        bool pinned;  // --device
        bool trayTakesIt;
        CommandResult result;
        std::optional<LampPresence> presence;  // nullopt: unknown, the last word stays
        bool trayProblem;
    } cases[] = {
        {"no tray runs: this program drives the lamp", false, CommandResult::Done, false, false,
         CommandResult::Done, LampPresence::Present, false},
        {"a tray runs: it takes the command", true, CommandResult::Done, false, true, CommandResult::Done,
         LampPresence::Present, false},
        {"--device: never the tray, which drives the first lamp it finds", true, CommandResult::Done, true,
         false, CommandResult::Done, LampPresence::Present, false},
        {"the tray took it and gave no answer: not run again here", true, std::nullopt, false, true,
         CommandResult::WriteFailed, std::nullopt, true},
        {"the tray may not open its lamp", true, CommandResult::NoAccess, false, true,
         CommandResult::NoAccess, LampPresence::NoAccess, false},
        {"the tray finds no lamp", true, CommandResult::NoLamp, false, true, CommandResult::NoLamp,
         LampPresence::Absent, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.story);
        Bench bench(c.pinned);
        bench.tray.runs = c.trayRuns;
        bench.tray.answer = c.trayAnswer;
        const RunOutcome outcome = bench.runner->run(Operation::RedOn, true);
        EXPECT_EQ(bench.tray.calls,
                  c.trayTakesIt ? std::vector<std::string>{"red-on"} : std::vector<std::string>{});
        EXPECT_EQ(bench.lamp->reports.empty(), c.trayTakesIt) << "the lamp is written only when kept here";
        EXPECT_EQ(outcome.result, c.result);
        EXPECT_EQ(outcome.lampPresent, c.presence);
        EXPECT_EQ(outcome.trayProblem.has_value(), c.trayProblem);
        EXPECT_EQ(bench.runner->followsTray(), !c.pinned);
    }
}

// The lamp topic has two words: a lamp that is there but that this program's
// user may not open cannot be driven, and reads absent (the log says why).
TEST(LampRunner, OnlyALampThatCanBeDrivenIsPresent) {
    EXPECT_EQ(presenceWord(LampPresence::Present), "present");
    EXPECT_EQ(presenceWord(LampPresence::Absent), "absent");
    EXPECT_EQ(presenceWord(LampPresence::NoAccess), "absent");

    const struct {
        const char* story;
        bool withLamp;
        bool denied;
        bool writesFail;
        LampPresence probed;
        CommandResult result;
        LampPresence afterCommand;
    } cases[] = {
        {"a lamp", true, false, false, LampPresence::Present, CommandResult::Done, LampPresence::Present},
        {"no lamp", false, false, false, LampPresence::Absent, CommandResult::NoLamp, LampPresence::Absent},
        {"a lamp this user may not open", true, true, false, LampPresence::NoAccess, CommandResult::NoAccess,
         LampPresence::NoAccess},
        // Written to part-way: as a pull-out, until seen again.
        {"a lamp whose writes fail", true, false, true, LampPresence::Present, CommandResult::WriteFailed,
         LampPresence::Absent},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.story);
        Bench bench(false, c.withLamp);
        if (bench.lamp) {
            bench.lamp->accessDenied = c.denied;
            bench.lamp->writesFail = c.writesFail;
        }
        EXPECT_EQ(bench.runner->lampPresent(), c.probed);
        if (bench.lamp) {
            EXPECT_TRUE(bench.lamp->reports.empty()) << "looking sends nothing";
        }
        EXPECT_EQ(bench.runner->deniedLamp(), c.denied ? kPath : "");
        const RunOutcome outcome = bench.runner->run(Operation::GreenOn, true);
        EXPECT_EQ(outcome.result, c.result);
        EXPECT_EQ(outcome.lampPresent, c.afterCommand);
    }
}

// Kept here, the timed state ends by the session's tick at the time it asked
// for, and what was lit before comes back; its signal says the whole seconds
// left, rounded up.
TEST(LampRunner, ItsOwnTimedStateEndsAtItsTimeAndPutsBack) {
    Bench bench;
    ASSERT_EQ(bench.runner->run(Operation::GreenOn, true).result, CommandResult::Done);
    const RunOutcome timed = bench.runner->runTimed({Operation::RedBlink, true}, 25s);
    EXPECT_EQ(timed.result, CommandResult::Done);
    EXPECT_EQ(shows(*bench.lamp), "green off, red blink, yellow off");
    EXPECT_EQ(bench.runner->wakeAt(), bench.now + 25s);

    bench.now += 24500ms;
    EXPECT_FALSE(bench.runner->tick()) << "not yet";
    const auto signals = bench.runner->shownSignals().active;
    ASSERT_EQ(signals.size(), 1u);
    EXPECT_EQ(signals[0].name, "timed");
    EXPECT_EQ(signals[0].command, "red blink");
    EXPECT_EQ(signals[0].secondsLeft, 1);

    bench.now += 500ms;
    const auto ended = bench.runner->tick();
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->result, CommandResult::Done);
    EXPECT_EQ(shows(*bench.lamp), "green on, red off, yellow off");
    EXPECT_FALSE(bench.runner->wakeAt());
    EXPECT_TRUE(bench.runner->shownSignals().active.empty());

    const std::size_t sent = bench.lamp->reports.size();
    EXPECT_TRUE(bench.runner->endTimed().refusal) << "none is active";
    EXPECT_EQ(bench.lamp->reports.size(), sent);
}

// A lamp pulled out and plugged back in at the next node, dark, with its
// serial, told of by the program's watch: absent while it is out; back, it
// shows what the session shows, also a timed state set while it was out; a
// chosen lamp (--lamp, --all) is found again by its id, the first lamp
// wherever it is.
TEST(LampRunner, ALampThatComesBackShowsAgainWhatItsSessionShows) {
    for (const bool chosen : {false, true}) {
        SCOPED_TRACE(chosen ? "a chosen lamp" : "the first lamp");
        Bench bench(chosen);
        ASSERT_EQ(bench.runner->run(Operation::GreenOn, true).result, CommandResult::Done);
        bench.bus.unplug(kPath);
        EXPECT_EQ(bench.runner->lampsChanged(), LampPresence::Absent);
        const RunOutcome timed = bench.runner->runTimed({Operation::RedBlink, true}, 1min);
        EXPECT_EQ(timed.result, CommandResult::NoLamp);
        EXPECT_EQ(bench.runner->lampsChanged(), LampPresence::Absent) << "still out";

        sim::SimDevice& back = bench.bus.addLamp("/dev/hidraw1");
        back.serial = "TB1";
        EXPECT_EQ(bench.runner->lampsChanged(), LampPresence::Present);
        EXPECT_EQ(shows(back), "green off, red blink, yellow off");
        EXPECT_EQ(bench.runner->lights().of(Colour::Red), LightState::Blink);
        const std::size_t sent = back.reports.size();
        EXPECT_EQ(bench.runner->lampsChanged(), LampPresence::Present);
        EXPECT_EQ(back.reports.size(), sent) << "a lamp that stayed gets nothing";
        // Its timed state ends there, and what was lit before comes back.
        bench.now += 1min;
        ASSERT_TRUE(bench.runner->tick());
        EXPECT_EQ(shows(back), "green on, red off, yellow off");
        EXPECT_EQ(bench.bus.openHandles(), 0);
    }
}

// With --all another lamp at the path a chosen one left is not that lamp.
TEST(LampRunner, AChosenLampIsNotAnotherOnePluggedInWhereItWas) {
    Bench bench(true);
    ASSERT_EQ(bench.runner->run(Operation::GreenOn, true).result, CommandResult::Done);
    bench.bus.unplug(kPath);
    EXPECT_EQ(bench.runner->lampsChanged(), LampPresence::Absent);
    // Another lamp there: the same place on the bus, another serial.
    bench.lamp->serial = "TB2";
    bench.lamp->reports.clear();
    bench.bus.replug(kPath);
    EXPECT_EQ(bench.runner->lampsChanged(), LampPresence::Absent);
    EXPECT_TRUE(bench.lamp->reports.empty());
}

// This program stops during its own timed state: nobody would put back what
// was lit before, so it does.
TEST(LampRunner, StoppingDuringItsTimedStatePutsBack) {
    Bench bench;
    EXPECT_FALSE(bench.runner->stop()) << "nothing to end";
    ASSERT_EQ(bench.runner->run(Operation::YellowOn, true).result, CommandResult::Done);
    (void)bench.runner->runTimed({Operation::RedOn, true}, 10min);
    const auto stopped = bench.runner->stop();
    ASSERT_TRUE(stopped);
    EXPECT_EQ(shows(*bench.lamp), "green off, red off, yellow on");
}

// With a tray, the tray keeps the time; the lights and signals published are
// the tray's; what this program knew of the lamp before the tray drove it is
// forgotten, so it is not shown again once the tray has gone.
TEST(LampRunner, WithATrayTheTimeTheLightsAndTheSignalsAreTheTrays) {
    Bench bench;
    ASSERT_EQ(bench.runner->run(Operation::GreenOn, true).result, CommandResult::Done);
    EXPECT_EQ(bench.runner->lights().of(Colour::Green), LightState::On);

    bench.tray.runs = true;
    bench.tray.shown.lights = Lights{};
    bench.tray.shown.lights->set(Colour::Red, LightState::Blink);
    bench.tray.shown.active = std::vector<handover::TraySignal>{{"timed", "red blink", 80, 1500, {}}};
    const RunOutcome timed = bench.runner->runTimed({Operation::RedBlink, true}, 25min);
    EXPECT_EQ(bench.tray.calls, (std::vector<std::string>{"signal timed: red blink, 80, 25m"}));
    EXPECT_FALSE(bench.runner->wakeAt()) << "the tray keeps the time";
    EXPECT_EQ(timed.lights, bench.tray.shown.lights);
    EXPECT_EQ(bench.runner->lights(), *bench.tray.shown.lights);
    bench.tray.shown.notes = {"feed 'ci' unreachable since 2027-01-04 20:31:05: HTTP 500"};
    const auto shown = bench.runner->shownSignals();
    ASSERT_EQ(shown.active.size(), 1u);
    EXPECT_EQ(shown.active[0].secondsLeft, 1500);
    EXPECT_EQ(shown.notes, bench.tray.shown.notes) << "the tray's notes, as its tip says them";

    (void)bench.runner->endTimed();
    EXPECT_EQ(bench.tray.calls.back(), "end timed");
    bench.tray.answer = std::nullopt;
    const RunOutcome refused = bench.runner->endTimed();
    ASSERT_TRUE(refused.refusal);
    EXPECT_NE(refused.refusal->find("the tray program did not end it"), std::string::npos);

    bench.tray.runs = false;
    EXPECT_EQ(bench.runner->lights().of(Colour::Green), LightState::Unknown)
        << "the tray drove the lamp since: green on is no longer known";
}

// A tray that holds lamps by id (tavirel --lamp), each an object of its own:
// a call to a lamp it does not hold is answered as by no tray.
class HoldingTray final : public handover::TrayClient {
public:
    std::vector<std::string> holds;
    mutable std::vector<std::string> calls;  // "LAMP: CALL", "root: CALL"

    std::optional<handover::TrayAnswer> command(Operation operation, bool) const override {
        return took("root", describe(operation).token);
    }
    std::optional<handover::TrayAnswer> setSignal(const std::string& name, const std::string& words, int,
                                                  const std::string& duration) const override {
        return took("root", "signal " + name + ": " + words + ", " + duration);
    }
    std::optional<handover::TrayAnswer> endSignal(const std::string& name) const override {
        return took("root", "end " + name);
    }
    std::optional<handover::TrayStatus> status() const override { return handover::TrayStatus{}; }
    std::unique_ptr<TrayClient> lamp(const std::string& id) const override {
        return std::make_unique<Object>(*this, id);
    }

private:
    class Object final : public TrayClient {
    public:
        Object(const HoldingTray& tray, std::string id) : tray_(tray), id_(std::move(id)) {}
        std::optional<handover::TrayAnswer> command(Operation operation, bool) const override {
            return tray_.took(id_, describe(operation).token);
        }
        std::optional<handover::TrayAnswer> setSignal(const std::string& name, const std::string& words, int,
                                                      const std::string& duration) const override {
            return tray_.took(id_, "signal " + name + ": " + words + ", " + duration);
        }
        std::optional<handover::TrayAnswer> endSignal(const std::string& name) const override {
            return tray_.took(id_, "end " + name);
        }
        std::optional<handover::TrayStatus> status() const override {
            if (!tray_.held(id_)) return std::nullopt;
            return handover::TrayStatus{};
        }

    private:
        const HoldingTray& tray_;
        std::string id_;
    };

    [[nodiscard]] bool held(const std::string& id) const {
        return std::ranges::find(holds, id) != holds.end();
    }
    std::optional<handover::TrayAnswer> took(const std::string& object, std::string_view call) const {
        if (object != "root" && !held(object)) return std::nullopt;
        calls.push_back(object + ": " + std::string(call));
        return handover::TrayAnswer{CommandResult::Done, ""};
    }
};

// A chosen lamp goes to the tray only when the tray holds that very lamp,
// to its own object there; else this program drives it, as lampctl does.
TEST(LampRunner, AChosenLampGoesToTheTrayOnlyWhenTheTrayHoldsIt) {
    const struct {
        const char* story;
        std::vector<std::string> holds;
        bool chosen;
        std::vector<std::string> calls;
    } cases[] = {
        {"the tray holds the chosen lamp: its object takes the command and the timed state",
         {"TB2", "TB1"},
         true,
         {"TB1: red-on", "TB1: signal timed: red blink, 25m"}},
        {"the tray holds other lamps: this program drives the chosen one", {"TB2"}, true, {}},
        {"the tray drives the first lamp it finds: never the chosen one", {}, true, {}},
        {"no lamp chosen: the tray's root, its first lamp",
         {"TB1"},
         false,
         {"root: red-on", "root: signal timed: red blink, 25m"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.story);
        SimulatedBus bus;
        sim::SimDevice& lamp = bus.addLamp(kPath);
        lamp.serial = "TB1";
        HoldingTray tray;
        tray.holds = c.holds;
        std::optional<LampRecord> chosen;
        if (c.chosen) chosen = lampRecords(bus).at(0);
        LampRunner runner(bus, std::move(chosen), tray);
        EXPECT_EQ(runner.run(Operation::RedOn, true).result, CommandResult::Done);
        (void)runner.runTimed({Operation::RedBlink, true}, 25min);
        EXPECT_EQ(tray.calls, c.calls);
        EXPECT_EQ(lamp.reports.empty(), !c.calls.empty()) << "the lamp is written only when kept here";
    }
}

}  // namespace
}  // namespace tavirel::mqtt
