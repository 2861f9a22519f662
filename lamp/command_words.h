// The words people and programs use for a lamp command, read in one place:
// lampctl's arguments, the text of tavirel-mqtt's command topic and the
// operation of a hand-over all go through this grammar.
//
//   red on       red-on        two words, or the operation's token
//   all off      all-off
//   --no-auto-off yellow blink   leave the other lights as they are
//
// Words are matched exactly (lower case). No word here chooses a device or
// reaches a program's own options; errors name no program.
#pragma once

#include "lamp/operations.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tavirel {

// The word that turns Auto Off off for one command.
inline constexpr std::string_view kNoAutoOffWord = "--no-auto-off";

// One lamp command: what to do, and whether On and Blink first put every
// light out (the tray's Auto Off).
struct LampCommand {
    Operation operation = Operation::AllOff;
    bool autoOff = true;

    friend bool operator==(const LampCommand&, const LampCommand&) = default;
};

struct ParsedCommand {
    std::optional<LampCommand> command;
    std::string error;  // one line naming the problem when command is empty
    // The refusal is that no command word was given, or the first one is no
    // colour, token or command at all: a program may point at its help.
    bool noCommandWord = false;
};

// words: the command's words, modifiers among them.
[[nodiscard]] ParsedCommand parseCommandWords(std::span<const std::string_view> words);

// text: the words separated by ASCII white space ("red on\n").
[[nodiscard]] ParsedCommand parseCommandText(std::string_view text);

// Only an operation ("red on", "red-on"), no modifier: for callers that take
// Auto Off separately.
[[nodiscard]] ParsedCommand parseOperationText(std::string_view text);

// The words parseCommandText reads back as this command: "red on",
// "--no-auto-off yellow blink", "all off".
[[nodiscard]] std::string commandWords(const LampCommand& command);

// True for the words that modify a command rather than name it.
[[nodiscard]] bool isCommandModifier(std::string_view word);

// "on, blink or off" for a colour, "off" for all: the actions it takes.
[[nodiscard]] std::string actionsOf(std::string_view colour);

}  // namespace tavirel
