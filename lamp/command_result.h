// How one lamp command ended, and the words every program and the hand-over
// use for it ("done", "no-lamp", "write-failed").
#pragma once

#include <optional>
#include <string_view>

namespace tavirel {

enum class CommandResult {
    Done,         // every packet was accepted
    NoLamp,       // no lamp found; nothing was sent
    WriteFailed,  // the lamp stopped taking reports part-way (pulled out)
};

[[nodiscard]] std::string_view resultName(CommandResult result);
[[nodiscard]] std::optional<CommandResult> resultFromName(std::string_view name);

}  // namespace tavirel
