// lampctl --json, the real binary against emulated lamps: the objects scripts
// read, member by member, with the values written out as literal numbers.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/umockdev/lamp_testbed.h"
#include "tests/umockdev/lampctl_run.h"

namespace tavirel {
namespace {

using nlohmann::json;
using testbed::ChildResult;

class LampctlJson : public LampctlRun {};

// One line of JSON, nothing after it.
json parsed(const ChildResult& run) {
    EXPECT_EQ(run.out.find('\n'), run.out.size() - 1) << "not one line: [" << run.out << "]";
    return json::parse(run.out, nullptr, false);
}

TEST_F(LampctlJson, StatusGivesTheLampsIdsLayoutAndInfoAsNumbers) {
    bed.addLamp(0);
    const auto second = bed.addLamp(4, 0xA080);
    bed.withDevice(second, [](sim::SimDevice& d) { d.infoReply[15] = 0x5A; });
    const ChildResult run = lampctl({"--device", second, "--json", "status"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Chosen by --device, the lamp comes with its record, and in "lamps".
    const json lamp = {{"path", second},
                       {"index", 1},
                       {"maker", "Varnor Products Inc"},
                       {"model", "USB signal lamp"},
                       {"serial", "TB2"},
                       {"port", "1-2"},
                       {"id", "TB2"},
                       {"vendor_id", 4037},
                       {"product_id", 41088},
                       {"layout", 4},
                       {"info", {4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 90}}};
    const json want = {{"schema", 2}, {"lamp", lamp}, {"lamps", {lamp}}};
    EXPECT_EQ(parsed(run), want) << run.out;
    EXPECT_EQ(run.err, "");
}

TEST_F(LampctlJson, StatusWithAFailedInfoReadHasNullInfo) {
    // A refused read, and a short reply.
    const auto refused = bed.addLamp(4);
    bed.withDevice(refused, [](sim::SimDevice& d) { d.infoReadFails = true; });
    const auto shortReply = bed.addLamp(4);
    bed.withDevice(shortReply, [](sim::SimDevice& d) { d.infoReplyBytes = 4; });
    for (const auto& lamp : {refused, shortReply}) {
        const ChildResult run = lampctl({"--device", lamp, "status", "--json"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const json got = parsed(run);
        EXPECT_EQ(got["lamp"]["layout"], 0) << run.out;
        EXPECT_TRUE(got["lamp"].contains("info") && got["lamp"]["info"].is_null()) << run.out;
    }
}

TEST_F(LampctlJson, StatusWithoutALampIsStillAnObject) {
    // These tests reach no session bus, so no tray runs; --direct does not ask.
    const ChildResult run = lampctl({"--json", "status"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(parsed(run), json({{"schema", 2}, {"lamp", nullptr}, {"tray", {{"running", false}}}}))
        << run.out;
    EXPECT_EQ(run.err, "lampctl: no lamp found\n");

    const ChildResult direct = lampctl({"--json", "--direct", "status"});
    EXPECT_EQ(direct.exitCode, 1);
    EXPECT_EQ(parsed(direct), json({{"schema", 2}, {"lamp", nullptr}})) << direct.out;
}

TEST_F(LampctlJson, ListGivesEveryLampInDiscoveryOrder) {
    const auto first = bed.addLamp(0, 0xB080, {"", "3-1.4"});
    bed.addDevice(0x046D, 0xC077, 0x0001, 0x0002, {"M1", "3-2"});  // a mouse: not listed
    const auto second = bed.addLamp(4, 0xA080, {"A1B2", "3-3"});
    const ChildResult run = lampctl({"--json", "list"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const json want = {{"schema", 2},
                       {"lamps",
                        {{{"index", 0},
                          {"maker", "Varnor Products Inc"},
                          {"model", "USB signal lamp"},
                          {"serial", nullptr},
                          {"port", "3-1.4"},
                          {"path", first},
                          {"id", "3-1.4"}},
                         {{"index", 1},
                          {"maker", "Varnor Products Inc"},
                          {"model", "USB signal lamp"},
                          {"serial", "A1B2"},
                          {"port", "3-3"},
                          {"path", second},
                          {"id", "A1B2"}}}}};
    EXPECT_EQ(parsed(run), want) << run.out;
    // The exact bytes, so a change of form (spacing, member order) shows too.
    EXPECT_EQ(run.out,
              "{\"lamps\":[{\"id\":\"3-1.4\",\"index\":0,\"maker\":\"Varnor Products Inc\",\"model\":\"USB "
              "signal lamp\",\"path\":\"" +
                  first +
                  "\",\"port\":\"3-1.4\",\"serial\":null},{\"id\":\"A1B2\",\"index\":1,\"maker\":\"Varnor "
                  "Products Inc\",\"model\":\"USB signal lamp\",\"path\":\"" +
                  second + "\",\"port\":\"3-3\",\"serial\":\"A1B2\"}],\"schema\":2}\n");
}

TEST_F(LampctlJson, ListWithoutALampIsAnEmptyArray) {
    const ChildResult run = lampctl({"list", "--json"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(parsed(run), json({{"schema", 2}, {"lamps", json::array()}})) << run.out;
    EXPECT_EQ(run.err, "lampctl: no lamp found\n");
}

TEST_F(LampctlJson, OnlyStatusAndListTakeJson) {
    const auto lamp = bed.addLamp();
    for (const auto& args : {std::vector<std::string>{"--json", "red", "on"}, {"all", "off", "--json"}}) {
        const ChildResult run = lampctl(args);
        EXPECT_EQ(run.exitCode, 2) << args[0];
        EXPECT_EQ(run.err, "lampctl: option '--json' applies only to 'status' and 'list'\n");
        EXPECT_EQ(run.out, "");
    }
    EXPECT_EQ(bed.opens(lamp), 0);
}

}  // namespace
}  // namespace tavirel
