// How one lamp command ended, and the words every program and the hand-over
// use for it ("done", "no-lamp", "no-access", "write-failed").
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tavirel {

enum class CommandResult {
    Done,         // every packet was accepted
    NoLamp,       // no lamp found; nothing was sent
    WriteFailed,  // the lamp stopped taking reports part-way (pulled out)
    NoAccess,     // a lamp is there, but this user may not open it; nothing was sent
};

// What a user does about NoAccess on Linux: the udev rule gives the user at
// the seat the lamp, and the group tavirel a program that runs with nobody
// logged in (a service, a lingering user unit).
inline constexpr std::string_view kNoAccessFix =
    "install the udev rule: lampctl --udev-rule | sudo tee /etc/udev/rules.d/70-tavirel-lamp.rules, "
    "then replug the lamp (the lampctl package installs it); with nobody logged in, add the program's "
    "user to the group tavirel";

// The one line every program says NoAccess in, with the fix: "cannot open the
// lamp at PATH: permission denied; install the udev rule: ...". path is the
// node as found (shown escaped); empty when the lamp is not named (a tray's
// answer names no path).
[[nodiscard]] std::string noAccessLine(std::string_view path);

[[nodiscard]] std::string_view resultName(CommandResult result);
[[nodiscard]] std::optional<CommandResult> resultFromName(std::string_view name);

}  // namespace tavirel
