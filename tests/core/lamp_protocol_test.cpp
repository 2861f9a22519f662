#include "lamp/lamp_protocol.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace tavirel {
namespace {

using Packets = std::vector<LampPacket>;

// The packets every operation sends to a lamp whose layout word is 4, with
// auto-off set, written out in full. Every other case follows from it by two
// rules: another layout word trades the red and yellow bits (2 <-> 4), and
// without auto-off the On and Blink operations drop their two-packet prefix.
const std::map<Operation, Packets>& layout4AutoOff() {
    static const std::map<Operation, Packets> table{
        {Operation::GreenOn, {{101, 20, 7, 0}, {102, 12, 0, 7}, {102, 20, 1, 0}, {102, 12, 1, 0}}},
        {Operation::GreenBlink, {{101, 20, 7, 0}, {102, 12, 0, 7}, {102, 12, 1, 0}, {102, 20, 0, 1}}},
        {Operation::GreenOff, {{102, 20, 1, 0}, {102, 12, 0, 1}}},
        {Operation::RedOn, {{101, 20, 7, 0}, {102, 12, 0, 7}, {102, 20, 4, 0}, {102, 12, 4, 0}}},
        {Operation::RedBlink, {{101, 20, 7, 0}, {102, 12, 0, 7}, {102, 12, 4, 0}, {102, 20, 0, 4}}},
        {Operation::RedOff, {{102, 20, 4, 0}, {102, 12, 0, 4}}},
        {Operation::YellowOn, {{101, 20, 7, 0}, {102, 12, 0, 7}, {102, 20, 2, 0}, {102, 12, 2, 0}}},
        {Operation::YellowBlink, {{101, 20, 7, 0}, {102, 12, 0, 7}, {102, 12, 2, 0}, {102, 20, 0, 2}}},
        {Operation::YellowOff, {{102, 20, 2, 0}, {102, 12, 0, 2}}},
        {Operation::AllOff, {{101, 20, 7, 0}, {102, 12, 0, 7}}},
    };
    return table;
}

std::uint8_t swapRedYellow(std::uint8_t mask) {
    if (mask == 2) return 4;
    if (mask == 4) return 2;
    return mask;
}

Packets expected(Operation op, std::uint16_t layout, bool autoOff) {
    Packets out = layout4AutoOff().at(op);
    const bool onOrBlink = op != Operation::AllOff && out.size() == 4;
    if (onOrBlink && !autoOff) out.erase(out.begin(), out.begin() + 2);
    if (layout != 4) {
        for (auto& p : out) {
            p.lowMask = swapRedYellow(p.lowMask);
            p.highMask = swapRedYellow(p.highMask);
        }
    }
    return out;
}

std::string show(const Packets& packets) {
    std::string s;
    for (const auto& p : packets) {
        s += "(" + std::to_string(p.reportId) + "," + std::to_string(p.command) + "," +
             std::to_string(p.lowMask) + "," + std::to_string(p.highMask) + ") ";
    }
    return s;
}

TEST(LampProtocol, EveryOperationLayoutAndAutoOffGivesItsPackets) {
    for (std::uint16_t layout :
         {std::uint16_t{4}, std::uint16_t{0}, std::uint16_t{0x0400}, std::uint16_t{0x0105}}) {
        for (bool autoOff : {true, false}) {
            for (const OperationInfo& info : kOperations) {
                const Operation op = info.operation;
                const Packets got = packets(op, layout, autoOff);
                EXPECT_EQ(got, expected(op, layout, autoOff))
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
