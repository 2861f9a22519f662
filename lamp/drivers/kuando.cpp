#include "lamp/drivers/kuando.h"

#include "lamp/drivers/rgb.h"

namespace tavirel::drivers {

namespace {

// Steady: lit a second, never off, again. Flashing: half a second each.
constexpr std::uint8_t kSteadyOnTime = 10;
constexpr std::uint8_t kFlashTime = 5;

std::uint8_t intensity(std::uint8_t value) {
    return static_cast<std::uint8_t>(value * kKuandoMaxIntensity / 255);
}

}  // namespace

std::vector<OutgoingReport> encodeBusylight(const OneLightState& state) {
    std::vector<std::uint8_t> bytes(kKuandoReportSize, 0);
    const Rgb rgb = state.colour ? rgbOf(*state.colour) : Rgb{};
    // After the report id: step 0 jumps to itself, so the lamp runs it until
    // the next report; steps 1-6 stay zero.
    std::uint8_t* step = &bytes[1];
    step[0] = kKuandoJumpToStep | 0;
    step[1] = 1;  // repeat
    step[2] = intensity(rgb.red);
    step[3] = intensity(rgb.green);
    step[4] = intensity(rgb.blue);
    step[5] = state.blink ? kFlashTime : kSteadyOnTime;
    step[6] = state.blink ? kFlashTime : 0;
    step[7] = 0;  // ringtone: the sound left as it is
    // Bytes 56-58 (the Kuando Box's sensitivity, timeout, trigger) stay zero.
    std::uint8_t* data = &bytes[1];
    data[59] = data[60] = data[61] = 0xFF;
    unsigned sum = 0;
    for (int i = 0; i < 62; ++i) sum += data[i];
    data[62] = static_cast<std::uint8_t>(sum >> 8);
    data[63] = static_cast<std::uint8_t>(sum & 0xFF);
    return {{ReportKind::Output, std::move(bytes)}};
}

}  // namespace tavirel::drivers
