#include "lamp/drivers/agile.h"

#include "lamp/drivers/rgb.h"

namespace tavirel::drivers {

namespace {

// The version after the serial's last '-' begins with major and a dot.
bool hasMajorVersion(std::string_view serial, char major) {
    const auto dash = serial.rfind('-');
    return dash != std::string_view::npos && serial.size() > dash + 2 && serial[dash + 1] == major &&
           serial[dash + 2] == '.';
}

}  // namespace

std::vector<OutgoingReport> encodeBlinkStickOneLed(const OneLightState& state) {
    const Rgb rgb = state.colour ? rgbOf(*state.colour) : Rgb{};
    return {{ReportKind::Feature, {kBlinkStickOneLedReport, rgb.red, rgb.green, rgb.blue}}};
}

std::vector<OutgoingReport> encodeBlinkStickEightLeds(const OneLightState& state) {
    const Rgb rgb = state.colour ? rgbOf(*state.colour) : Rgb{};
    std::vector<std::uint8_t> bytes{kBlinkStickEightLedReport, 0};  // channel 0
    for (std::size_t led = 0; led < kBlinkStickEightLeds; ++led) {
        bytes.push_back(rgb.green);
        bytes.push_back(rgb.red);
        bytes.push_back(rgb.blue);
    }
    return {{ReportKind::Feature, std::move(bytes)}};
}

bool isFirstBlinkStick(std::string_view serial) {
    return hasMajorVersion(serial, '1');
}

bool isMultiLedBlinkStick(std::string_view serial) {
    return hasMajorVersion(serial, '3');
}

}  // namespace tavirel::drivers
