#include "lamp/lamp_protocol.h"

#include "tests/expected_packets.h"

#include <gtest/gtest.h>

#include <set>
#include <tuple>
#include <vector>

namespace tavirel {
namespace {

using Packets = std::vector<LampPacket>;

TEST(LampProtocol, EveryOperationLayoutAndAutoOffGivesItsPackets) {
    std::set<std::tuple<Operation, std::uint16_t, bool>> covered;
    for (const PacketCase& c : packetCases()) {
        covered.emplace(c.operation, c.layout, c.autoOff);
        const Packets got = packets(c.operation, c.layout, c.autoOff);
        EXPECT_EQ(got, c.packets) << describe(c.operation).token << " layout " << c.layout << " autoOff "
                                  << c.autoOff << ": got " << show(got);
    }
    // Ten operations, four layout words, with and without auto-off: no case twice, none missing.
    EXPECT_EQ(covered.size(), packetCases().size());
    EXPECT_EQ(covered.size(), 80u);
}

TEST(LampProtocol, YellowBlinkOnDefaultLayoutMatchesTheWorkedExample) {
    const Packets want{{101, 20, 7, 0}, {102, 12, 0, 7}, {102, 12, 4, 0}, {102, 20, 0, 4}};
    EXPECT_EQ(packets(Operation::YellowBlink, 0, true), want);
}

TEST(LampProtocol, OnlyTheBytePairFourZeroSelectsTheSwappedLayout) {
    LampInfo info{};
    info[0] = 0x04;
    EXPECT_EQ(layoutWord(info), 4);
    EXPECT_EQ(ledMasks(layoutWord(info)).red, 0x04);
    info[0] = 0x00;
    info[1] = 0x04;
    EXPECT_EQ(layoutWord(info), 0x0400);
    EXPECT_EQ(ledMasks(layoutWord(info)).red, 0x02);
    for (std::uint16_t layout :
         {std::uint16_t{0}, std::uint16_t{4}, std::uint16_t{0x0400}, std::uint16_t{0xFFFF}}) {
        EXPECT_EQ(ledMasks(layout).green, 0x01) << "layout " << layout;
    }
}

TEST(LampProtocol, EncodedReportCarriesThePacketThenZeros) {
    const struct {
        LampPacket packet;
        Report report;
    } cases[]{
        {{101, 20, 7, 0}, {101, 20, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {{102, 12, 0, 4}, {102, 12, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {{102, 20, 2, 0}, {102, 20, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(encode(c.packet), c.report) << show({c.packet});
}

}  // namespace
}  // namespace tavirel
