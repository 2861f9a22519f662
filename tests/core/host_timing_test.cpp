// What the host must time between commands: the keep-alive of a lamp that
// goes dark by itself, the phases of a blink a lamp cannot do itself.
#include "lamp/host_timing.h"
#include "lamp/drivers/driver_table.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <vector>

namespace tavirel {
namespace {

using namespace std::chrono_literals;
using drivers::OneLightState;
using Clock = HostTiming::Clock;

const Clock::time_point t0 = Clock::time_point{} + 1h;

struct Due {
    std::chrono::milliseconds after;  // since the command
    OneLightState state;
};

// The next reports after a command, in order, each with its time.
std::vector<Due> next(HostTiming& timing, std::size_t count) {
    std::vector<Due> out;
    for (std::size_t i = 0; i < count && timing.nextDue(); ++i) {
        const auto at = *timing.nextDue();
        out.push_back({std::chrono::duration_cast<std::chrono::milliseconds>(at - t0), timing.take()});
    }
    return out;
}

bool operator==(const Due& a, const Due& b) {
    return a.after == b.after && a.state == b.state;
}

void PrintTo(const Due& due, std::ostream* os) {
    *os << due.after.count() << " ms: " << (due.state.colour ? colourName(*due.state.colour) : "dark")
        << (due.state.blink ? " blink" : "");
}

TEST(HostTiming, AKeepAliveLampGetsItsStateAgainAtTwoThirdsOfItsTime) {
    HostTiming timing;
    const OneLightState redBlink{Colour::Red, true};
    timing.shown(drivers::kBusylightOmega, redBlink, t0);
    EXPECT_EQ(next(timing, 3),
              (std::vector<Due>{{10000ms, redBlink}, {20000ms, redBlink}, {30000ms, redBlink}}));
}

TEST(HostTiming, AHostTimedBlinkAlternatesDarkAndLitEveryHalfSecondFromTheCommand) {
    for (const drivers::Driver* driver : {&drivers::kBlink1, &drivers::kLuxaforFlag}) {
        SCOPED_TRACE(driver->model);
        HostTiming timing;
        timing.shown(*driver, {Colour::Green, true}, t0);
        const OneLightState lit{Colour::Green, false};
        EXPECT_EQ(next(timing, 4),
                  (std::vector<Due>{{500ms, {}}, {1000ms, lit}, {1500ms, {}}, {2000ms, lit}}));
    }
}

TEST(HostTiming, NothingIsDueForALampThatNeedsNothingOrIsDark) {
    struct Case {
        const drivers::Driver* driver;
        OneLightState state;
    };
    const Case cases[] = {
        {&drivers::kBlink1, {Colour::Red, false}},  // steady, stays lit by itself
        {&drivers::kBusylightAlpha, {}},            // dark: nothing to keep
        {&drivers::kLuxaforFlag, {}},               // dark
    };
    for (const Case& c : cases) {
        HostTiming timing;
        timing.shown(*c.driver, c.state, t0);
        EXPECT_EQ(timing.nextDue(), std::nullopt) << c.driver->model;
    }
}

TEST(HostTiming, AStopOrAnotherCommandEndsWhatWasTimed) {
    HostTiming timing;
    timing.shown(drivers::kBlink1, {Colour::Yellow, true}, t0);
    ASSERT_TRUE(timing.nextDue());
    timing.stop();
    EXPECT_EQ(timing.nextDue(), std::nullopt);
    // A new command starts afresh from its own time.
    timing.shown(drivers::kBlink1, {Colour::Red, true}, t0 + 7s);
    EXPECT_EQ(timing.nextDue(), t0 + 7s + 500ms);
    timing.shown(drivers::kBlink1, {Colour::Red, false}, t0 + 8s);
    EXPECT_EQ(timing.nextDue(), std::nullopt);
}

}  // namespace
}  // namespace tavirel
