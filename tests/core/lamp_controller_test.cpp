#include "lamp/lamp_controller.h"
#include "hid/sim/simulated_bus.h"
#include "lamp/single_interface.h"
#include "tests/core/recording_host.h"

#include <gtest/gtest.h>

namespace tavirel {
namespace {

using sim::SimDevice;
using sim::SimulatedBus;
using testing::RecordingHost;
using State = IndicatorState;

class Controller : public ::testing::Test {
protected:
    SimulatedBus bus;
    RecordingHost host;
    LampController controller{bus, host};
};

// What each tray command does to the lamp as a person sees it: the one LED it
// names (or all three), and the picture afterwards.
struct CommandEffect {
    CommandId id;
    std::optional<Colour> light;  // none: all three
    bool lit;
    bool flashing;
    State picture;
};

const CommandEffect kEffects[] = {
    {ID_GREEN_ON, Colour::Green, true, false, State::Green},
    {ID_GREEN_BLINK, Colour::Green, true, true, State::Green},
    {ID_GREEN_OFF, Colour::Green, false, false, State::Off},
    {ID_RED_ON, Colour::Red, true, false, State::Red},
    {ID_RED_BLINK, Colour::Red, true, true, State::Red},
    {ID_RED_OFF, Colour::Red, false, false, State::Off},
    {ID_YELLOW_ON, Colour::Yellow, true, false, State::Yellow},
    {ID_YELLOW_BLINK, Colour::Yellow, true, true, State::Yellow},
    {ID_YELLOW_OFF, Colour::Yellow, false, false, State::Off},
    {ID_ALL_OFF, std::nullopt, false, false, State::Off},
};

TEST_F(Controller, EveryCommandDrivesItsLedOnBothLayoutsAndShowsItsPicture) {
    for (std::uint16_t layout : {std::uint16_t{0}, std::uint16_t{4}}) {
        SimDevice& lamp = bus.addLamp("lamp-" + std::to_string(layout), layout);
        for (const CommandEffect& effect : kEffects) {
            // Start from every LED lit and flashing, so each change is visible.
            lamp.litBits = lamp.flashingBits = ALL_LEDS;
            ASSERT_TRUE(controller.onCommand(effect.id));
            for (Colour c : {Colour::Green, Colour::Red, Colour::Yellow}) {
                const bool named = !effect.light || c == *effect.light;
                // Auto-off is set: On and Blink first put the other LEDs out.
                const bool othersOut = effect.lit || !effect.light;
                const bool wantLit = named ? effect.lit : !othersOut;
                const bool wantFlashing = named ? effect.flashing : !othersOut;
                EXPECT_EQ(lamp.lit(c), wantLit)
                    << "command " << effect.id << " layout " << layout << " colour " << int(c);
                EXPECT_EQ(lamp.flashing(c), wantFlashing)
                    << "command " << effect.id << " layout " << layout << " colour " << int(c);
            }
            EXPECT_EQ(host.shown(), effect.picture) << "command " << effect.id;
            EXPECT_EQ(bus.openHandles(), 0) << "command " << effect.id << " left the lamp open";
        }
        bus.unplug(lamp.path);
    }
}

TEST_F(Controller, AutoOffDecidesWhetherOtherLightsStayOn) {
    SimDevice& lamp = bus.addLamp("lamp");
    controller.onCommand(ID_GREEN_ON);
    controller.onCommand(ID_RED_ON);
    EXPECT_FALSE(lamp.lit(Colour::Green));
    EXPECT_TRUE(lamp.lit(Colour::Red));

    controller.onCommand(ID_AUTO_OFF);
    EXPECT_FALSE(controller.autoOff());
    controller.onCommand(ID_GREEN_ON);
    controller.onCommand(ID_RED_ON);
    EXPECT_TRUE(lamp.lit(Colour::Green));
    EXPECT_TRUE(lamp.lit(Colour::Red));
    EXPECT_EQ(host.shown(), State::Red);
}

TEST_F(Controller, OffCommandsNeverTakeTheAutoOffPrefix) {
    SimDevice& lamp = bus.addLamp("lamp");
    lamp.litBits = ALL_LEDS;
    ASSERT_TRUE(controller.autoOff());
    controller.onCommand(ID_GREEN_OFF);
    EXPECT_EQ(lamp.packets(), (std::vector<LampPacket>{{102, 20, 1, 0}, {102, 12, 0, 1}}));
    EXPECT_TRUE(lamp.lit(Colour::Red));
    EXPECT_TRUE(lamp.lit(Colour::Yellow));
}

TEST_F(Controller, TogglingAutoOffTouchesNeitherLampNorPicture) {
    bus.addLamp("lamp");
    controller.onCommand(ID_AUTO_OFF);
    controller.onCommand(ID_AUTO_OFF);
    EXPECT_TRUE(controller.autoOff());
    EXPECT_EQ(bus.totalOpens(), 0);
    EXPECT_TRUE(host.indicators.empty());
}

TEST_F(Controller, ShellCommandsAreNotTheControllers) {
    for (CommandId id : {ID_ABOUT, ID_SETUP, ID_CANCEL, CommandId{57664}}) {
        EXPECT_FALSE(controller.onCommand(id)) << id;
    }
    EXPECT_EQ(bus.totalOpens(), 0);
}

TEST_F(Controller, ProbeWithALampReadsItsInfoButSendsNothing) {
    SimDevice& lamp = bus.addLamp("lamp", 4);
    lamp.litBits = 0x01;
    controller.setAutoOff(false);
    controller.probeLamp();
    EXPECT_TRUE(controller.autoOff());
    EXPECT_TRUE(lamp.reports.empty());
    EXPECT_EQ(lamp.litBits, 0x01);
    EXPECT_TRUE(host.indicators.empty()) << "the picture stays at its start, Off";
    EXPECT_EQ(controller.service().lamp().layout(), 4);
    EXPECT_EQ(bus.openHandles(), 0);
}

TEST_F(Controller, ProbeWithoutALampShowsNoLamp) {
    controller.probeLamp();
    EXPECT_EQ(host.indicators, (std::vector<State>{State::NoLamp}));
}

TEST_F(Controller, CommandWithoutALampShowsNoLampAndSendsNothing) {
    SimDevice& other = bus.addDevice("lamp-if1", 0x0FC5, 0xB080, 0xFF00, 1);
    other.acceptsReports = true;
    EXPECT_EQ(controller.runLampCommand(Operation::AllOff, true), CommandResult::NoLamp);
    EXPECT_EQ(host.shown(), State::NoLamp);
    EXPECT_TRUE(other.reports.empty());
    EXPECT_EQ(bus.openHandles(), 0);
}

TEST_F(Controller, TerminateSwitchesOnlyRedOffThenEndsTheProgram) {
    SimDevice& lamp = bus.addLamp("lamp");
    controller.setAutoOff(false);
    controller.onCommand(ID_GREEN_ON);
    controller.onCommand(ID_RED_BLINK);
    host.indicators.clear();

    controller.onCommand(ID_TERMINATE);
    EXPECT_TRUE(lamp.lit(Colour::Green));
    EXPECT_FALSE(lamp.lit(Colour::Red));
    EXPECT_FALSE(lamp.flashing(Colour::Red));
    EXPECT_EQ(host.indicators, (std::vector<State>{State::Off, State::Off}));
    EXPECT_EQ(host.destroyed, 1);
    EXPECT_EQ(bus.openHandles(), 0);
}

TEST_F(Controller, TerminateWithoutALampShowsNoLampThenOff) {
    controller.terminate();
    EXPECT_EQ(host.indicators, (std::vector<State>{State::NoLamp, State::Off}));
    EXPECT_EQ(host.destroyed, 1);
}

TEST_F(Controller, ALampPluggedBackInIsDrivenByTheNextCommand) {
    SimDevice& lamp = bus.addLamp("lamp");
    bus.unplug("lamp");
    controller.onCommand(ID_RED_ON);
    EXPECT_EQ(host.shown(), State::NoLamp);
    EXPECT_TRUE(lamp.reports.empty());

    bus.replug("lamp");
    controller.onCommand(ID_RED_ON);
    EXPECT_EQ(host.shown(), State::Red);
    EXPECT_TRUE(lamp.lit(Colour::Red));
}

TEST_F(Controller, AFailedInfoReadFallsBackToTheDefaultBits) {
    SimDevice& lamp = bus.addLamp("lamp", 4);
    lamp.infoReadFails = true;
    controller.onCommand(ID_RED_ON);
    // Layout word 0 puts red on bit 0x02, which this lamp wires to yellow.
    EXPECT_EQ(lamp.packets().back(), (LampPacket{102, 12, 0x02, 0}));
    EXPECT_EQ(host.shown(), State::Red);
}

TEST_F(Controller, AFailedWriteEndsTheCommandAndShowsNoLamp) {
    struct Fault {
        const char* name;
        void (*arm)(SimDevice&);
        std::size_t reportsTaken;
    };
    const Fault faults[] = {
        {"every write fails", [](SimDevice& d) { d.writesFail = true; }, 0},
        {"pulled out after the first report", [](SimDevice& d) { d.unplugAfterReports = 1; }, 1},
        {"pulled out after the third report", [](SimDevice& d) { d.unplugAfterReports = 3; }, 3},
        {"second write lost, the lamp still there", [](SimDevice& d) { d.failWriteAttempt = 2; }, 1},
    };
    for (const Fault& fault : faults) {
        SimulatedBus freshBus;
        RecordingHost freshHost;
        LampController fresh(freshBus, freshHost);
        SimDevice& lamp = freshBus.addLamp("lamp");
        fault.arm(lamp);

        EXPECT_EQ(fresh.runLampCommand(Operation::RedOn, true), CommandResult::WriteFailed) << fault.name;
        EXPECT_EQ(lamp.reports.size(), fault.reportsTaken)
            << fault.name << ": nothing may follow a failed write";
        EXPECT_EQ(freshHost.shown(), State::NoLamp) << fault.name;
        EXPECT_EQ(freshBus.openHandles(), 0) << fault.name;
    }
}

// lampctl's --device: only the named interface is driven, and only if it is a
// lamp; the first lamp on the bus is then left alone.
TEST_F(Controller, ADevicePathDrivesOnlyThatInterfaceIfItIsALamp) {
    SimDevice& first = bus.addLamp("lamp-1");
    SimDevice& second = bus.addLamp("lamp-2", 4);
    SimDevice& other = bus.addDevice("lamp-1-if1", 0x0FC5, 0xB080, 0xFF00, 1);
    other.acceptsReports = true;

    SingleInterfacePlatform chosen(bus, "lamp-2");
    LampController onlySecond(chosen, host);
    EXPECT_EQ(onlySecond.runLampCommand(Operation::RedOn, true), CommandResult::Done);
    EXPECT_TRUE(second.lit(Colour::Red));
    EXPECT_TRUE(first.reports.empty());

    for (const char* notALamp : {"lamp-1-if1", "absent"}) {
        SingleInterfacePlatform notLamp(bus, notALamp);
        LampController onlyThat(notLamp, host);
        EXPECT_EQ(onlyThat.runLampCommand(Operation::AllOff, true), CommandResult::NoLamp) << notALamp;
        EXPECT_EQ(host.shown(), State::NoLamp) << notALamp;
    }
    EXPECT_TRUE(first.reports.empty());
    EXPECT_TRUE(other.reports.empty());
    EXPECT_EQ(second.reports.size(), 4u);
    EXPECT_EQ(bus.openHandles(), 0);
}

// The view behind --device shows the chosen path and nothing else, whether
// listed or opened by name.
TEST_F(Controller, TheSingleInterfaceViewShowsOnlyItsPath) {
    bus.addLamp("lamp-1");
    bus.addLamp("lamp-2");
    SingleInterfacePlatform view(bus, "lamp-2");
    const auto list = view.listInterfaces();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->path(0), "lamp-2");
    EXPECT_EQ(list->path(1), std::nullopt);
    EXPECT_EQ(view.open("lamp-1").device, nullptr);
    EXPECT_NE(view.open("lamp-2").device, nullptr);
}

}  // namespace
}  // namespace tavirel
