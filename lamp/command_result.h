// How one lamp command ended, and the words every program and the hand-over
// use for it ("done", "no-lamp", "no-access", "write-failed").
#pragma once

#include <optional>
#include <string_view>

namespace tavirel {

enum class CommandResult {
    Done,         // every packet was accepted
    NoLamp,       // no lamp found; nothing was sent
    WriteFailed,  // the lamp stopped taking reports part-way (pulled out)
    NoAccess,     // a lamp is there, but this user may not open it; nothing was sent
};

// What a user does about NoAccess on Linux (the udev rule gives the user at
// the seat the lamp), for every program's message.
inline constexpr std::string_view kNoAccessFix =
    "install the udev rule: lampctl --udev-rule | sudo tee /etc/udev/rules.d/70-tavirel-lamp.rules, "
    "then replug the lamp (the lampctl package installs it)";

[[nodiscard]] std::string_view resultName(CommandResult result);
[[nodiscard]] std::optional<CommandResult> resultFromName(std::string_view name);

}  // namespace tavirel
