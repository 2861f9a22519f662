// The long-lived programs' HID platform (hidapi with its list of interfaces
// kept between searches, hid/hidapi/kept_list_platform.h) against emulated
// lamps: whatever is plugged, pulled or swapped between two commands, the
// next command goes to the lamp a fresh search would find.
#include <gtest/gtest.h>

#include "hid/hidapi/hidapi_platform.h"
#include "hid/hidapi/hidraw_watch.h"
#include "hid/hidapi/kept_list_platform.h"
#include "lamp/lamp_record.h"
#include "lamp/lamp_service.h"
#include "tests/umockdev/lamp_testbed.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace tavirel {
namespace {

class KeptList : public testing::Test {
protected:
    // Made after the first devices are plugged, as a tray starts on a bus
    // that has some already.
    void start() {
        auto watch = std::make_shared<hidapi::HidrawWatch>();
        platform = std::make_unique<hidapi::KeptListPlatform>(std::make_unique<hidapi::HidapiPlatform>(),
                                                              [watch] { return watch->changed(); });
        service = std::make_unique<LampService>(*platform);
    }
    CommandResult redOn() { return service->run(Operation::RedOn, true); }
    std::size_t reports(const std::string& node) { return bed.snapshot(node).reports.size(); }

    testbed::LampTestbed bed;
    std::unique_ptr<hidapi::KeptListPlatform> platform;
    std::unique_ptr<LampService> service;
};

// red on with auto-off: four reports.
constexpr std::size_t kRedOnReports = 4;

TEST_F(KeptList, SwapBetweenTwoCommandsGoesToTheNewLamp) {
    const auto first = bed.addLamp();
    start();
    ASSERT_EQ(redOn(), CommandResult::Done);
    EXPECT_EQ(reports(first), kRedOnReports);

    bed.unplug(first);
    const auto second = bed.addLamp();
    ASSERT_EQ(redOn(), CommandResult::Done) << "the lamp swapped in between two commands was not found";
    EXPECT_EQ(reports(second), kRedOnReports);
    EXPECT_EQ(reports(first), kRedOnReports) << "the pulled lamp got more";
}

TEST_F(KeptList, PulledLampIsNoLampAndFoundAgainWhenPluggedBack) {
    const auto lamp = bed.addLamp();
    start();
    ASSERT_EQ(redOn(), CommandResult::Done);

    bed.unplug(lamp);
    EXPECT_EQ(redOn(), CommandResult::NoLamp);
    EXPECT_EQ(redOn(), CommandResult::NoLamp) << "a kept empty list must not hide that nothing came back";

    bed.replug(lamp);
    ASSERT_EQ(redOn(), CommandResult::Done);
    EXPECT_EQ(reports(lamp), 2 * kRedOnReports);
}

TEST_F(KeptList, LampPluggedWhereNoneWasIsFound) {
    const auto mouse = bed.addDevice(0x046D, 0xC077, 0x0001, 0x0002);
    start();
    EXPECT_EQ(redOn(), CommandResult::NoLamp);

    const auto lamp = bed.addLamp();
    ASSERT_EQ(redOn(), CommandResult::Done);
    EXPECT_EQ(reports(lamp), kRedOnReports);
    EXPECT_EQ(reports(mouse), 0u);
}

// The kept list alone would still open the second lamp, which works: only the
// watch on /dev tells that the first one, which comes before it, is back.
TEST_F(KeptList, FirstLampWinsAgainOnceItIsPluggedBack) {
    const auto first = bed.addLamp();
    const auto second = bed.addLamp();
    start();
    ASSERT_EQ(redOn(), CommandResult::Done);
    EXPECT_EQ(reports(first), kRedOnReports);

    // Twice: the first search after the pull drops the list it cannot open,
    // the second keeps one that has only the second lamp.
    bed.unplug(first);
    ASSERT_EQ(redOn(), CommandResult::Done);
    ASSERT_EQ(redOn(), CommandResult::Done);
    EXPECT_EQ(reports(second), 2 * kRedOnReports);

    bed.replug(first);
    ASSERT_EQ(redOn(), CommandResult::Done);
    EXPECT_EQ(reports(first), 2 * kRedOnReports) << "the first lamp in the bus's order did not win";
    EXPECT_EQ(reports(second), 2 * kRedOnReports);
}

TEST_F(KeptList, AnotherDeviceOnTheLampsNodeSendsTheSearchOn) {
    const auto lamp = bed.addLamp();
    const auto other = bed.addLamp();
    start();
    ASSERT_EQ(redOn(), CommandResult::Done);
    EXPECT_EQ(reports(lamp), kRedOnReports);

    // The first lamp stalls every open now, as when another program holds it.
    bed.refuseOpens(lamp);
    ASSERT_EQ(redOn(), CommandResult::Done);
    EXPECT_EQ(reports(other), kRedOnReports);
}

// The lamp cannot be asked what it shows: plugged back in between two
// commands, it may show anything, and only what is sent since is known.
TEST_F(KeptList, LampPluggedBackInBetweenTwoCommandsShowsWhatIsSentSinceOnly) {
    const auto lamp = bed.addLamp();
    start();
    ASSERT_EQ(redOn(), CommandResult::Done);
    ASSERT_EQ(describeLights(service->lights()), "green off, red on, yellow off");

    bed.unplug(lamp);
    bed.replug(lamp);
    ASSERT_EQ(service->run(Operation::GreenOn, false), CommandResult::Done);
    EXPECT_EQ(describeLights(service->lights()), "green on, red unknown, yellow unknown");

    ASSERT_EQ(service->run(Operation::YellowBlink, false), CommandResult::Done);
    EXPECT_EQ(describeLights(service->lights()), "green on, red unknown, yellow blink")
        << "the same plugging-in: what was sent to it stays known";
}

// A listing walks the kept list to its end, and so on into a fresh one: that
// must not name a lamp twice, or each lamp's serial would look shared and
// every id fall back to the path. Listed thrice after each change: the list
// made afresh, then twice the kept one.
TEST_F(KeptList, ListingNamesEachLampOnceByItsSerialAfterAChange) {
    const auto first = bed.addLamp();
    bed.addLamp();
    start();
    // In the bus's order, which a re-plug may change.
    const auto ids = [this] {
        std::vector<std::string> listed;
        for (const LampRecord& record : lampRecords(*platform)) {
            listed.push_back(record.id +
                             (record.idKind == LampIdKind::Serial ? " by serial" : " not by serial"));
        }
        std::ranges::sort(listed);
        return listed;
    };
    const std::vector<std::string> two{"TB1 by serial", "TB2 by serial"};
    for (int round = 0; round < 3; ++round) EXPECT_EQ(ids(), two) << "at start, listing " << round;

    bed.unplug(first);
    bed.replug(first);
    for (int round = 0; round < 3; ++round) EXPECT_EQ(ids(), two) << "after a re-plug, listing " << round;

    bed.addLamp();
    const std::vector<std::string> three{"TB1 by serial", "TB2 by serial", "TB3 by serial"};
    for (int round = 0; round < 3; ++round)
        EXPECT_EQ(ids(), three) << "after a third lamp came, listing " << round;
}

// Without the watch's word the list is kept: a quiet /dev must read as quiet,
// or the list would be made afresh for every command.
TEST(HidrawWatch, SaysWhenAHidrawNodeCameOrWentAndOnlyThen) {
    testbed::LampTestbed bed;
    const auto lamp = bed.addLamp();
    hidapi::HidrawWatch watch;
    EXPECT_FALSE(watch.changed()) << "nothing happened since the watch began";
    const auto other = bed.addLamp();
    EXPECT_TRUE(watch.changed()) << "a plugged lamp went unseen";
    EXPECT_FALSE(watch.changed()) << "the plug was told twice";
    bed.unplug(lamp);
    EXPECT_TRUE(watch.changed()) << "a pulled lamp went unseen";
    bed.replug(lamp);
    EXPECT_TRUE(watch.changed()) << "a lamp plugged back went unseen";
    EXPECT_FALSE(watch.changed());
    EXPECT_NE(other, lamp);
}

}  // namespace
}  // namespace tavirel
