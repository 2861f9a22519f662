#include "qt/command_line.h"

#include <string_view>
#include <vector>

#include "text/outside_text.h"

namespace tavirel::qt {

CommandLine readCommandLine(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
    CLI::App app("Switches the lights of a USB signal lamp from a tray icon menu.", "tavirel");
    options::prepare(app, TAVIREL_VERSION, kExitStatuses);
    std::string onAir, offAir, watch;
    // A flag takes its words only as --on-air=WORDS: "--on-air red-blink"
    // leaves red-blink a stray word, refused, rather than a silent default.
    app.add_flag("--on-air{red on}", onAir,
                 "follow the camera and the microphone; --on-air=WORDS runs WORDS, lampctl's words "
                 "(default: red on)");
    app.add_option("--off-air", offAir, "WORDS to run once all is idle (default: put back the lights)");
    app.add_option("--watch", watch, "camera, microphone or both (the default)");
    CommandLine line;
    line.exitNow = options::parse(app, args, out, err);
    if (line.exitNow) return line;
    // The words and their rules are the core's, shared with the Windows tray.
    const std::vector<std::string_view> words(args.begin(), args.end());
    line.onAir = parseOnAirOptions(words);
    if (!line.onAir.error.empty()) {
        err << "tavirel: " << line.onAir.error << '\n';
        line.exitNow = options::kExitUsage;
    }
    return line;
}

}  // namespace tavirel::qt
