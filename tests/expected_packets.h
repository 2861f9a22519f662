// What a lamp must receive for each operation, as literal bytes. The core's
// protocol test and the tests of the real programs compare what was sent
// with these, never with the code that makes the packets.
#pragma once

#include "lamp/lamp_protocol.h"
#include "lamp/operations.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace tavirel {

struct PacketCase {
    Operation operation;
    std::uint16_t layout;
    bool autoOff;
    std::vector<LampPacket> packets;
};

// Every operation, for four layout words (4, the swapped one; 0, 0x0400 and
// 0x0105, the default one) with and without auto-off: each case written out
// in full, none worked out from another.
inline const std::vector<PacketCase>& packetCases() {
    using enum Operation;
    static const std::vector<PacketCase> table{
        // Layout word 4 with auto-off: red 0x04, yellow 0x02.
        {GreenOn, 4, true, {{101, 20, 7, 0}, {102, 12, 0, 7}, {102, 20, 1, 0}, {102, 12, 1, 0}}},
        {GreenBlink, 4, true, {{101, 20, 7, 0}, {102, 12, 0, 7}, {102, 12, 1, 0}, {102, 20, 0, 1}}},
        {GreenOff, 4, true, {{102, 20, 1, 0}, {102, 12, 0, 1}}},
        {RedOn, 4, true, {{101, 20, 7, 0}, {102, 12, 0, 7}, {102, 20, 4, 0}, {102, 12, 4, 0}}},
        {RedBlink, 4, true, {{101, 20, 7, 0}, {102, 12, 0, 7}, {102, 12, 4, 0}, {102, 20, 0, 4}}},
        {RedOff, 4, true, {{102, 20, 4, 0}, {102, 12, 0, 4}}},
        {YellowOn, 4, true, {{101, 20, 7, 0}, {102, 12, 0, 7}, {102, 20, 2, 0}, {102, 12, 2, 0}}},
        {YellowBlink, 4, true, {{101, 20, 7, 0}, {102, 12, 0, 7}, {102, 12, 2, 0}, {102, 20, 0, 2}}},
        {YellowOff, 4, true, {{102, 20, 2, 0}, {102, 12, 0, 2}}},
        {AllOff, 4, true, {{101, 20, 7, 0}, {102, 12, 0, 7}}},
        // Layout word 4 without auto-off.
        {GreenOn, 4, false, {{102, 20, 1, 0}, {102, 12, 1, 0}}},
        {GreenBlink, 4, false, {{102, 12, 1, 0}, {102, 20, 0, 1}}},
        {GreenOff, 4, false, {{102, 20, 1, 0}, {102, 12, 0, 1}}},
        {RedOn, 4, false, {{102, 20, 4, 0}, {102, 12, 4, 0}}},
        {RedBlink, 4, false, {{102, 12, 4, 0}, {102, 20, 0, 4}}},
        {RedOff, 4, false, {{102, 20, 4, 0}, {102, 12, 0, 4}}},
        {YellowOn, 4, false, {{102, 20, 2, 0}, {102, 12, 2, 0}}},
        {YellowBlink, 4, false, {{102, 12, 2, 0}, {102, 20, 0, 2}}},
        {YellowOff, 4, false, {{102, 20, 2, 0}, {102, 12, 0, 2}}},
        {AllOff, 4, false, {{101, 20, 7, 0}, {102, 12, 0, 7}}},
        // Layout word 0 (no info read), with auto-off: red 0x02, yellow 0x04.
        {GreenOn, 0, true, {{101, 20, 7, 0}, {102, 12, 0, 7}, {102, 20, 1, 0}, {102, 12, 1, 0}}},
        {GreenBlink, 0, true, {{101, 20, 7, 0}, {102, 12, 0, 7}, {102, 12, 1, 0}, {102, 20, 0, 1}}},
        {GreenOff, 0, true, {{102, 20, 1, 0}, {102, 12, 0, 1}}},
        {RedOn, 0, true, {{101, 20, 7, 0}, {102, 12, 0, 7}, {102, 20, 2, 0}, {102, 12, 2, 0}}},
        {RedBlink, 0, true, {{101, 20, 7, 0}, {102, 12, 0, 7}, {102, 12, 2, 0}, {102, 20, 0, 2}}},
        {RedOff, 0, true, {{102, 20, 2, 0}, {102, 12, 0, 2}}},
        {YellowOn, 0, true, {{101, 20, 7, 0}, {102, 12, 0, 7}, {102, 20, 4, 0}, {102, 12, 4, 0}}},
        {YellowBlink, 0, true, {{101, 20, 7, 0}, {102, 12, 0, 7}, {102, 12, 4, 0}, {102, 20, 0, 4}}},
        {YellowOff, 0, true, {{102, 20, 4, 0}, {102, 12, 0, 4}}},
        {AllOff, 0, true, {{101, 20, 7, 0}, {102, 12, 0, 7}}},
        // Layout word 0 without auto-off.
        {GreenOn, 0, false, {{102, 20, 1, 0}, {102, 12, 1, 0}}},
        {GreenBlink, 0, false, {{102, 12, 1, 0}, {102, 20, 0, 1}}},
        {GreenOff, 0, false, {{102, 20, 1, 0}, {102, 12, 0, 1}}},
        {RedOn, 0, false, {{102, 20, 2, 0}, {102, 12, 2, 0}}},
        {RedBlink, 0, false, {{102, 12, 2, 0}, {102, 20, 0, 2}}},
        {RedOff, 0, false, {{102, 20, 2, 0}, {102, 12, 0, 2}}},
        {YellowOn, 0, false, {{102, 20, 4, 0}, {102, 12, 4, 0}}},
        {YellowBlink, 0, false, {{102, 12, 4, 0}, {102, 20, 0, 4}}},
        {YellowOff, 0, false, {{102, 20, 4, 0}, {102, 12, 0, 4}}},
        {AllOff, 0, false, {{101, 20, 7, 0}, {102, 12, 0, 7}}},
        // Layout word 0x0400 (bytes 0x00, 0x04): not the swapped layout, with auto-off.
        {GreenOn, 0x0400, true, {{101, 20, 7, 0}, {102, 12, 0, 7}, {102, 20, 1, 0}, {102, 12, 1, 0}}},
        {GreenBlink, 0x0400, true, {{101, 20, 7, 0}, {102, 12, 0, 7}, {102, 12, 1, 0}, {102, 20, 0, 1}}},
        {GreenOff, 0x0400, true, {{102, 20, 1, 0}, {102, 12, 0, 1}}},
        {RedOn, 0x0400, true, {{101, 20, 7, 0}, {102, 12, 0, 7}, {102, 20, 2, 0}, {102, 12, 2, 0}}},
        {RedBlink, 0x0400, true, {{101, 20, 7, 0}, {102, 12, 0, 7}, {102, 12, 2, 0}, {102, 20, 0, 2}}},
        {RedOff, 0x0400, true, {{102, 20, 2, 0}, {102, 12, 0, 2}}},
        {YellowOn, 0x0400, true, {{101, 20, 7, 0}, {102, 12, 0, 7}, {102, 20, 4, 0}, {102, 12, 4, 0}}},
        {YellowBlink, 0x0400, true, {{101, 20, 7, 0}, {102, 12, 0, 7}, {102, 12, 4, 0}, {102, 20, 0, 4}}},
        {YellowOff, 0x0400, true, {{102, 20, 4, 0}, {102, 12, 0, 4}}},
        {AllOff, 0x0400, true, {{101, 20, 7, 0}, {102, 12, 0, 7}}},
        // Layout word 0x0400 without auto-off.
        {GreenOn, 0x0400, false, {{102, 20, 1, 0}, {102, 12, 1, 0}}},
        {GreenBlink, 0x0400, false, {{102, 12, 1, 0}, {102, 20, 0, 1}}},
        {GreenOff, 0x0400, false, {{102, 20, 1, 0}, {102, 12, 0, 1}}},
        {RedOn, 0x0400, false, {{102, 20, 2, 0}, {102, 12, 2, 0}}},
        {RedBlink, 0x0400, false, {{102, 12, 2, 0}, {102, 20, 0, 2}}},
        {RedOff, 0x0400, false, {{102, 20, 2, 0}, {102, 12, 0, 2}}},
        {YellowOn, 0x0400, false, {{102, 20, 4, 0}, {102, 12, 4, 0}}},
        {YellowBlink, 0x0400, false, {{102, 12, 4, 0}, {102, 20, 0, 4}}},
        {YellowOff, 0x0400, false, {{102, 20, 4, 0}, {102, 12, 0, 4}}},
        {AllOff, 0x0400, false, {{101, 20, 7, 0}, {102, 12, 0, 7}}},
        // Layout word 0x0105 with auto-off.
        {GreenOn, 0x0105, true, {{101, 20, 7, 0}, {102, 12, 0, 7}, {102, 20, 1, 0}, {102, 12, 1, 0}}},
        {GreenBlink, 0x0105, true, {{101, 20, 7, 0}, {102, 12, 0, 7}, {102, 12, 1, 0}, {102, 20, 0, 1}}},
        {GreenOff, 0x0105, true, {{102, 20, 1, 0}, {102, 12, 0, 1}}},
        {RedOn, 0x0105, true, {{101, 20, 7, 0}, {102, 12, 0, 7}, {102, 20, 2, 0}, {102, 12, 2, 0}}},
        {RedBlink, 0x0105, true, {{101, 20, 7, 0}, {102, 12, 0, 7}, {102, 12, 2, 0}, {102, 20, 0, 2}}},
        {RedOff, 0x0105, true, {{102, 20, 2, 0}, {102, 12, 0, 2}}},
        {YellowOn, 0x0105, true, {{101, 20, 7, 0}, {102, 12, 0, 7}, {102, 20, 4, 0}, {102, 12, 4, 0}}},
        {YellowBlink, 0x0105, true, {{101, 20, 7, 0}, {102, 12, 0, 7}, {102, 12, 4, 0}, {102, 20, 0, 4}}},
        {YellowOff, 0x0105, true, {{102, 20, 4, 0}, {102, 12, 0, 4}}},
        {AllOff, 0x0105, true, {{101, 20, 7, 0}, {102, 12, 0, 7}}},
        // Layout word 0x0105 without auto-off.
        {GreenOn, 0x0105, false, {{102, 20, 1, 0}, {102, 12, 1, 0}}},
        {GreenBlink, 0x0105, false, {{102, 12, 1, 0}, {102, 20, 0, 1}}},
        {GreenOff, 0x0105, false, {{102, 20, 1, 0}, {102, 12, 0, 1}}},
        {RedOn, 0x0105, false, {{102, 20, 2, 0}, {102, 12, 2, 0}}},
        {RedBlink, 0x0105, false, {{102, 12, 2, 0}, {102, 20, 0, 2}}},
        {RedOff, 0x0105, false, {{102, 20, 2, 0}, {102, 12, 0, 2}}},
        {YellowOn, 0x0105, false, {{102, 20, 4, 0}, {102, 12, 4, 0}}},
        {YellowBlink, 0x0105, false, {{102, 12, 4, 0}, {102, 20, 0, 4}}},
        {YellowOff, 0x0105, false, {{102, 20, 4, 0}, {102, 12, 0, 4}}},
        {AllOff, 0x0105, false, {{101, 20, 7, 0}, {102, 12, 0, 7}}},
    };
    return table;
}

inline std::vector<LampPacket> expectedPackets(Operation op, std::uint16_t layout, bool autoOff) {
    for (const PacketCase& c : packetCases()) {
        if (c.operation == op && c.layout == layout && c.autoOff == autoOff) return c.packets;
    }
    throw std::out_of_range("tests/expected_packets.h has no case for layout " + std::to_string(layout));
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
