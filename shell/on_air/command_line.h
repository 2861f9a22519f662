// The on-air options of tavirel.exe in the Windows spelling:
//
//   tavirel.exe /on-air[:WORDS] [/off-air:WORDS] [/watch:camera|microphone|both]
//
// Option names and the /watch choice take any case, names '/' or '-' and the
// value ':' or '='. Quote words with spaces (/on-air:"red blink") or hyphenate
// them (/on-air:red-blink). The Linux spelling (--on-air=WORDS) is understood
// as well. What the values mean is the core's (lamp/on_air.h), so the words,
// the defaults and the checks are the Linux tray's, and its errors name each
// option the Windows way; the three options are picked out here, without the
// other programs' option library. Every other argument is left alone, as it
// always was.
#pragma once

#include "lamp/on_air.h"

#include <span>
#include <string>
#include <string_view>

namespace tavirel::on_air {

// arguments: the command line after the program's name, as UTF-8.
[[nodiscard]] tavirel::OnAirOptions parseCommandLine(std::span<const std::string> arguments);

inline constexpr std::string_view kUsage =
    "tavirel.exe /on-air[:WORDS] [/off-air:WORDS] [/watch:camera|microphone|both]";

}  // namespace tavirel::on_air
