// The on-air options of tavirel.exe in the Windows spelling:
//
//   tavirel.exe /on-air[:WORDS] [/off-air:WORDS] [/watch:camera|microphone|both]
//
// Option names and the /watch choice take any case, names '/' or '-' and the
// value ':' or '='. Quote words with spaces (/on-air:"red blink") or hyphenate
// them (/on-air:red-blink). The core's spelling (--on-air=WORDS) is understood
// as well. Each option is rewritten to the core's spelling and read by the
// core's parser, so the words, the defaults and the checks are the Linux
// tray's; an error names the option the Windows way. Every other argument is
// left alone, as it always was.
#pragma once

#include "lamp/on_air.h"

#include <span>
#include <string>
#include <string_view>

namespace on_air {

// arguments: the command line after the program's name, as UTF-8.
[[nodiscard]] tavirel::OnAirOptions parseCommandLine(std::span<const std::string> arguments);

inline constexpr std::string_view kUsage =
    "tavirel.exe /on-air[:WORDS] [/off-air:WORDS] [/watch:camera|microphone|both]";

}  // namespace on_air
