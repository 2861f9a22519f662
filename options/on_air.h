// The tray programs' on-air options (lamp/on_air.h) on the shared parser: the
// Linux tray adds them to its own command line. (The Windows tray picks the
// three out of its line itself, shell/on_air/command_line.h, to stay small; a
// test holds its reading to readOnAirOptions below.)
#pragma once

#include "lamp/on_air.h"
#include "options/command_line.h"

#include <span>
#include <string>
#include <string_view>

namespace tavirel::options {

struct OnAirFlags {
    CLI::Option* onAir = nullptr;
    CLI::Option* offAir = nullptr;
    CLI::Option* watch = nullptr;
};

// Each takes its words only as --name=WORDS, never as the next argument:
// "--on-air red-blink" leaves red-blink a word of its own, which a program
// that refuses strays refuses, rather than a silent default.
OnAirFlags addOnAirOptions(CLI::App& app);

// After a read: what each option meant, its errors spelled as given.
[[nodiscard]] OnAirOptions onAirOptions(const OnAirFlags& flags, const OnAirSpelling& spelling = {});

// The on-air options alone, from a whole command line (without the program's
// name), in the core's spelling.
[[nodiscard]] OnAirOptions readOnAirOptions(std::span<const std::string_view> args, Strays strays,
                                            const OnAirSpelling& spelling = {});

}  // namespace tavirel::options
