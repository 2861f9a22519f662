// What the session times for a lamp it holds: the phases of a blink the lamp
// cannot do itself and the keep-alive of a lamp that goes dark by itself,
// as timed work in its one queue, woken by the shell's one timer; and a
// session told to drive its maker's lamp alone.
#include "hid/sim/simulated_bus.h"
#include "lamp/session/session.h"
#include "tests/core/quiet_shell.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <vector>

namespace tavirel {
namespace {

using namespace std::chrono_literals;
using testing::QuietShell;

struct TimedFixture {
    sim::SimulatedBus bus;
    QuietShell shell;
    SessionClock::time_point now{1h};
    Session session{bus, shell, EndPolicy::LeaveLit, [this] { return now; }};

    // The clock moves to the wake the shell was asked for, and the shell ticks.
    void tickAtWake() {
        ASSERT_TRUE(shell.wake);
        now = *shell.wake;
        (void)session.tick();
    }
};

std::vector<std::uint8_t> bytesOf(const sim::ReceivedReport& report) {
    return {report.bytes.begin(), report.bytes.begin() + static_cast<std::ptrdiff_t>(report.length)};
}

TEST(SessionTiming, ABlinkOnABlink1IsTimedInTheQueueUntilASteadyCommand) {
    TimedFixture f;
    sim::SimDevice& lamp = f.bus.addDevice("blink1", 0x27B8, 0x01ED, 0xFF00, 1);
    lamp.acceptsReports = true;
    (void)f.session.handOver({Operation::GreenBlink, true}, {});
    EXPECT_EQ(f.shell.wake, f.now + 500ms);
    f.tickAtWake();
    EXPECT_EQ(f.shell.wake, SessionClock::time_point{1h} + 1000ms);
    f.tickAtWake();
    ASSERT_EQ(lamp.reports.size(), 3u);
    const std::vector<std::uint8_t> green{1, 'n', 0, 255, 0, 0, 0, 0}, dark{1, 'n', 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(bytesOf(lamp.reports[0]), green);
    EXPECT_EQ(bytesOf(lamp.reports[1]), dark);
    EXPECT_EQ(bytesOf(lamp.reports[2]), green);
    EXPECT_EQ(f.session.view().lights.of(Colour::Green), LightState::Blink);
    // A steady command ends the timing: no wake is asked for any more.
    (void)f.session.handOver({Operation::GreenOn, true}, {});
    EXPECT_EQ(f.shell.wake, std::nullopt);
}

TEST(SessionTiming, ABusylightGetsItsProgramAgainEveryTenSecondsUntilAllOff) {
    TimedFixture f;
    sim::SimDevice& lamp = f.bus.addDevice("omega", 0x27BB, 0x3BCD, 0xFF00, 1);
    lamp.acceptsReports = true;
    (void)f.session.handOver({Operation::RedOn, true}, {});
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(f.shell.wake, SessionClock::time_point{1h} + i * 10s);
        f.tickAtWake();
    }
    ASSERT_EQ(lamp.outputs.size(), 4u);
    for (const auto& output : lamp.outputs) EXPECT_EQ(output, lamp.outputs[0]);
    (void)f.session.handOver({Operation::AllOff, true}, {});
    EXPECT_EQ(f.shell.wake, std::nullopt);
    EXPECT_EQ(lamp.outputs.size(), 5u);
}

TEST(SessionTiming, ALampPulledOutEndsItsTiming) {
    TimedFixture f;
    sim::SimDevice& lamp = f.bus.addDevice("omega", 0x27BB, 0x3BCD, 0xFF00, 1);
    lamp.acceptsReports = true;
    (void)f.session.handOver({Operation::YellowBlink, true}, {});
    f.bus.unplug("omega");
    f.tickAtWake();
    EXPECT_EQ(f.shell.wake, std::nullopt);
}

TEST(SessionTiming, ASessionToldToDriveOurLampAloneLeavesOtherMakersLampsAlone) {
    TimedFixture f;
    sim::SimDevice& blink1 = f.bus.addDevice("blink1", 0x27B8, 0x01ED, 0xFF00, 1);
    blink1.acceptsReports = true;
    sim::SimDevice& ours = f.bus.addLamp("lamp");
    f.session.driveOnly(drivers::kSignalLamp);
    (void)f.session.handOver({Operation::RedOn, true}, {});
    EXPECT_TRUE(blink1.reports.empty());
    EXPECT_EQ(ours.reports.size(), 4u);
}

}  // namespace
}  // namespace tavirel
