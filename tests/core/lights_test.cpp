// Which lights are lit, as the lamp service follows them through the reports
// the simulated lamp accepted: a table of command sequences, faults among
// them, each checked against the lights expected and against the lamp itself.
#include "hid/sim/simulated_bus.h"
#include "lamp/lamp_service.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tavirel {
namespace {

using sim::SimDevice;
using sim::SimulatedBus;
using L = LightState;

struct Step {
    std::string name;
    std::function<void(SimulatedBus&, LampService&)> run;
};

Step command(Operation operation, bool autoOff) {
    return {std::string(describe(operation).token) + (autoOff ? "" : " (no auto-off)"),
            [=](SimulatedBus&, LampService& service) { (void)service.run(operation, autoOff); }};
}
Step unplug(std::string path) {
    return {"unplug " + path, [=](SimulatedBus& bus, LampService&) { bus.unplug(path); }};
}
Step replug(std::string path) {
    return {"replug " + path, [=](SimulatedBus& bus, LampService&) { bus.replug(path); }};
}
Step plugAnother(std::string path) {
    return {"plug " + path, [=](SimulatedBus& bus, LampService&) { bus.addLamp(path); }};
}
// Only the n-th write to the lamp (counted from its plugging in) fails.
Step failWrite(std::size_t attempt) {
    return {"fail write " + std::to_string(attempt),
            [=](SimulatedBus& bus, LampService&) { bus.find("lamp")->failWriteAttempt = attempt; }};
}

struct LightsCase {
    std::string name;
    std::uint16_t layout;
    std::vector<Step> steps;
    std::array<L, 3> expected;  // green, red, yellow
};

const Operation G = Operation::GreenOn;

const LightsCase kCases[] = {
    {"unknown at start: the lamp may be lit from before", 0, {}, {L::Unknown, L::Unknown, L::Unknown}},
    {"a probe alone learns nothing",
     0,
     {{"probe", [](SimulatedBus&, LampService& s) { (void)s.probe(); }}},
     {L::Unknown, L::Unknown, L::Unknown}},
    {"the Auto Off prefix puts the other two out",
     0,
     {command(Operation::RedOn, true)},
     {L::Off, L::On, L::Off}},
    {"without Auto Off a command sets its own light only",
     0,
     {command(Operation::RedOn, false)},
     {L::Unknown, L::On, L::Unknown}},
    {"blink from unknown", 0, {command(Operation::YellowBlink, false)}, {L::Unknown, L::Unknown, L::Blink}},
    {"off sets its own light", 0, {command(Operation::GreenOff, true)}, {L::Off, L::Unknown, L::Unknown}},
    {"all off puts all three out", 0, {command(Operation::AllOff, false)}, {L::Off, L::Off, L::Off}},
    {"lights add up without Auto Off",
     0,
     {command(Operation::AllOff, true), command(G, false), command(Operation::RedBlink, false)},
     {L::On, L::Blink, L::Off}},
    {"on stops a blink",
     0,
     {command(Operation::AllOff, true), command(Operation::RedBlink, false),
      command(Operation::RedOn, false)},
     {L::Off, L::On, L::Off}},
    {"the layout that swaps red and yellow",
     4,
     {command(Operation::AllOff, true), command(Operation::RedOn, false),
      command(Operation::YellowBlink, false)},
     {L::Off, L::On, L::Blink}},
    {"unknown after the lamp was pulled",
     0,
     {command(Operation::AllOff, true), unplug("lamp"), command(Operation::RedOn, true)},
     {L::Unknown, L::Unknown, L::Unknown}},
    {"plugged back in: only what is sent since is known",
     0,
     {command(Operation::AllOff, true), unplug("lamp"), command(G, true), replug("lamp"), command(G, false)},
     {L::On, L::Unknown, L::Unknown}},
    {"pulled and plugged back in between two commands: only what is sent since is known",
     0,
     {command(Operation::AllOff, true), unplug("lamp"), replug("lamp"), command(G, false)},
     {L::On, L::Unknown, L::Unknown}},
    {"another lamp in its place starts unknown",
     0,
     {command(Operation::AllOff, true), unplug("lamp"), plugAnother("lamp-2"), command(G, false)},
     {L::On, L::Unknown, L::Unknown}},
    {"a write failing part-way leaves what it touched unknown",
     0,
     // red on with Auto Off: the prefix (writes 1, 2) is taken, red's first report is not.
     {failWrite(3), command(Operation::RedOn, true)},
     {L::Off, L::Unknown, L::Off}},
    {"a failed first write of All Off leaves all three unknown",
     0,
     {failWrite(1), command(Operation::AllOff, true)},
     {L::Unknown, L::Unknown, L::Unknown}},
    {"a failed last write of a light leaves the others as they were",
     0,
     // writes 1-2 all off; 3 stops yellow's flashing; 4 (switch on) fails.
     {failWrite(4), command(Operation::AllOff, true), command(Operation::YellowOn, false)},
     {L::Off, L::Off, L::Unknown}},
    {"a failed switch-off write leaves that light unknown, not off and not on",
     0,
     // writes 1-2 all off; 3-4 red on; 5 stops red's flashing; 6 (switch off) fails.
     {failWrite(6), command(Operation::AllOff, true), command(Operation::RedOn, false),
      command(Operation::RedOff, false)},
     {L::Off, L::Unknown, L::Off}},
};

TEST(Lights, FollowTheReportsTheLampAccepted) {
    for (const LightsCase& c : kCases) {
        SCOPED_TRACE(c.name);
        SimulatedBus bus;
        bus.addLamp("lamp", c.layout);
        LampService service(bus);
        for (const Step& step : c.steps) step.run(bus, service);

        std::size_t i = 0;
        for (Colour colour : kColours) {
            const L got = service.lights().of(colour);
            // The states themselves: two states sharing a name must not pass.
            const L want = c.expected[i++];
            EXPECT_EQ(got, want) << colourName(colour) << ": got " << lightStateName(got) << ", want "
                                 << lightStateName(want);
            // What is known must be what the lamp that answered shows.
            const SimDevice* lamp = bus.find(bus.find("lamp-2") ? "lamp-2" : "lamp");
            if (got == L::Unknown || !lamp || !lamp->present) continue;
            EXPECT_EQ(lamp->lit(colour), got != L::Off) << colourName(colour);
            if (got != L::Off) {
                EXPECT_EQ(lamp->flashing(colour), got == L::Blink) << colourName(colour);
            }
        }
    }
}

TEST(Lights, ReadAsLampctlPrintsThem) {
    SimulatedBus bus;
    bus.addLamp("lamp");
    LampService service(bus);
    EXPECT_EQ(describeLights(service.lights()), "green unknown, red unknown, yellow unknown");
    (void)service.run(Operation::AllOff, true);
    (void)service.run(Operation::RedOn, false);
    (void)service.run(Operation::YellowBlink, false);
    EXPECT_EQ(describeLights(service.lights()), "green off, red on, yellow blink");
}

// What an earlier process knew of a lamp is taken for the lamp at that path
// only, and asked for again whenever another lamp answers.
TEST(Lights, RecalledForTheLampThatAnswersOnly) {
    SimulatedBus bus;
    bus.addLamp("lamp");
    LampService service(bus);
    std::vector<std::string> asked;
    service.recallWith([&asked](const std::string& path) -> std::optional<Lights> {
        asked.push_back(path);
        if (path != "lamp") return std::nullopt;
        Lights kept;
        kept.set(Colour::Green, L::On);
        kept.set(Colour::Red, L::Off);
        kept.set(Colour::Yellow, L::Blink);
        return kept;
    });
    EXPECT_EQ(describeLights(service.lights()), "green unknown, red unknown, yellow unknown");
    (void)service.run(Operation::RedOn, false);
    EXPECT_EQ(describeLights(service.lights()), "green on, red on, yellow blink");
    (void)service.run(Operation::YellowOff, false);
    EXPECT_EQ(describeLights(service.lights()), "green on, red on, yellow off");
    EXPECT_EQ(asked, std::vector<std::string>{"lamp"}) << "asked once, when the lamp first answered";
    bus.unplug("lamp");
    bus.addLamp("lamp-2");
    (void)service.run(Operation::RedOn, false);
    EXPECT_EQ(describeLights(service.lights()), "green unknown, red on, yellow unknown");
    EXPECT_EQ((std::vector<std::string>{"lamp", "lamp-2"}), asked);
}

}  // namespace
}  // namespace tavirel
