#include "lamp/drivers/embrava.h"

#include "lamp/drivers/rgb.h"

namespace tavirel::drivers {

std::vector<OutgoingReport> encodeBlynclight(const OneLightState& state) {
    const Rgb rgb = state.colour ? rgbOf(*state.colour) : Rgb{};
    std::uint8_t control = 0;  // lit, bright, steady
    if (!state.colour) {
        control = kBlynclightOff;
    } else if (state.blink) {
        // The description gives no rate for the speeds; medium is the middle one.
        control = kBlynclightFlash | kBlynclightFlashMedium;
    }
    return {{ReportKind::Output,
             {0, rgb.red, rgb.blue, rgb.green, control, 0, 0, kBlynclightClosing, kBlynclightClosing}}};
}

}  // namespace tavirel::drivers
