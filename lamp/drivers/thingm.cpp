#include "lamp/drivers/thingm.h"

#include "lamp/drivers/rgb.h"

namespace tavirel::drivers {

std::vector<OutgoingReport> encodeBlink1(const OneLightState& state) {
    const Rgb rgb = state.colour ? rgbOf(*state.colour) : Rgb{};
    // {1, 'n', r, g, b, 0, 0, n}: n = 0 sets every LED at once.
    return {
        {ReportKind::Feature, {kBlink1ReportId, kBlink1SetRgbNow, rgb.red, rgb.green, rgb.blue, 0, 0, 0}}};
}

}  // namespace tavirel::drivers
