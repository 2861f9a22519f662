#include "signals/webhook/request_body.h"

#include "lamp/duration.h"

#include <algorithm>
#include <array>

#include "text/json_object.h"
#include "text/outside_text.h"

namespace tavirel::webhook {

namespace {

using nlohmann::json;

constexpr std::string_view kCommandField = "command";
constexpr std::string_view kPriorityField = "priority";
constexpr std::string_view kForField = "for";
constexpr std::string_view kLampField = "lamp";
constexpr std::array kFields{kCommandField, kPriorityField, kForField, kLampField};

// The longest command a lamp takes is "--no-auto-off yellow blink"; a longer
// one is refused before the grammar quotes any of it back.
constexpr std::size_t kMaxCommandText = text::kLoggedBytes;

bool isNameCharacter(char c) {
    return signalNameCharacter(c) && c != ':';
}

bool isLetterOrDigit(char c) {
    return isNameCharacter(c) && c != '.' && c != '_' && c != '-';
}

ReadRequest refuse(std::string error) {
    return {std::nullopt, std::move(error)};
}

std::optional<LampCommand> readCommand(const json& value, std::string& error) {
    if (!value.is_string()) {
        error = "'command' must be a string of lamp command words, e.g. \"red blink\"";
        return std::nullopt;
    }
    const auto& words = value.get_ref<const std::string&>();
    if (words.size() > kMaxCommandText) {
        error = "'command' is longer than " + std::to_string(kMaxCommandText) + " bytes";
        return std::nullopt;
    }
    ParsedCommand parsed = parseCommandText(words);
    if (!parsed.command) error = "'command': " + text::utf8OrEscaped(parsed.error);
    return parsed.command;
}

std::optional<int> readPriority(const json& value, std::string& error) {
    // JSON's non-negative integers read as unsigned, negative ones as signed.
    if (value.is_number_unsigned()) {
        const auto priority = value.get<std::uint64_t>();
        if (priority <= kMaxPriority) return static_cast<int>(priority);
    } else if (value.is_number_integer()) {
        const auto priority = value.get<std::int64_t>();
        if (priority >= kMinPriority && priority <= kMaxPriority) return static_cast<int>(priority);
    }
    error = "'priority' must be a whole number from " + std::to_string(kMinPriority) + " to " +
            std::to_string(kMaxPriority);
    return std::nullopt;
}

std::optional<std::chrono::milliseconds> readFor(const json& value, std::string& error) {
    if (!value.is_string()) {
        error = "'for' must be a duration as a string, e.g. \"25m\"";
        return std::nullopt;
    }
    // The reader quotes the text back only when it is short and printable.
    const DurationParse parsed = parseDuration(value.get_ref<const std::string&>());
    if (!parsed.value) error = "'for': " + parsed.error;
    return parsed.value;
}

}  // namespace

std::string signalNameProblem(std::string_view name) {
    const bool good = !name.empty() && name.size() <= kMaxNameLength && isLetterOrDigit(name.front()) &&
                      std::all_of(name.begin(), name.end(), isNameCharacter);
    if (good) return {};
    return "bad signal name " + text::quoted(name) + ": 1 to " + std::to_string(kMaxNameLength) +
           " of A-Z a-z 0-9 . _ -, the first a letter or digit";
}

ReadRequest readSignalRequest(std::string_view name, std::string_view body) {
    if (std::string problem = signalNameProblem(name); !problem.empty()) return refuse(std::move(problem));
    if (body.size() > kMaxBody) return refuse("body longer than " + std::to_string(kMaxBody) + " bytes");

    text::JsonObjectRead read = text::readJsonObject(body);
    switch (read.problem) {
        case text::JsonObjectRead::Problem::None: break;
        case text::JsonObjectRead::Problem::NotJson:
            return refuse("body is not JSON (at byte " + std::to_string(read.byte) + ")");
        case text::JsonObjectRead::Problem::NumberTooLarge:
            // Valid JSON, but no field of ours could take it.
            return refuse("body holds a number too large to read");
        case text::JsonObjectRead::Problem::NotObject:
            return refuse("body must be a JSON object, e.g. {\"command\": \"red on\"}");
        case text::JsonObjectRead::Problem::RepeatedField:
            return refuse(text::repeatedFieldProblem(read.field));
    }
    const json& parsed = read.object;
    for (const auto& [key, value] : parsed.items()) {
        if (std::find(kFields.begin(), kFields.end(), key) == kFields.end()) {
            return refuse("unknown field " + text::quoted(key) + " (command, priority, for, lamp)");
        }
    }

    SignalRequest request{std::string(name), {}, std::nullopt, std::nullopt, {}};
    std::string error;
    const auto command = parsed.find(kCommandField);
    if (command == parsed.end()) return refuse("missing field 'command'");
    if (const auto words = readCommand(*command, error)) {
        request.command = *words;
    } else {
        return refuse(std::move(error));
    }
    if (const auto priority = parsed.find(kPriorityField); priority != parsed.end()) {
        request.priority = readPriority(*priority, error);
        if (!request.priority) return refuse(std::move(error));
    }
    if (const auto lasting = parsed.find(kForField); lasting != parsed.end()) {
        request.lasting = readFor(*lasting, error);
        if (!request.lasting) return refuse(std::move(error));
    }
    if (const auto lamp = parsed.find(kLampField); lamp != parsed.end()) {
        if (!lamp->is_string())
            return refuse("'lamp' must be a lamp selector as a string, e.g. \"serial:A1\"");
        SelectorParse selectors = parseSelectors(lamp->get_ref<const std::string&>());
        if (!selectors.error.empty()) return refuse("'lamp': " + text::utf8OrEscaped(selectors.error));
        request.lamps = std::move(selectors.selectors);
    }
    return {std::move(request), {}};
}

}  // namespace tavirel::webhook
