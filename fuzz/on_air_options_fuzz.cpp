// The tray programs' on-air options (--on-air[=WORDS], --off-air=WORDS,
// --watch=WHAT), read from a command line, and the rule they set up, fed a
// stream of camera and microphone changes: options give settings or one
// error; the rule goes on air only when the first watched device comes into
// use and off air only when the last is idle.
#include "fuzz/fuzz_check.h"
#include "options/on_air.h"
#include "text/outside_text.h"

using namespace tavirel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::asText(data, size);
    const auto arguments = fuzz::asArguments(text);
    const OnAirOptions options = options::readOnAirOptions(arguments, options::Strays::Ignored);
    // The error goes to a terminal or a message box as it is.
    FUZZ_CHECK(!text::hasControlCharacter(options.error) && text::isUtf8(options.error));
    if (!options.settings) return 0;
    FUZZ_CHECK(options.error.empty());
    const OnAirSettings& settings = *options.settings;
    FUZZ_CHECK(settings.watchCamera || settings.watchMicrophone);

    // Every byte is one change of use: bit 0 the device, bit 1 in use or not.
    OnAirRule rule(settings);
    bool camera = false, microphone = false;
    for (std::size_t i = 0; i < size; ++i) {
        const std::uint8_t byte = data[i];
        const auto device = (byte & 1) ? WatchedDevice::Microphone : WatchedDevice::Camera;
        const bool inUse = (byte & 2) != 0;
        const bool wasOnAir = rule.onAir();
        const OnAirRule::Change change = rule.useChanged(device, inUse);
        if (settings.watches(device)) (device == WatchedDevice::Camera ? camera : microphone) = inUse;
        FUZZ_CHECK(rule.onAir() == (camera || microphone));
        FUZZ_CHECK((change == OnAirRule::Change::None) == (wasOnAir == rule.onAir()));
        if (change == OnAirRule::Change::OnAir) FUZZ_CHECK(rule.onAir());
        if (change == OnAirRule::Change::OffAir) FUZZ_CHECK(!rule.onAir());
    }
    return 0;
}
