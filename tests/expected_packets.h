// What a lamp must receive for each operation, as literal bytes. The core's
// protocol test and the tests of the real programs compare what was sent
// with these, never with the code that makes the packets.
#pragma once

#include "lamp/lamp_protocol.h"
#include "lamp/operations.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tavirel {

// The packets every operation sends to a lamp whose layout word is 4, with
// auto-off set, written out in full. Every other case follows from it by two
// rules: another layout word trades the red and yellow bits (2 <-> 4), and
// without auto-off the On and Blink operations drop their two-packet prefix.
inline const std::map<Operation, std::vector<LampPacket>>& layout4AutoOff() {
    static const std::map<Operation, std::vector<LampPacket>> table{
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

inline std::vector<LampPacket> expectedPackets(Operation op, std::uint16_t layout, bool autoOff) {
    auto swapRedYellow = [](std::uint8_t mask) -> std::uint8_t {
        return mask == 2 ? 4 : mask == 4 ? 2 : mask;
    };
    std::vector<LampPacket> out = layout4AutoOff().at(op);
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

// "(101,20,7,0) (102,12,0,7) ", for failure messages.
inline std::string show(const std::vector<LampPacket>& packets) {
    std::string s;
    for (const auto& p : packets) {
        s += "(" + std::to_string(p.reportId) + "," + std::to_string(p.command) + "," +
             std::to_string(p.lowMask) + "," + std::to_string(p.highMask) + ") ";
    }
    return s;
}

}  // namespace tavirel
