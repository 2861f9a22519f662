// The driver table: which row recognises an interface, the one rule of a
// lamp with one light, and what the lamp service sends such a lamp for each
// command, as literal bytes.
#include "hid/sim/simulated_bus.h"
#include "lamp/drivers/driver_table.h"
#include "lamp/lamp_service.h"
#include "lamp/target.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavirel {
namespace {

using drivers::Driver;
using L = LightState;

struct RecognitionCase {
    const char* name;
    std::uint16_t vendor, product, usagePage, usage;
    const char* productString;
    const Driver* expected;
    const char* serial = "";
};

const RecognitionCase kRecognitionCases[] = {
    {"our lamp", 0x0FC5, 0xB080, 0xFF00, 0, "", &drivers::kSignalLamp},
    {"our lamp's other product", 0x0FC5, 0xA080, 0xFF00, 0, "", &drivers::kSignalLamp},
    {"our lamp's other interface", 0x0FC5, 0xB080, 0xFF00, 1, "", nullptr},
    {"blink(1), whatever its usage", 0x27B8, 0x01ED, 0xFF00, 1, "", &drivers::kBlink1},
    {"blink(1)'s vendor, another product", 0x27B8, 0x01EE, 0xFF00, 1, "", nullptr},
    {"Luxafor Flag", 0x04D8, 0xF372, 0xFF00, 1, "LUXAFOR FLAG", &drivers::kLuxaforFlag},
    // Wine reports the kernel's "Manufacturer Product" text as the product.
    {"Luxafor Flag under Wine", 0x04D8, 0xF372, 0xFF00, 1, "Microchip Technology Inc. LUXAFOR FLAG",
     &drivers::kLuxaforFlag},
    {"Luxafor Flag, its string in other case", 0x04D8, 0xF372, 0xFF00, 1, "Luxafor Flag",
     &drivers::kLuxaforFlag},
    {"another Luxafor on the same ids", 0x04D8, 0xF372, 0xFF00, 1, "LUXAFOR ORB", &drivers::kLuxaforOther},
    {"another Luxafor under Wine", 0x04D8, 0xF372, 0xFF00, 1, "Microchip Technology Inc. Luxafor Mute",
     &drivers::kLuxaforOther},
    // 04d8 is Microchip's: another maker's device on these ids is no Luxafor.
    {"Luxafor ids, no Luxafor in the product string", 0x04D8, 0xF372, 0xFF00, 1,
     "Microchip Technology Inc. LUXAFO", nullptr},
    {"another Luxafor, another usage", 0x04D8, 0xF372, 0xFF00, 2, "LUXAFOR ORB", nullptr},
    {"Luxafor ids without a product string", 0x04D8, 0xF372, 0xFF00, 1, "", nullptr},
    {"Luxafor ids, another usage", 0x04D8, 0xF372, 0xFF00, 2, "LUXAFOR FLAG", nullptr},
    {"Busylight Alpha", 0x27BB, 0x3BCA, 0xFF00, 1, "", &drivers::kBusylightAlpha},
    {"Busylight Omega", 0x27BB, 0x3BCD, 0xFF00, 1, "", &drivers::kBusylightOmega},
    {"Kuando's bootloader", 0x27BB, 0x3BC0, 0xFF00, 1, "", nullptr},
    {"Blynclight", 0x2C0D, 0x0001, 0xFF00, 1, "", &drivers::kBlynclight},
    {"Blynclight on its older vendor id", 0x0E53, 0x2517, 0xFF00, 1, "", &drivers::kBlynclightOld},
    {"Blynclight Mini", 0x2C0D, 0x000A, 0xFF00, 1, "", &drivers::kBlynclightMini},
    {"Blynclight Plus", 0x2C0D, 0x000C, 0xFF00, 1, "", &drivers::kBlynclightPlus},
    {"Plantronics Status Indicator", 0x047F, 0xD005, 0xFF00, 1, "", &drivers::kStatusIndicator},
    {"Plantronics, another product", 0x047F, 0xD006, 0xFF00, 1, "", nullptr},
    {"the first BlinkStick", 0x20A0, 0x41E5, 0xFF00, 1, "BlinkStick", &drivers::kBlinkStick, "BS000563-1.1"},
    {"a multi-LED BlinkStick", 0x20A0, 0x41E5, 0xFF00, 1, "BlinkStick", &drivers::kBlinkStickMultiLed,
     "BS008173-3.0"},
    {"a BlinkStick Pro", 0x20A0, 0x41E5, 0xFF00, 1, "BlinkStick", nullptr, "BS000001-2.0"},
    {"a BlinkStick without a serial", 0x20A0, 0x41E5, 0xFF00, 1, "BlinkStick", nullptr},
    {"a serial without a version", 0x20A0, 0x41E5, 0xFF00, 1, "BlinkStick", nullptr, "BS000563"},
    {"a version cut short", 0x20A0, 0x41E5, 0xFF00, 1, "BlinkStick", nullptr, "BS000563-3"},
    {"another product of that vendor id", 0x20A0, 0x41E6, 0xFF00, 1, "", nullptr, "BS000563-1.1"},
};

TEST(DriverTable, RecognisesEachRowByItsIdsUsageAndProductString) {
    for (const RecognitionCase& c : kRecognitionCases) {
        HidIdentity identity;
        identity.attributes = {c.vendor, c.product};
        identity.capabilities = {c.usagePage, c.usage};
        identity.product = c.productString;
        identity.serial = c.serial;
        const Driver* found = drivers::recognise(identity);
        EXPECT_EQ(found, c.expected) << c.name << ": recognised as " << (found ? found->model : "nothing");
    }
}

TEST(DriverTable, OurLampIsTheFirstRowAndNoTwoRowsClaimTheSameInterface) {
    ASSERT_EQ(drivers::kDrivers.front(), &drivers::kSignalLamp);
    // Rows that share ids must be told apart by their strings.
    for (const Driver* a : drivers::kDrivers) {
        for (const Driver* b : drivers::kDrivers) {
            if (a == b) continue;
            for (std::uint16_t product : a->recognition.productIds) {
                if (!drivers::hasIds(*b, {a->recognition.vendorId, product})) continue;
                EXPECT_TRUE((a->productMatches && b->productMatches) ||
                            (a->serialMatches && b->serialMatches))
                    << a->model << " and " << b->model << " share ids without a string to tell them apart";
            }
        }
    }
}

// Each row's reports are of its own kind and length.
TEST(DriverTable, EveryOneLightRowEncodesReportsOfItsKindAndSize) {
    for (const Driver* driver : drivers::kDrivers) {
        if (driver->family != drivers::Family::OneLight) continue;
        ASSERT_NE(driver->encode, nullptr) << driver->model;
        for (const auto& state : {drivers::OneLightState{}, drivers::OneLightState{Colour::Red, false}}) {
            for (const drivers::OutgoingReport& report : driver->encode(state)) {
                EXPECT_EQ(report.kind, driver->reports) << driver->model;
                EXPECT_EQ(report.bytes.size(), driver->reportSize) << driver->model;
            }
        }
    }
}

struct OneLightCase {
    const char* name;
    std::vector<std::pair<Colour, L>> before;  // the rest unknown
    Operation operation;
    bool canBlink;
    drivers::OneLightState expected;
};

const OneLightCase kOneLightCases[] = {
    {"an On shows its colour", {}, Operation::RedOn, true, {Colour::Red, false}},
    {"the newest On wins over one lit",
     {{Colour::Red, L::On}},
     Operation::YellowOn,
     true,
     {Colour::Yellow, false}},
    {"a Blink flashes where the lamp can", {}, Operation::GreenBlink, true, {Colour::Green, true}},
    {"a Blink is steady where it cannot", {}, Operation::GreenBlink, false, {Colour::Green, false}},
    {"an Off of the light shown is dark", {{Colour::Red, L::Blink}}, Operation::RedOff, true, {}},
    {"an Off of another light keeps the one shown",
     {{Colour::Green, L::Off}, {Colour::Red, L::Off}, {Colour::Yellow, L::Blink}},
     Operation::RedOff,
     true,
     {Colour::Yellow, true}},
    {"an Off when nothing is known is dark", {}, Operation::GreenOff, true, {}},
    {"All Off is dark", {{Colour::Green, L::On}}, Operation::AllOff, true, {}},
};

TEST(OneLightRule, TheNewestLightWinsAndAnOffPutsOutOnlyWhatIsShown) {
    for (const OneLightCase& c : kOneLightCases) {
        Lights before;
        for (const auto& [colour, state] : c.before) before.set(colour, state);
        const drivers::OneLightState got = nextOneLight(before, c.operation, c.canBlink);
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

// The lamp service on a simulated blink(1) and Luxafor Flag: every command's
// report as bytes, and the lights it leaves, in one sequence per lamp.
struct Sent {
    Operation operation;
    bool autoOff;
    std::vector<std::uint8_t> bytes;
    const char* lights;
};

const std::vector<Sent> kBlink1Sequence = {
    {Operation::RedOn, true, {1, 'n', 255, 0, 0, 0, 0, 0}, "green off, red on, yellow off"},
    {Operation::YellowOn, false, {1, 'n', 255, 255, 0, 0, 0, 0}, "green off, red off, yellow on"},
    {Operation::RedOff, true, {1, 'n', 255, 255, 0, 0, 0, 0}, "green off, red off, yellow on"},
    {Operation::GreenBlink, true, {1, 'n', 0, 255, 0, 0, 0, 0}, "green on, red off, yellow off"},
    {Operation::GreenOff, true, {1, 'n', 0, 0, 0, 0, 0, 0}, "green off, red off, yellow off"},
    {Operation::YellowOn, true, {1, 'n', 255, 255, 0, 0, 0, 0}, "green off, red off, yellow on"},
    {Operation::AllOff, true, {1, 'n', 0, 0, 0, 0, 0, 0}, "green off, red off, yellow off"},
};

const std::vector<Sent> kLuxaforSequence = {
    {Operation::GreenOn, true, {0, 1, 255, 0, 255, 0, 0, 0, 0}, "green on, red off, yellow off"},
    {Operation::RedBlink, true, {0, 1, 255, 255, 0, 0, 0, 0, 0}, "green off, red on, yellow off"},
    {Operation::YellowOn, false, {0, 1, 255, 255, 255, 0, 0, 0, 0}, "green off, red off, yellow on"},
    {Operation::AllOff, true, {0, 1, 255, 0, 0, 0, 0, 0, 0}, "green off, red off, yellow off"},
};

TEST(OneLightLamp, Blink1TakesOneSetColourNowFeatureReportPerCommand) {
    sim::SimulatedBus bus;
    sim::SimDevice& lamp = bus.addDevice("blink1", 0x27B8, 0x01ED, 0xFF00, 1);
    lamp.acceptsReports = true;
    LampService service(bus);
    for (std::size_t i = 0; i < kBlink1Sequence.size(); ++i) {
        const Sent& step = kBlink1Sequence[i];
        SCOPED_TRACE(describe(step.operation).token);
        ASSERT_EQ(service.run(step.operation, step.autoOff), CommandResult::Done);
        ASSERT_EQ(lamp.reports.size(), i + 1);
        const auto& got = lamp.reports.back();
        EXPECT_EQ(std::vector<std::uint8_t>(got.bytes.begin(), got.bytes.begin() + got.length), step.bytes);
        EXPECT_EQ(describeLights(service.lights()), step.lights);
    }
    EXPECT_TRUE(lamp.outputs.empty());
    EXPECT_EQ(bus.openHandles(), 0);
}

TEST(OneLightLamp, LuxaforFlagTakesOneSolidOutputReportPerCommand) {
    sim::SimulatedBus bus;
    // Another maker's device on the same (Microchip) ids comes first: it is
    // passed by.
    sim::SimDevice& other = bus.addDevice("other", 0x04D8, 0xF372, 0xFF00, 1);
    other.acceptsReports = true;
    other.product = "Generic HID";
    sim::SimDevice& lamp = bus.addDevice("flag", 0x04D8, 0xF372, 0xFF00, 1);
    lamp.acceptsReports = true;
    lamp.product = "LUXAFOR FLAG";
    LampService service(bus);
    for (std::size_t i = 0; i < kLuxaforSequence.size(); ++i) {
        const Sent& step = kLuxaforSequence[i];
        SCOPED_TRACE(describe(step.operation).token);
        ASSERT_EQ(service.run(step.operation, step.autoOff), CommandResult::Done);
        EXPECT_EQ(service.lightsPath(), "flag");
        ASSERT_EQ(lamp.outputs.size(), i + 1);
        EXPECT_EQ(lamp.outputs.back(), step.bytes);
        EXPECT_EQ(describeLights(service.lights()), step.lights);
    }
    EXPECT_TRUE(lamp.reports.empty());
    EXPECT_TRUE(other.outputs.empty() && other.reports.empty());
}

// Red, blue, green; byte 4: 1 off, 0 steady, flash (4) at medium speed
// (2 << 3); no sound; closing 0xFF 0xFF. The lamp flashes by itself.
const std::vector<Sent> kBlynclightSequence = {
    {Operation::RedOn, true, {0, 255, 0, 0, 0x00, 0, 0, 0xFF, 0xFF}, "green off, red on, yellow off"},
    {Operation::GreenBlink, true, {0, 0, 0, 255, 0x14, 0, 0, 0xFF, 0xFF}, "green blink, red off, yellow off"},
    {Operation::YellowOn, false, {0, 255, 0, 255, 0x00, 0, 0, 0xFF, 0xFF}, "green off, red off, yellow on"},
    {Operation::AllOff, true, {0, 0, 0, 0, 0x01, 0, 0, 0xFF, 0xFF}, "green off, red off, yellow off"},
};

// The first BlinkStick: feature report 1, red, green, blue.
const std::vector<Sent> kBlinkStickSequence = {
    {Operation::RedOn, true, {1, 255, 0, 0}, "green off, red on, yellow off"},
    {Operation::YellowOn, true, {1, 255, 255, 0}, "green off, red off, yellow on"},
    {Operation::GreenBlink, true, {1, 0, 255, 0}, "green on, red off, yellow off"},
    {Operation::AllOff, true, {1, 0, 0, 0}, "green off, red off, yellow off"},
};

// Eight LEDs of green, red, blue after report id 6 and channel 0.
std::vector<std::uint8_t> eightLeds(std::uint8_t green, std::uint8_t red, std::uint8_t blue) {
    std::vector<std::uint8_t> bytes{6, 0};
    for (int led = 0; led < 8; ++led) bytes.insert(bytes.end(), {green, red, blue});
    return bytes;
}

const std::vector<Sent> kMultiLedBlinkStickSequence = {
    {Operation::RedOn, true, eightLeds(0, 255, 0), "green off, red on, yellow off"},
    {Operation::YellowOn, true, eightLeds(255, 255, 0), "green off, red off, yellow on"},
    {Operation::GreenOn, true, eightLeds(255, 0, 0), "green on, red off, yellow off"},
    {Operation::AllOff, true, eightLeds(0, 0, 0), "green off, red off, yellow off"},
};

struct MakerCase {
    const char* name;
    std::uint16_t vendor, product;
    const char* serial;
    drivers::ReportKind kind;
    const std::vector<Sent>* sequence;
};

// Each maker's lamp on the simulated bus, the lamp service driving it: the
// one report of its own kind each command sends, and the lights it leaves.
TEST(OneLightLamp, EachMakersLampTakesOneReportOfItsKindPerCommand) {
    const MakerCase cases[] = {
        {"Blynclight", 0x2C0D, 0x0001, "", drivers::ReportKind::Output, &kBlynclightSequence},
        {"Plantronics Status Indicator", 0x047F, 0xD005, "", drivers::ReportKind::Output,
         &kBlynclightSequence},
        {"BlinkStick", 0x20A0, 0x41E5, "BS000563-1.1", drivers::ReportKind::Feature, &kBlinkStickSequence},
        {"BlinkStick Square", 0x20A0, 0x41E5, "BS063819-3.0", drivers::ReportKind::Feature,
         &kMultiLedBlinkStickSequence},
    };
    for (const MakerCase& c : cases) {
        SCOPED_TRACE(c.name);
        sim::SimulatedBus bus;
        sim::SimDevice& lamp = bus.addDevice("lamp", c.vendor, c.product, 0xFF00, 1);
        lamp.acceptsReports = true;
        lamp.serial = c.serial;
        LampService service(bus);
        for (std::size_t i = 0; i < c.sequence->size(); ++i) {
            const Sent& step = (*c.sequence)[i];
            SCOPED_TRACE(describe(step.operation).token);
            ASSERT_EQ(service.run(step.operation, step.autoOff), CommandResult::Done);
            if (c.kind == drivers::ReportKind::Output) {
                ASSERT_EQ(lamp.outputs.size(), i + 1);
                EXPECT_EQ(lamp.outputs.back(), step.bytes);
            } else {
                ASSERT_EQ(lamp.reports.size(), i + 1);
                // The simulated lamp keeps 16 bytes of a report; the rest is the testbed's to check.
                const auto& got = lamp.reports.back();
                const std::size_t kept = std::min(step.bytes.size(), got.bytes.size());
                EXPECT_EQ(got.length, step.bytes.size());
                EXPECT_EQ(std::vector<std::uint8_t>(got.bytes.begin(), got.bytes.begin() + kept),
                          std::vector<std::uint8_t>(step.bytes.begin(), step.bytes.begin() + kept));
            }
            EXPECT_EQ(describeLights(service.lights()), step.lights);
        }
        EXPECT_EQ(service.timedDue(), std::nullopt) << "none of them is kept alive";
    }
}

// With a program to time it, a blink(1) flashes: the command lights it, and
// each timed report puts it out or lights it again, the lights saying blink
// throughout; a steady command ends the timing.
TEST(OneLightLamp, AHostTimedBlinkSendsItsPhasesWhenAProgramTimesThem) {
    sim::SimulatedBus bus;
    sim::SimDevice& lamp = bus.addDevice("blink1", 0x27B8, 0x01ED, 0xFF00, 1);
    lamp.acceptsReports = true;
    LampService service(bus);
    service.setHostTimed(true);
    const auto before = HostTiming::Clock::now();
    ASSERT_EQ(service.run(Operation::GreenBlink, true), CommandResult::Done);
    ASSERT_TRUE(service.timedDue());
    EXPECT_GE(*service.timedDue(), before + HostTiming::kBlinkPhase);
    EXPECT_EQ(service.runTimed(), CommandResult::Done);
    EXPECT_EQ(service.runTimed(), CommandResult::Done);
    const auto sent = [&lamp](std::size_t i) {
        const auto& r = lamp.reports.at(i);
        return std::vector<std::uint8_t>(r.bytes.begin(), r.bytes.begin() + r.length);
    };
    ASSERT_EQ(lamp.reports.size(), 3u);
    EXPECT_EQ(sent(0), (std::vector<std::uint8_t>{1, 'n', 0, 255, 0, 0, 0, 0}));
    EXPECT_EQ(sent(1), (std::vector<std::uint8_t>{1, 'n', 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(sent(2), (std::vector<std::uint8_t>{1, 'n', 0, 255, 0, 0, 0, 0}));
    EXPECT_EQ(describeLights(service.lights()), "green blink, red off, yellow off");
    ASSERT_EQ(service.run(Operation::RedOn, true), CommandResult::Done);
    EXPECT_EQ(service.timedDue(), std::nullopt);
    EXPECT_EQ(service.runTimed(), CommandResult::Done);
    EXPECT_EQ(lamp.reports.size(), 4u) << "nothing is timed after a steady command";
}

// A Busylight kept lit gets its program again when due; a pulled lamp ends it.
TEST(OneLightLamp, AKeepAliveLampGetsItsStateAgainUntilItLeaves) {
    sim::SimulatedBus bus;
    sim::SimDevice& lamp = bus.addDevice("omega", 0x27BB, 0x3BCD, 0xFF00, 1);
    lamp.acceptsReports = true;
    LampService service(bus);
    const auto before = HostTiming::Clock::now();
    ASSERT_EQ(service.run(Operation::RedOn, true), CommandResult::Done);
    ASSERT_TRUE(service.timedDue());
    EXPECT_GE(*service.timedDue(), before + drivers::kKuandoTimeout * 2 / 3);
    EXPECT_EQ(service.runTimed(), CommandResult::Done);
    ASSERT_EQ(lamp.outputs.size(), 2u);
    EXPECT_EQ(lamp.outputs[1], lamp.outputs[0]);
    bus.unplug("omega");
    EXPECT_EQ(service.runTimed(), CommandResult::NoLamp);
    EXPECT_EQ(service.timedDue(), std::nullopt);
}

TEST(OneLightLamp, AFailedWriteLeavesItsLightUnknown) {
    sim::SimulatedBus bus;
    sim::SimDevice& lamp = bus.addDevice("blink1", 0x27B8, 0x01ED, 0xFF00, 1);
    lamp.acceptsReports = true;
    LampService service(bus);
    ASSERT_EQ(service.run(Operation::RedOn, true), CommandResult::Done);
    lamp.writesFail = true;
    EXPECT_EQ(service.run(Operation::GreenOn, true), CommandResult::WriteFailed);
    EXPECT_EQ(describeLights(service.lights()), "green unknown, red unknown, yellow unknown");
}

// Our own lamp's info report is never sent to another maker's lamp.
TEST(OneLightLamp, IsNeverAskedForOurLampsInfo) {
    sim::SimulatedBus bus;
    sim::SimDevice& lamp = bus.addDevice("blink1", 0x27B8, 0x01ED, 0xFF00, 1);
    lamp.acceptsReports = true;
    lamp.infoReply[0] = 4;
    LampService service(bus);
    ASSERT_TRUE(service.probe());
    EXPECT_EQ(service.lamp().layout(), 0);
}

}  // namespace
}  // namespace tavirel
