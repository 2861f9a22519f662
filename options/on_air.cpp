#include "options/on_air.h"

#include <CLI/CLI.hpp>

namespace tavirel::options {

namespace {

CLI::Option* onAirFlag(CLI::App& app, const std::string& name, const std::string& bare,
                       const std::string& value, const std::string& description) {
    return app.add_flag(name + "{" + bare + "}")->description(description)->option_text(value);
}

}  // namespace

OnAirFlags addOnAirOptions(CLI::App& app) {
    return {
        onAirFlag(app, "--on-air", defaultOnAirWords(), "[=WORDS]",
                  "follow the camera and the microphone; on air, run WORDS, lampctl's words (default: " +
                      defaultOnAirWords() + ")"),
        onAirFlag(app, "--off-air", std::string(kNoValue), "=WORDS",
                  "run WORDS once all is idle (default: put back the lights lit before)"),
        onAirFlag(app, "--watch", std::string(kNoValue), "=WHAT", "camera, microphone or both (the default)"),
    };
}

OnAirOptions onAirOptions(const OnAirFlags& flags, const OnAirSpelling& spelling) {
    return tavirel::readOnAirOptions(
        {lastValue(*flags.onAir), lastValue(*flags.offAir), lastValue(*flags.watch)}, spelling);
}

OnAirOptions readOnAirOptions(std::span<const std::string_view> args, Strays strays,
                              const OnAirSpelling& spelling) {
    CLI::App app;
    // Only these three: --help and the like belong to whoever else reads the line.
    app.set_help_flag();
    const OnAirFlags flags = addOnAirOptions(app);
    const Reading reading = read(app, args, strays);
    if (reading.outcome == Outcome::Refused) return {std::nullopt, reading.refusal};
    return onAirOptions(flags, spelling);
}

}  // namespace tavirel::options
