#include "lamp/lamp_device.h"
#include "hid/sim/simulated_bus.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace tavirel {
namespace {

using sim::SimDevice;
using sim::SimulatedBus;

struct DiscoveryCase {
    std::string name;
    std::function<void(SimulatedBus&)> plugIn;
    std::string expectedPath;  // empty: no lamp
};

void PrintTo(const DiscoveryCase& c, std::ostream* os) {
    *os << c.name;
}

class Discovery : public ::testing::TestWithParam<DiscoveryCase> {};

TEST_P(Discovery, FindsTheFirstInterfaceThatIsTheLampAndLeavesNothingElseOpen) {
    SimulatedBus bus;
    GetParam().plugIn(bus);
    LampDevice lamp(bus);

    const bool found = lamp.findLamp();
    const std::string& want = GetParam().expectedPath;
    if (want.empty()) {
        EXPECT_FALSE(found);
        EXPECT_FALSE(lamp.isOpen());
        EXPECT_EQ(bus.openHandles(), 0) << "a rejected candidate was left open";
    } else {
        EXPECT_TRUE(found);
        EXPECT_EQ(lamp.path(), want);
        EXPECT_EQ(bus.openHandles(), 1) << "rejected candidates must be closed";
    }
    EXPECT_EQ(bus.openLists(), 0) << "the interface list must be released after the search";
    lamp.closeLamp();
    EXPECT_EQ(bus.openHandles(), 0);
}

const DiscoveryCase kDiscoveryCases[] = {
    {"EmptyBus", [](SimulatedBus&) {}, ""},
    {"LampAlone", [](SimulatedBus& bus) { bus.addLamp("lamp"); }, "lamp"},
    {"SecondProductId", [](SimulatedBus& bus) { bus.addLamp("lamp", 0, 0xA080); }, "lamp"},
    {"OtherProductOfTheVendor", [](SimulatedBus& bus) { bus.addLamp("lamp", 0, 0xB081); }, ""},
    {"OtherVendor", [](SimulatedBus& bus) { bus.addDevice("mouse", 0x046D, 0xB080, 0xFF00, 0); }, ""},
    {"OtherUsagePage", [](SimulatedBus& bus) { bus.addDevice("x", 0x0FC5, 0xB080, 0xFF01, 0); }, ""},
    {"LampsOtherInterfaceWithUsageOne",
     [](SimulatedBus& bus) { bus.addDevice("lamp-if1", 0x0FC5, 0xB080, 0xFF00, 1); }, ""},
    {"TwoLampsFirstWins",
     [](SimulatedBus& bus) {
         bus.addLamp("first", 4);
         bus.addLamp("second");
     },
     "first"},
    {"SkipsEveryKindOfRejectedCandidate",
     [](SimulatedBus& bus) {
         bus.addDevice("keyboard", 0x046D, 0xC31C, 0x0001, 6);
         bus.addDevice("usage-one", 0x0FC5, 0xB080, 0xFF00, 1);
         bus.addLamp("wrong-product", 0, 0x1234);
         bus.addLamp("held-exclusively").openFails = true;
         bus.addLamp("no-attributes").attributesFail = true;
         bus.addLamp("no-caps").capabilitiesFail = true;
         bus.addLamp("lamp");
     },
     "lamp"},
    {"EnumerationFailingEarlyEndsTheSearch",
     [](SimulatedBus& bus) {
         bus.addDevice("keyboard", 0x046D, 0xC31C, 0x0001, 6);
         bus.addLamp("lamp");
         bus.enumerationFailsAt = 1;
     },
     ""},
    {"AnInterfaceThatCannotBeNamedIsSkipped",
     [](SimulatedBus& bus) {
         bus.addLamp("unnamed");
         bus.addLamp("lamp");
         bus.unnamedAt = 0;
     },
     "lamp"},
    {"ListingFails",
     [](SimulatedBus& bus) {
         bus.addLamp("lamp");
         bus.listingFails = true;
     },
     ""},
    {"UnpluggedLampIsNotListed",
     [](SimulatedBus& bus) {
         bus.addLamp("gone");
         bus.addLamp("here");
         bus.unplug("gone");
     },
     "here"},
};

INSTANTIATE_TEST_SUITE_P(Lamp, Discovery, ::testing::ValuesIn(kDiscoveryCases),
                         [](const auto& testInfo) { return testInfo.param.name; });

class LampAccess : public ::testing::Test {
protected:
    SimulatedBus bus;
    LampDevice lamp{bus};
};

TEST_F(LampAccess, FailedInfoReadClearsOnlyTheLayoutWord) {
    SimDevice& device = bus.addLamp("lamp", 0x0104);  // both bytes of the layout word set
    for (std::size_t i = 2; i < 16; ++i) device.infoReply[i] = static_cast<std::uint8_t>(0xA0 + i);

    ASSERT_TRUE(lamp.findLamp());
    EXPECT_TRUE(lamp.readLampInfo());
    EXPECT_EQ(lamp.layout(), 0x0104);
    const LampInfo good = lamp.info();
    lamp.closeLamp();

    device.infoReadFails = true;
    ASSERT_TRUE(lamp.findLamp());
    EXPECT_FALSE(lamp.readLampInfo());
    EXPECT_EQ(lamp.layout(), 0);
    for (std::size_t i = 2; i < 16; ++i) EXPECT_EQ(lamp.info()[i], good[i]) << "byte " << i;
}

// The length is the platform interface's fixed span; the bytes are what
// must travel, report id first.
TEST_F(LampAccess, ReportOneHundredOneGoesOutAsItsBytesThenZeros) {
    SimDevice& device = bus.addLamp("lamp");
    ASSERT_TRUE(lamp.findLamp());
    EXPECT_TRUE(lamp.sendPacket({101, 20, 7, 0}));
    ASSERT_EQ(device.reports.size(), 1u);
    EXPECT_EQ(device.reports[0].bytes, (Report{101, 20, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(LampAccess, WithoutALampNothingIsSentAndClosingIsHarmless) {
    SimDevice& other = bus.addDevice("lamp-if1", 0x0FC5, 0xB080, 0xFF00, 1);
    other.acceptsReports = true;
    ASSERT_FALSE(lamp.findLamp());
    EXPECT_FALSE(lamp.sendPacket({102, 12, 1, 0}));
    EXPECT_TRUE(other.reports.empty());
    lamp.closeLamp();
    EXPECT_EQ(bus.openHandles(), 0);
}

TEST_F(LampAccess, ClosingTwiceClosesOnce) {
    bus.addLamp("lamp");
    ASSERT_TRUE(lamp.findLamp());
    EXPECT_EQ(bus.openHandles(), 1);
    lamp.closeLamp();
    lamp.closeLamp();
    EXPECT_EQ(bus.openHandles(), 0);
    EXPECT_FALSE(lamp.isOpen());
}

TEST_F(LampAccess, OpeningAPathChecksItsIdentity) {
    bus.addDevice("lamp-if1", 0x0FC5, 0xB080, 0xFF00, 1);
    bus.addLamp("lamp");
    EXPECT_FALSE(lamp.openLampAt("lamp-if1"));
    EXPECT_FALSE(lamp.openLampAt("no-such-path"));
    EXPECT_EQ(bus.openHandles(), 0);
    EXPECT_TRUE(lamp.openLampAt("lamp"));
    EXPECT_EQ(lamp.path(), "lamp");
}

TEST_F(LampAccess, AttributesAreThoseOfTheOpenLampOnly) {
    bus.addLamp("lamp", 0, 0xA080);
    EXPECT_FALSE(lamp.attributes());
    ASSERT_TRUE(lamp.openLampAt("lamp"));
    const auto attributes = lamp.attributes();
    ASSERT_TRUE(attributes);
    EXPECT_EQ(attributes->vendorId, kLampVendorId);
    EXPECT_EQ(attributes->productId, 0xA080);
    lamp.closeLamp();
    EXPECT_FALSE(lamp.attributes());
}

TEST_F(LampAccess, ListingNamesEveryLampInOrder) {
    bus.addLamp("a");
    bus.addDevice("lamp-if1", 0x0FC5, 0xB080, 0xFF00, 1);
    bus.addLamp("b", 4, 0xA080);
    bus.addLamp("busy").openFails = true;
    EXPECT_EQ(listLamps(bus), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(bus.openHandles(), 0);
    EXPECT_EQ(bus.openLists(), 0);
}

TEST_F(LampAccess, ListingGoesOnPastAnInterfaceThatCannotBeNamed) {
    bus.addLamp("a");
    bus.addLamp("unnamed");
    bus.addLamp("b");
    bus.unnamedAt = 1;
    EXPECT_EQ(listLamps(bus), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(bus.totalOpens(), 2) << "nothing is opened for the unnamed interface";
}

}  // namespace
}  // namespace tavirel
