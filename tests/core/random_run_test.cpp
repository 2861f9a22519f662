// A long run of random commands, plugging, unplugging and faults. After every
// command: no handle or interface list is left open, the picture follows the
// rules, and the lamp that was driven shows what the command asked for.
//
// The run is reproducible: TAVIREL_SEED picks another seed, and a failure
// names the seed and step.
#include "hid/sim/simulated_bus.h"
#include "lamp/lamp_controller.h"
#include "tests/core/recording_host.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

namespace tavirel {
namespace {

using sim::SimDevice;
using sim::SimulatedBus;

constexpr int kSteps = 20000;

std::uint32_t seed() {
    const char* text = std::getenv("TAVIREL_SEED");
    return text ? static_cast<std::uint32_t>(std::strtoul(text, nullptr, 10)) : 20261215u;
}

// Which lamp a command should reach: the first present, openable lamp that
// the enumeration names before it fails.
SimDevice* expectedTarget(SimulatedBus& bus, const std::vector<std::string>& order) {
    std::size_t listed = 0;
    for (const auto& path : order) {
        SimDevice* device = bus.find(path);
        if (!device->present) continue;
        if (bus.enumerationFailsAt && listed >= *bus.enumerationFailsAt) return nullptr;
        ++listed;
        const bool identity = device->acceptsReports && !device->attributesFail && !device->capabilitiesFail;
        if (!device->openFails && identity) return device;
    }
    return nullptr;
}

Colour colourWired(const SimDevice& lamp, Colour asked) {
    // With the info read failing, the default bits are used: on a lamp of
    // layout 4 that lights yellow for red and red for yellow.
    if (lamp.infoReadFails && lamp.layout() == kLayoutRedHigh && asked != Colour::Green) {
        return asked == Colour::Red ? Colour::Yellow : Colour::Red;
    }
    return asked;
}

TEST(RandomRun, EveryCommandLeavesNothingOpenAndShowsTheTruth) {
    const std::uint32_t runSeed = seed();
    std::mt19937 rng(runSeed);
    auto chance = [&](int percent) { return std::uniform_int_distribution<int>(0, 99)(rng) < percent; };
    auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };

    SimulatedBus bus;
    testing::RecordingHost host;
    LampController controller(bus, host);

    bus.addDevice("keyboard", 0x046D, 0xC31C, 0x0001, 6);
    bus.addDevice("lamp0-if1", 0x0FC5, 0xB080, 0xFF00, 1);
    bus.addLamp("lamp0", 0);
    bus.addDevice("mouse", 0x046D, 0xC077, 0x0001, 2).attributesFail = true;
    bus.addLamp("lamp1", 4, 0xA080);
    bus.addLamp("lamp2", 4);
    const std::vector<std::string> order{"keyboard", "lamp0-if1", "lamp0", "mouse", "lamp1", "lamp2"};
    const std::vector<std::string> lamps{"lamp0", "lamp1", "lamp2"};

    for (int step = 0; step < kSteps; ++step) {
        SCOPED_TRACE("seed " + std::to_string(runSeed) + " step " + std::to_string(step));
        SimDevice& someLamp = *bus.find(lamps[pick(lamps.size())]);
        if (chance(15)) {
            someLamp.present ? bus.unplug(someLamp.path) : bus.replug(someLamp.path);
            continue;
        }
        if (chance(10)) {
            someLamp.openFails = chance(20);
            someLamp.infoReadFails = chance(20);
            someLamp.writesFail = chance(10);
            if (chance(15)) someLamp.unplugAfterReports = someLamp.reports.size() + 1 + pick(4);
            continue;
        }
        if (chance(3)) {
            bus.enumerationFailsAt = chance(50) ? std::optional<std::size_t>(pick(5)) : std::nullopt;
            continue;
        }
        if (chance(5)) {
            controller.toggleAutoOff();
            continue;
        }

        const OperationInfo& op = kOperations[pick(kOperations.size())];
        SimDevice* target = expectedTarget(bus, order);
        const bool prefixed = controller.autoOff() && takesAutoOffPrefix(op.operation);
        const std::size_t needed = prefixed ? 4 : 2;
        std::size_t before = 0;
        for (const auto& path : lamps) before += bus.find(path)->reports.size();

        bool writesSucceed = false;
        std::size_t targetBefore = 0;
        if (target) {
            targetBefore = target->reports.size();
            const auto pulledAt = target->unplugAfterReports;
            writesSucceed = !target->writesFail && (!pulledAt || *pulledAt >= targetBefore + needed);
        }

        ASSERT_TRUE(controller.onCommand(op.command));

        ASSERT_EQ(bus.openHandles(), 0);
        ASSERT_EQ(bus.openLists(), 0);
        std::size_t after = 0;
        for (const auto& path : lamps) after += bus.find(path)->reports.size();

        if (!target) {
            ASSERT_EQ(host.shown(), IndicatorState::NoLamp);
            ASSERT_EQ(after, before) << "a report went out with no lamp found";
            continue;
        }
        ASSERT_EQ(after - before, target->reports.size() - targetBefore) << "only the first lamp is driven";
        if (!writesSucceed) {
            ASSERT_EQ(host.shown(), IndicatorState::NoLamp) << "a failed write must not show a colour";
            ASSERT_LT(target->reports.size() - targetBefore, needed);
            continue;
        }
        ASSERT_EQ(target->reports.size() - targetBefore, needed);
        ASSERT_EQ(host.shown(), op.pictureAfter);
        if (!op.light) {
            ASSERT_EQ(target->litBits, 0);
            ASSERT_EQ(target->flashingBits, 0);
            continue;
        }
        const Colour wired = colourWired(*target, *op.light);
        ASSERT_EQ(target->lit(wired), op.action != Action::Off);
        ASSERT_EQ(target->flashing(wired), op.action == Action::Blink);
        if (prefixed) {
            const std::uint8_t others =
                static_cast<std::uint8_t>(ALL_LEDS & ~ledMasks(target->layout()).of(wired));
            ASSERT_EQ(target->litBits & others, 0) << "auto-off must put the other lights out";
            ASSERT_EQ(target->flashingBits & others, 0);
        }
    }
}

}  // namespace
}  // namespace tavirel
