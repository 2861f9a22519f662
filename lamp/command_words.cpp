#include "lamp/command_words.h"

#include <algorithm>
#include <vector>

#include "text/outside_text.h"

namespace tavirel {

namespace {

constexpr std::string_view kSpace = " \t\r\n\v\f";

ParsedCommand refuse(std::string error, bool noCommandWord = false) {
    return {std::nullopt, std::move(error), noCommandWord};
}

bool isColourWord(std::string_view word) {
    for (const OperationInfo& info : kOperations) {
        if (wordsOf(info).colour == word) return true;
    }
    return false;
}

const OperationInfo* operationFor(std::string_view colour, std::string_view action) {
    for (const OperationInfo& info : kOperations) {
        const OperationWords words = wordsOf(info);
        if (words.colour == colour && words.action == action) return &info;
    }
    return nullptr;
}

// "green, red, yellow or all": every first word of an operation.
std::string colourWords() {
    std::vector<std::string_view> colours;
    for (const OperationInfo& info : kOperations) {
        const std::string_view colour = wordsOf(info).colour;
        if (std::find(colours.begin(), colours.end(), colour) == colours.end()) colours.push_back(colour);
    }
    std::string text;
    for (std::size_t i = 0; i < colours.size(); ++i) {
        if (i > 0) text += i + 1 == colours.size() ? " or " : ", ";
        text += colours[i];
    }
    return text;
}

// The operation two words name, or why they name none.
ParsedCommand readOperation(std::string_view colour, std::string_view action) {
    if (!isColourWord(colour))
        return refuse("unknown colour " + text::quoted(colour) + " (" + colourWords() + ")");
    if (const OperationInfo* info = operationFor(colour, action)) return {LampCommand{info->operation}, {}};
    return refuse("unknown action " + text::quoted(action) + " for " + std::string(colour) + " (" +
                  actionsOf(colour) + ")");
}

// One word: a token ("red-on"), or a colour missing its action.
ParsedCommand readOneWord(std::string_view word) {
    if (const OperationInfo* info = operationForToken(word)) return {LampCommand{info->operation}, {}};
    if (isColourWord(word)) {
        return refuse("missing action after " + text::quoted(word) + " (" + actionsOf(word) + ")");
    }
    // A token with a known colour and a wrong action, or the reverse.
    if (const auto dash = word.find('-'); dash != std::string_view::npos && dash > 0) {
        const std::string_view colour = word.substr(0, dash);
        if (isColourWord(colour)) return readOperation(colour, word.substr(dash + 1));
    }
    return refuse("unknown command " + text::quoted(word), true);
}

ParsedCommand parse(std::span<const std::string_view> words, bool modifiersAllowed) {
    bool autoOff = true;
    std::vector<std::string_view> named;
    for (std::string_view word : words) {
        if (modifiersAllowed && word == kNoAutoOffWord) {
            autoOff = false;
        } else if (word.size() > 1 && word.starts_with('-')) {
            return refuse("unknown option " + text::quoted(word));
        } else {
            named.push_back(word);
        }
    }
    if (named.empty()) return refuse("missing command", true);
    const bool oneWord = named.size() == 1 || operationForToken(named[0]) != nullptr;
    ParsedCommand parsed = oneWord ? readOneWord(named[0]) : readOperation(named[0], named[1]);
    if (!parsed.command) return parsed;
    const std::size_t used = oneWord ? 1 : 2;
    if (named.size() > used) return refuse("unexpected argument " + text::quoted(named[used]));
    parsed.command->autoOff = autoOff;
    return parsed;
}

std::vector<std::string_view> split(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (true) {
        const auto start = text.find_first_not_of(kSpace, at);
        if (start == std::string_view::npos) break;
        const auto end = std::min(text.find_first_of(kSpace, start), text.size());
        words.push_back(text.substr(start, end - start));
        at = end;
    }
    return words;
}

}  // namespace

ParsedCommand parseCommandWords(std::span<const std::string_view> words) {
    return parse(words, true);
}

ParsedCommand parseCommandText(std::string_view text) {
    return parse(split(text), true);
}

ParsedCommand parseOperationText(std::string_view text) {
    return parse(split(text), false);
}

bool isCommandModifier(std::string_view word) {
    return word == kNoAutoOffWord;
}

std::string commandWords(const LampCommand& command) {
    const auto [colour, action] = wordsOf(describe(command.operation));
    std::string words = command.autoOff ? std::string() : std::string(kNoAutoOffWord) + ' ';
    return words.append(colour).append(1, ' ').append(action);
}

std::string actionsOf(std::string_view colour) {
    std::vector<std::string_view> actions;
    for (const OperationInfo& info : kOperations) {
        if (wordsOf(info).colour == colour) actions.push_back(wordsOf(info).action);
    }
    std::string text;
    for (std::size_t i = 0; i < actions.size(); ++i) {
        if (i > 0) text += i + 1 == actions.size() ? " or " : ", ";
        text += actions[i];
    }
    return text;
}

}  // namespace tavirel
