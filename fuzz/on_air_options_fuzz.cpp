// The tray programs' on-air options (--on-air[=WORDS], --off-air=WORDS,
// --watch=WHAT), read from a command line, and the rule they set up, fed a
// stream of camera and microphone changes: options give settings or one
// error; the rule goes on air only when the first watched device comes into
// use, off air only when the last is idle, and its put-back runs all off first.
#include "fuzz/fuzz_check.h"
#include "lamp/on_air.h"

using namespace tavirel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::asText(data, size);
    const auto arguments = fuzz::asArguments(text);
    const OnAirOptions options = parseOnAirOptions(arguments);
    if (!options.settings) return 0;
    FUZZ_CHECK(options.error.empty());
    const OnAirSettings& settings = *options.settings;
    FUZZ_CHECK(settings.watchCamera || settings.watchMicrophone);

    // Every byte is one change of use: bit 0 the device, bit 1 in use or not,
    // bits 2-7 the lights shown then (two bits a light).
    OnAirRule rule(settings);
    bool camera = false, microphone = false;
    for (std::size_t i = 0; i < size; ++i) {
        const std::uint8_t byte = data[i];
        const auto device = (byte & 1) ? WatchedDevice::Microphone : WatchedDevice::Camera;
        const bool inUse = (byte & 2) != 0;
        Lights now;
        std::size_t shift = 2;
        for (Colour colour : kColours) {
            now.set(colour, kLightStates[(byte >> shift) & 3].state);
            shift += 2;
        }
        const bool wasOnAir = rule.onAir();
        const auto commands = rule.useChanged(device, inUse, now);
        if (settings.watches(device)) (device == WatchedDevice::Camera ? camera : microphone) = inUse;
        FUZZ_CHECK(rule.onAir() == (camera || microphone));
        FUZZ_CHECK(commands.empty() == (wasOnAir == rule.onAir()));
        if (!commands.empty() && rule.onAir())
            FUZZ_CHECK(commands.size() == 1 && commands[0] == settings.onAir);
        if (!commands.empty() && !rule.onAir() && !settings.offAir) {
            FUZZ_CHECK(commands[0].operation == Operation::AllOff);
        }
    }
    return 0;
}
