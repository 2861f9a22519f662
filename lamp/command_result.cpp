#include "lamp/command_result.h"

#include <array>

#include "text/outside_text.h"

namespace tavirel {

namespace {

struct ResultWord {
    CommandResult result;
    std::string_view name;
};

// In the order of CommandResult. Other programs read these words: never rename.
constexpr std::array<ResultWord, 4> kResultWords{{
    {CommandResult::Done, "done"},
    {CommandResult::NoLamp, "no-lamp"},
    {CommandResult::WriteFailed, "write-failed"},
    {CommandResult::NoAccess, "no-access"},
}};
static_assert(kResultWords.size() == static_cast<std::size_t>(CommandResult::NoAccess) + 1);

}  // namespace

std::string_view resultName(CommandResult result) {
    for (const ResultWord& word : kResultWords) {
        if (word.result == result) return word.name;
    }
    return "write-failed";
}

std::optional<CommandResult> resultFromName(std::string_view name) {
    for (const ResultWord& word : kResultWords) {
        if (word.name == name) return word.result;
    }
    return std::nullopt;
}

std::string noAccessLine(std::string_view path) {
    return "cannot open the lamp" + (path.empty() ? std::string() : " at " + text::shown(path)) +
           ": permission denied; " + std::string(kNoAccessFix);
}

}  // namespace tavirel
