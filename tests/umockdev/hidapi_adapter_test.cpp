// The hidapi adapter, in this process, against emulated devices.
#include <gtest/gtest.h>

#include "hid/hidapi/hidapi_platform.h"
#include "lamp/lamp_device.h"
#include "tests/umockdev/lamp_testbed.h"

namespace tavirel {
namespace {

std::vector<std::string> listedPaths(HidPlatform& platform) {
    std::vector<std::string> paths;
    auto list = platform.listInterfaces();
    if (!list) return paths;
    for (std::size_t i = 0; auto path = list->path(i); ++i) paths.push_back(*path);
    return paths;
}

class HidapiAdapter : public testing::Test {
protected:
    testbed::LampTestbed bed;
};

TEST_F(HidapiAdapter, ListsEveryInterfaceOnceInPluggingOrder) {
    const auto mouse = bed.addDevice(0x046D, 0xC077, 0x0001, 0x0002);
    const auto lamp = bed.addLamp();
    hidapi::HidapiPlatform platform;
    EXPECT_EQ(listedPaths(platform), (std::vector<std::string>{mouse, lamp}));
}

TEST_F(HidapiAdapter, EmptyBusListsNothing) {
    hidapi::HidapiPlatform platform;
    EXPECT_EQ(listedPaths(platform), std::vector<std::string>{});
}

TEST_F(HidapiAdapter, ReadsIdentityFromTheOpenedHandle) {
    struct Case {
        std::uint16_t vendor, product, usagePage, usage;
    };
    const Case cases[] = {
        {0x0FC5, 0xB080, 0xFF00, 0x0000}, {0x0FC5, 0xA080, 0xFF00, 0x0001}, {0x046D, 0xC077, 0x0001, 0x0002}};
    std::vector<std::string> nodes;
    for (const Case& c : cases) nodes.push_back(bed.addDevice(c.vendor, c.product, c.usagePage, c.usage));

    hidapi::HidapiPlatform platform;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        SCOPED_TRACE(nodes[i]);
        auto device = platform.open(nodes[i]);
        ASSERT_NE(device, nullptr);
        const auto attributes = device->attributes();
        const auto caps = device->capabilities();
        ASSERT_TRUE(attributes && caps);
        EXPECT_EQ(attributes->vendorId, cases[i].vendor);
        EXPECT_EQ(attributes->productId, cases[i].product);
        EXPECT_EQ(caps->usagePage, cases[i].usagePage);
        EXPECT_EQ(caps->usage, cases[i].usage);
        EXPECT_EQ(bed.opens(nodes[i]), 1);
    }
}

TEST_F(HidapiAdapter, MovesSixteenByteFeatureReportsBothWays) {
    const auto lamp = bed.addLamp(0x0004);
    bed.withDevice(lamp, [](sim::SimDevice& d) { d.infoReply[15] = 0xA5; });
    hidapi::HidapiPlatform platform;
    auto device = platform.open(lamp);
    ASSERT_NE(device, nullptr);

    Report info{kReportInfo};
    ASSERT_TRUE(device->getFeature(info));
    EXPECT_EQ(info, bed.snapshot(lamp).infoReply);

    const Report write = encode({kReportCommand, CMD_LED_STATE, 0x04, 0});
    ASSERT_TRUE(device->setFeature(write));
    const auto seen = bed.snapshot(lamp);
    ASSERT_EQ(seen.reports.size(), 1u);
    EXPECT_EQ(seen.reports[0].bytes, write);
    EXPECT_TRUE(seen.lit(Colour::Red));
}

TEST_F(HidapiAdapter, ReportsFailedTransfers) {
    const auto lamp = bed.addLamp();
    bed.withDevice(lamp, [](sim::SimDevice& d) {
        d.infoReadFails = true;
        d.writesFail = true;
    });
    hidapi::HidapiPlatform platform;
    auto device = platform.open(lamp);
    ASSERT_NE(device, nullptr);
    Report report{kReportInfo};
    EXPECT_FALSE(device->getFeature(report));
    EXPECT_FALSE(device->setFeature(encode({kReportCommand, CMD_LED_STATE, 1, 0})));
}

TEST_F(HidapiAdapter, OpenFailsForARefusedOrMissingNode) {
    const auto lamp = bed.addLamp();
    bed.refuseOpens(lamp);
    hidapi::HidapiPlatform platform;
    EXPECT_EQ(platform.open(lamp), nullptr);
    EXPECT_EQ(platform.open("/dev/hidraw4"), nullptr);
}

TEST_F(HidapiAdapter, PulledDeviceLeavesTheListAndComesBackInPlace) {
    const auto first = bed.addLamp();
    const auto second = bed.addLamp();
    hidapi::HidapiPlatform platform;
    auto held = platform.open(first);
    ASSERT_NE(held, nullptr);

    bed.unplug(first);
    EXPECT_EQ(listedPaths(platform), std::vector<std::string>{second});
    EXPECT_EQ(platform.open(first), nullptr);
    EXPECT_FALSE(held->setFeature(encode({kReportCommand, CMD_LED_STATE, 1, 0})));

    bed.replug(first);
    EXPECT_EQ(listedPaths(platform), (std::vector<std::string>{first, second}));
    auto reopened = platform.open(first);
    ASSERT_NE(reopened, nullptr);
    EXPECT_TRUE(reopened->setFeature(encode({kReportCommand, CMD_LED_STATE, 1, 0})));
    EXPECT_EQ(bed.snapshot(first).reports.size(), 1u);
}

TEST_F(HidapiAdapter, CoreFindsTheLampBehindItsOtherInterface) {
    const auto other = bed.addDevice(kLampVendorId, kLampProductIds[0], kLampUsagePage, 1);
    const auto lamp = bed.addLamp();
    hidapi::HidapiPlatform platform;
    LampDevice device(platform);
    ASSERT_EQ(device.findLamp(), 0);
    EXPECT_EQ(device.path(), lamp);
    EXPECT_EQ(listLamps(platform), std::vector<std::string>{lamp});
    EXPECT_EQ(bed.opens(other), 2);
}

}  // namespace
}  // namespace tavirel
