#include "lamp/lamp_protocol.h"

#include "tests/expected_packets.h"

#include <gtest/gtest.h>

#include <vector>

namespace tavirel {
namespace {

using Packets = std::vector<LampPacket>;

TEST(LampProtocol, EveryOperationLayoutAndAutoOffGivesItsPackets) {
    for (std::uint16_t layout :
         {std::uint16_t{4}, std::uint16_t{0}, std::uint16_t{0x0400}, std::uint16_t{0x0105}}) {
        for (bool autoOff : {true, false}) {
            for (const OperationInfo& info : kOperations) {
                const Operation op = info.operation;
                const Packets got = packets(op, layout, autoOff);
                EXPECT_EQ(got, expectedPackets(op, layout, autoOff))
                    << info.token << " layout " << layout << " autoOff " << autoOff << ": got " << show(got);
            }
        }
    }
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
    for (const LampPacket& packet : {LampPacket{101, 20, 7, 0}, LampPacket{102, 12, 0, 4}}) {
        const Report report = encode(packet);
        ASSERT_EQ(report.size(), 16u);
        EXPECT_EQ(report[0], packet.reportId);
        EXPECT_EQ(report[1], packet.command);
        EXPECT_EQ(report[2], packet.lowMask);
        EXPECT_EQ(report[3], packet.highMask);
        for (std::size_t i = 4; i < report.size(); ++i) EXPECT_EQ(report[i], 0) << "byte " << i;
    }
}

}  // namespace
}  // namespace tavirel
