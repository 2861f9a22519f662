// Lamps as records: which interfaces become records, in which order, and the
// id each gets among the lamps attached.
#include "lamp/lamp_record.h"
#include "hid/sim/simulated_bus.h"
#include "lamp/maker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavirel {
namespace {

using sim::SimDevice;
using sim::SimulatedBus;

SimDevice& lamp(SimulatedBus& bus, std::string path, std::string serial, std::string port) {
    SimDevice& device = bus.addLamp(std::move(path));
    device.serial = std::move(serial);
    device.port = std::move(port);
    return device;
}

TEST(LampRecords, OnlyLampsInListOrderWithWhatTheListSaysAndNothingOpened) {
    SimulatedBus bus;
    bus.addDevice("mouse", 0x046D, 0xC077, 0x0001, 0x0002);
    SimDevice& first = lamp(bus, "/dev/hidraw1", "A1", "3-1.4");
    first.manufacturer = "Varnor";
    first.product = "Signal lamp";
    bus.addDevice("lamp-if1", 0x0FC5, 0xB080, 0xFF00, 1);  // the lamp's other interface
    lamp(bus, "/dev/hidraw3", "", "3-2").productId = 0xA080;

    const std::vector<LampRecord> records = lampRecords(bus);

    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].index, 0u);
    EXPECT_EQ(records[0].path, "/dev/hidraw1");
    EXPECT_EQ(records[0].serial, "A1");
    EXPECT_EQ(records[0].port, "3-1.4");
    EXPECT_EQ(records[0].identity.manufacturer, "Varnor");
    EXPECT_EQ(records[0].identity.product, "Signal lamp");
    EXPECT_EQ(records[0].maker, MAKER_NAME);
    EXPECT_FALSE(records[0].model.empty());
    EXPECT_EQ(records[1].index, 1u);
    EXPECT_EQ(records[1].path, "/dev/hidraw3");
    EXPECT_EQ(records[1].identity.attributes.productId, 0xA080);
    EXPECT_EQ(bus.totalOpens(), 0) << "the list's ids are enough: no interface is opened";
    EXPECT_EQ(bus.openLists(), 0);
}

TEST(LampRecords, ListingFaultsEndOrSkipAsASearchDoes) {
    SimulatedBus bus;
    lamp(bus, "a", "A", "1-1");
    lamp(bus, "b", "B", "1-2");
    lamp(bus, "c", "C", "1-3");
    bus.unnamedAt = 0;
    bus.enumerationFailsAt = 2;
    const auto records = lampRecords(bus);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].path, "b");
    EXPECT_EQ(records[0].index, 0u) << "the index counts lamps, not interfaces";

    bus.listingFails = true;
    EXPECT_TRUE(lampRecords(bus).empty());
}

// A platform whose list names paths only (no ids): each is opened, as a
// search would, to tell whether it is a lamp.
class PathsOnly final : public HidPlatform {
public:
    explicit PathsOnly(SimulatedBus& bus) : bus_(bus) {}
    std::unique_ptr<HidInterfaceList> listInterfaces() override {
        struct List final : HidInterfaceList {
            std::unique_ptr<HidInterfaceList> inner;
            std::optional<std::string> path(std::size_t index) override { return inner->path(index); }
        };
        auto list = std::make_unique<List>();
        list->inner = bus_.listInterfaces();
        return list;
    }
    HidOpenResult open(const std::string& path) override { return bus_.open(path); }

private:
    SimulatedBus& bus_;
};

TEST(LampRecords, WithoutTheListsIdsEachInterfaceIsOpenedAndClosed) {
    SimulatedBus bus;
    bus.addDevice("mouse", 0x046D, 0xC077, 0x0001, 0x0002);
    lamp(bus, "lamp", "A", "1-1");
    bus.addLamp("held").openFails = true;
    PathsOnly platform(bus);

    const auto records = lampRecords(platform);

    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].path, "lamp");
    EXPECT_EQ(records[0].id, "lamp") << "no serial or port without the list's word";
    EXPECT_EQ(bus.totalOpens(), 2);
    EXPECT_EQ(bus.openHandles(), 0);
}

struct IdCase {
    std::string name;
    std::vector<std::pair<std::string, std::string>> serialAndPort;  // one lamp each, paths p0, p1, ...
    std::vector<std::string> ids;
    std::vector<std::string> selectors;
};

void PrintTo(const IdCase& c, std::ostream* os) {
    *os << c.name;
}

class LampIds : public testing::TestWithParam<IdCase> {};

TEST_P(LampIds, SerialWhereUniqueElsePortWhereUniqueElsePath) {
    SimulatedBus bus;
    for (std::size_t i = 0; i < GetParam().serialAndPort.size(); ++i) {
        const auto& [serial, port] = GetParam().serialAndPort[i];
        lamp(bus, "p" + std::to_string(i), serial, port);
    }
    const auto records = lampRecords(bus);
    ASSERT_EQ(records.size(), GetParam().ids.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].id, GetParam().ids[i]) << "lamp " << i;
        EXPECT_EQ(selectorOf(records[i]), GetParam().selectors[i]) << "lamp " << i;
    }
}

const IdCase kIdCases[] = {
    {"SerialsUnique", {{"A", "1-1"}, {"B", "1-2"}}, {"A", "B"}, {"serial:A", "serial:B"}},
    {"NoSerialTakesThePort", {{"A", "1-1"}, {"", "1-2"}}, {"A", "1-2"}, {"serial:A", "port:1-2"}},
    // Two lamps of a maker that gives every one the same serial (or a
    // platform that makes one up, as Wine's "0000").
    {"SharedSerialTakesThePort",
     {{"0000", "1-1"}, {"0000", "1-2"}},
     {"1-1", "1-2"},
     {"port:1-1", "port:1-2"}},
    {"SharedSerialNoPortTakesThePath", {{"0000", ""}, {"0000", ""}}, {"p0", "p1"}, {"p0", "p1"}},
    {"NothingButThePath", {{"", ""}}, {"p0"}, {"p0"}},
    // Two interfaces of one device share its port.
    {"SharedPortTakesThePath",
     {{"", "1-1"}, {"", "1-1"}, {"X", "1-1"}},
     {"p0", "p1", "X"},
     {"p0", "p1", "serial:X"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, LampIds, testing::ValuesIn(kIdCases),
                         [](const auto& param) { return param.param.name; });

TEST(LampRecords, AnUnlistedPathIsItsOwnId) {
    const LampRecord record = unlistedRecord("/dev/lamp");
    EXPECT_FALSE(record.listed());
    EXPECT_EQ(record.id, "/dev/lamp");
    EXPECT_EQ(selectorOf(record), "/dev/lamp");
}

}  // namespace
}  // namespace tavirel
