// The lamp's info reply, the one thing the lamp tells the core: whatever its
// 16 bytes, or a failed read, the core gives each light one LED bit of its
// own and writes no bit outside ALL_LEDS. A failed read keeps the default
// bits.
#include <algorithm>

#include "fuzz/fuzz_check.h"
#include "hid/sim/simulated_bus.h"
#include "lamp/lamp_device.h"
#include "lamp/lamp_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tavirel;
    if (size < 1) return 0;
    sim::SimulatedBus bus;
    sim::SimDevice& lamp = bus.addLamp("/dev/hidraw0");
    lamp.infoReadFails = (data[0] & 1) != 0;
    lamp.infoReply = {};
    std::copy_n(data + 1, std::min(size - 1, lamp.infoReply.size()), lamp.infoReply.begin());

    LampDevice device(bus);
    FUZZ_CHECK(device.findLamp());
    const bool read = device.readLampInfo();
    FUZZ_CHECK(read == !lamp.infoReadFails);
    if (!read) FUZZ_CHECK(device.layout() == 0);

    const LedMasks masks = ledMasks(device.layout());
    for (std::uint8_t bit : {masks.green, masks.red, masks.yellow}) {
        FUZZ_CHECK(bit != 0 && (bit & (bit - 1)) == 0 && (bit & ~ALL_LEDS) == 0);
    }
    FUZZ_CHECK((masks.green | masks.red | masks.yellow) == ALL_LEDS);
    for (const OperationInfo& info : kOperations) {
        for (bool autoOff : {true, false}) {
            for (const LampPacket& packet : packets(info.operation, device.layout(), autoOff)) {
                FUZZ_CHECK(((packet.lowMask | packet.highMask) & ~ALL_LEDS) == 0);
            }
        }
    }
    return 0;
}
