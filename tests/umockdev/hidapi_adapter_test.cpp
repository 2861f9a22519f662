// The hidapi adapter, in this process, against emulated devices.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "hid/hidapi/hidapi_platform.h"
#include "lamp/lamp_device.h"
#include "lamp/lamp_record.h"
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

    // Opened straight away, the ids come from the handle; after a list that
    // saw the same plugging-in of the node, from that list: either way each
    // node's own.
    for (const bool listedFirst : {false, true}) {
        SCOPED_TRACE(listedFirst ? "after a list" : "unlisted");
        hidapi::HidapiPlatform platform;
        if (listedFirst) {
            ASSERT_EQ(listedPaths(platform), nodes);
        }
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            SCOPED_TRACE(nodes[i]);
            const int opensBefore = bed.opens(nodes[i]);
            auto device = platform.open(nodes[i]).device;
            ASSERT_NE(device, nullptr);
            const auto attributes = device->attributes();
            const auto caps = device->capabilities();
            ASSERT_TRUE(attributes && caps);
            EXPECT_EQ(attributes->vendorId, cases[i].vendor);
            EXPECT_EQ(attributes->productId, cases[i].product);
            EXPECT_EQ(caps->usagePage, cases[i].usagePage);
            EXPECT_EQ(caps->usage, cases[i].usage);
            EXPECT_EQ(bed.opens(nodes[i]) - opensBefore, 1);
        }
    }
}

// The same node, pulled out and plugged back in, is another plugging-in;
// opened twice in one plugging-in, the same.
TEST_F(HidapiAdapter, TellsOnePluggingInFromTheNext) {
    const auto lamp = bed.addLamp();
    const auto other = bed.addLamp();
    hidapi::HidapiPlatform platform;
    const auto plugging = [&](const std::string& node) {
        auto device = platform.open(node).device;
        return device ? device->plugging() : std::nullopt;
    };
    const auto first = plugging(lamp);
    ASSERT_TRUE(first && !first->empty());
    EXPECT_EQ(plugging(lamp), first) << "a second open of the same plugging-in";
    EXPECT_NE(plugging(other), first) << "another node";

    bed.unplug(lamp);
    bed.replug(lamp);
    const auto second = plugging(lamp);
    ASSERT_TRUE(second);
    EXPECT_NE(second, first) << "plugged back in under the same node";
    EXPECT_EQ(plugging(lamp), second);
}

TEST_F(HidapiAdapter, MovesSixteenByteFeatureReportsBothWays) {
    const auto lamp = bed.addLamp(0x0004);
    bed.withDevice(lamp, [](sim::SimDevice& d) { d.infoReply[15] = 0xA5; });
    hidapi::HidapiPlatform platform;
    auto device = platform.open(lamp).device;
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

// The bytes on the wire, as the emulated kernel saw them, against numbers
// written out here: the info read asks report 104 with 16 bytes, and a write
// carries all 16 bytes. Neither side's constants are used, so a wrong id or
// length in the adapter or the core shows.
TEST_F(HidapiAdapter, PutsTheLampsReportsOnTheWireWithSixteenBytes) {
    std::string directory = (std::filesystem::temp_directory_path() / "tavirel-wire-XXXXXX").string();
    ASSERT_NE(mkdtemp(directory.data()), nullptr);
    // Removed however the test ends.
    const std::unique_ptr<const std::string, void (*)(const std::string*)> removal(
        &directory, [](const std::string* path) { std::filesystem::remove_all(*path); });
    bed.logTransfersTo(directory);
    const auto lamp = bed.addLamp(0x0004);
    hidapi::HidapiPlatform platform;
    LampDevice device(platform);
    ASSERT_TRUE(device.findLamp());
    ASSERT_TRUE(device.readLampInfo());
    ASSERT_TRUE(device.sendPacket({101, 20, 7, 0}));
    ASSERT_TRUE(device.sendPacket({102, 12, 4, 0}));
    device.closeLamp();

    std::ifstream log(directory + "/hidraw0.log");
    std::vector<std::string> lines;
    for (std::string line; std::getline(log, line);) lines.push_back(line);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "get 16: 104 ok",
                         "set 16: 101 20 7 0 0 0 0 0 0 0 0 0 0 0 0 0 ok",
                         "set 16: 102 12 4 0 0 0 0 0 0 0 0 0 0 0 0 0 ok",
                     }));
    // The lamp's whole 16-byte reply came back.
    EXPECT_EQ(device.layout(), 0x0004);
}

// Reports of other lengths than the lamp's, and output reports, reach the
// node as given and in order: an unnumbered 8-byte output report goes out as
// 9 bytes (hidraw takes the 0 in front), a 64-byte one as 65, a numbered
// 8-byte feature report as 9. Each write counts as done.
TEST_F(HidapiAdapter, WritesOutputReportsAndFeatureReportsOfEachLength) {
    std::string directory = (std::filesystem::temp_directory_path() / "tavirel-wire-XXXXXX").string();
    ASSERT_NE(mkdtemp(directory.data()), nullptr);
    const std::unique_ptr<const std::string, void (*)(const std::string*)> removal(
        &directory, [](const std::string* path) { std::filesystem::remove_all(*path); });
    bed.logTransfersTo(directory, testbed::LampTestbed::LogStamps::Monotonic);
    const auto node = bed.addDevice(0x1209, 0x0001, 0xFF00, 0x0001);
    bed.withDevice(node, [](sim::SimDevice& d) { d.acceptsReports = true; });
    hidapi::HidapiPlatform platform;
    auto device = platform.open(node).device;
    ASSERT_NE(device, nullptr);

    const std::vector<std::uint8_t> shortOutput{0, 1, 255, 0, 0, 0, 0, 0, 0};
    std::vector<std::uint8_t> longOutput(65, 0);
    longOutput[1] = 0x10;
    longOutput[64] = 0xAB;
    const std::vector<std::uint8_t> feature{1, 'n', 10, 20, 30, 0, 0, 0, 0};
    EXPECT_TRUE(device->writeOutput(shortOutput));
    EXPECT_TRUE(device->setFeature(feature));
    EXPECT_TRUE(device->writeOutput(longOutput));

    const sim::SimDevice seen = bed.snapshot(node);
    EXPECT_EQ(seen.outputs, (std::vector<std::vector<std::uint8_t>>{shortOutput, longOutput}));
    ASSERT_EQ(seen.reports.size(), 1u);
    EXPECT_EQ(seen.reports[0].length, 9u);

    std::ifstream log(directory + "/hidraw0.log");
    std::vector<std::string> lines;
    std::vector<double> stamps;
    for (std::string line; std::getline(log, line);) {
        const auto at = line.rfind(" at ");
        ASSERT_NE(at, std::string::npos) << line;
        stamps.push_back(std::stod(line.substr(at + 4)));
        lines.push_back(line.substr(0, at));
    }
    std::string longLine = "out 65: 0 16";
    for (int i = 2; i < 64; ++i) longLine += " 0";
    longLine += " 171 ok";
    EXPECT_EQ(lines, (std::vector<std::string>{"out 9: 0 1 255 0 0 0 0 0 0 ok",
                                               "set 9: 1 110 10 20 30 0 0 0 0 ok", longLine}));
    ASSERT_EQ(stamps.size(), 3u);
    EXPECT_LE(stamps[0], stamps[1]);
    EXPECT_LE(stamps[1], stamps[2]);
}

// A device that refuses the report, and one pulled out, fail the write.
TEST_F(HidapiAdapter, ReportsFailedOutputReports) {
    const auto refusing = bed.addDevice(0x1209, 0x0001, 0xFF00, 0x0001);
    const auto pulled = bed.addDevice(0x1209, 0x0002, 0xFF00, 0x0001);
    bed.withDevice(refusing, [](sim::SimDevice& d) {
        d.acceptsReports = true;
        d.writesFail = true;
    });
    bed.withDevice(pulled, [](sim::SimDevice& d) { d.acceptsReports = true; });
    hidapi::HidapiPlatform platform;
    auto first = platform.open(refusing).device;
    auto second = platform.open(pulled).device;
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    const std::vector<std::uint8_t> report{0, 1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_FALSE(first->writeOutput(report));
    bed.unplug(pulled);
    EXPECT_FALSE(second->writeOutput(report));
    EXPECT_TRUE(bed.snapshot(pulled).outputs.empty());
}

TEST_F(HidapiAdapter, ReportsFailedTransfers) {
    const auto lamp = bed.addLamp();
    bed.withDevice(lamp, [](sim::SimDevice& d) {
        d.infoReadFails = true;
        d.writesFail = true;
    });
    hidapi::HidapiPlatform platform;
    auto device = platform.open(lamp).device;
    ASSERT_NE(device, nullptr);
    Report report{kReportInfo};
    EXPECT_FALSE(device->getFeature(report));
    EXPECT_FALSE(device->setFeature(encode({kReportCommand, CMD_LED_STATE, 1, 0})));
}

TEST_F(HidapiAdapter, OpenFailsForARefusedOrMissingNode) {
    const auto lamp = bed.addLamp();
    bed.refuseOpens(lamp);
    hidapi::HidapiPlatform platform;
    EXPECT_EQ(platform.open(lamp).device, nullptr);
    const HidOpenResult missing = platform.open("/dev/hidraw4");
    EXPECT_EQ(missing.device, nullptr);
    EXPECT_EQ(missing.failure, OpenFailure::Missing);
}

TEST_F(HidapiAdapter, PulledDeviceLeavesTheListAndComesBackInPlace) {
    const auto first = bed.addLamp();
    const auto second = bed.addLamp();
    hidapi::HidapiPlatform platform;
    auto held = platform.open(first).device;
    ASSERT_NE(held, nullptr);

    bed.unplug(first);
    EXPECT_EQ(listedPaths(platform), std::vector<std::string>{second});
    EXPECT_EQ(platform.open(first).device, nullptr);
    EXPECT_FALSE(held->setFeature(encode({kReportCommand, CMD_LED_STATE, 1, 0})));

    bed.replug(first);
    EXPECT_EQ(listedPaths(platform), (std::vector<std::string>{first, second}));
    auto reopened = platform.open(first).device;
    ASSERT_NE(reopened, nullptr);
    EXPECT_TRUE(reopened->setFeature(encode({kReportCommand, CMD_LED_STATE, 1, 0})));
    EXPECT_EQ(bed.snapshot(first).reports.size(), 1u);
}

TEST_F(HidapiAdapter, CoreFindsTheLampBehindItsOtherInterface) {
    const auto other = bed.addDevice(kLampVendorId, kLampProductIds[0], kLampUsagePage, 1);
    const auto lamp = bed.addLamp();
    hidapi::HidapiPlatform platform;
    LampDevice device(platform);
    ASSERT_TRUE(device.findLamp());
    EXPECT_EQ(device.path(), lamp);
    EXPECT_EQ(listLamps(platform), std::vector<std::string>{lamp});
    EXPECT_EQ(bed.opens(other), 2);
}

// Three lamps as sysfs shows them: two with serials, one without, on ports
// of two buses and a hub; the records take each one's serial, port and
// strings from the real hidapi and sysfs, and open nothing. hidapi lists in
// the order of the devices' sysfs paths, so bus 1 comes before bus 3.
TEST_F(HidapiAdapter, RecordsCarrySerialPortAndStringsFromSysfs) {
    const auto onHub = bed.addLamp(0, 0xB080, {"A1", "3-1.4"});
    const auto mouse = bed.addDevice(0x046D, 0xC077, 0x0001, 0x0002, {"M1", "3-2"});
    const auto noSerial = bed.addLamp(0, 0xB080, {"", "1-2"});
    const auto other = bed.addLamp(4, 0xA080, {"C3", "1-3"});
    hidapi::HidapiPlatform platform;

    const auto records = lampRecords(platform);

    ASSERT_EQ(records.size(), 3u);
    const std::vector<std::string> paths{records[0].path, records[1].path, records[2].path};
    EXPECT_EQ(paths, (std::vector<std::string>{noSerial, other, onHub}));
    EXPECT_EQ(records[0].serial, "") << "an empty HID_UNIQ is no serial";
    EXPECT_EQ(records[0].port, "1-2");
    EXPECT_EQ(records[0].id, "1-2");
    EXPECT_EQ(records[1].serial, "C3");
    EXPECT_EQ(records[1].port, "1-3");
    EXPECT_EQ(records[1].identity.attributes.productId, 0xA080);
    EXPECT_EQ(records[2].serial, "A1");
    EXPECT_EQ(records[2].port, "3-1.4");
    EXPECT_EQ(records[2].id, "A1");
    EXPECT_EQ(records[2].identity.manufacturer, "Tavirel testbed");
    EXPECT_EQ(records[2].identity.product, "Emulated HID device");
    for (const auto& node : {onHub, mouse, noSerial, other}) EXPECT_EQ(bed.opens(node), 0) << node;
}

}  // namespace
}  // namespace tavirel
