#include "mqtt/messages.h"

#include <nlohmann/json.hpp>
#include <span>

#include "cli/command_line.h"

namespace tavirel::mqtt {

namespace {

std::size_t indexOf(Colour colour) {
    return static_cast<std::size_t>(colour);
}

std::optional<Operation> operationFor(Colour colour, Action action) {
    for (const OperationInfo& info : kOperations) {
        if (info.light == colour && info.action == action) return info.operation;
    }
    return std::nullopt;
}

Translation refuse(std::string problem) {
    return {std::nullopt, std::move(problem)};
}

// Home Assistant's JSON light schema, reduced to what the lamp can do.
Translation translateLight(Colour colour, std::string_view payload) {
    const nlohmann::json body = nlohmann::json::parse(payload, nullptr, /*allow_exceptions=*/false);
    if (body.is_discarded()) return refuse("not JSON");
    if (!body.is_object()) return refuse("not a JSON object");
    const auto state = body.find("state");
    if (state == body.end()) return refuse("no \"state\"");
    if (!state->is_string()) return refuse("\"state\" is not a string");
    const auto effect = body.find("effect");
    if (effect != body.end() && !effect->is_string()) return refuse("\"effect\" is not a string");

    Action action;
    if (*state == "OFF") {
        if (effect != body.end()) return refuse("\"effect\" with \"state\":\"OFF\"");
        action = Action::Off;
    } else if (*state == "ON") {
        action = Action::On;
        if (effect != body.end()) {
            if (*effect != "blink") return refuse("unknown effect (only \"blink\")");
            action = Action::Blink;
        }
    } else {
        return refuse("unknown state (\"ON\" or \"OFF\")");
    }
    // A light switches its own LED only: Home Assistant shows three lights.
    return {LampRequest{*operationFor(colour, action), false}, {}};
}

// lampctl's words, read by lampctl's own parser; only lamp operations pass,
// and never --device: a message must not choose which device is written.
Translation translateCommand(std::string_view payload) {
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at < payload.size()) {
        const auto start = payload.find_first_not_of(" \t\r\n", at);
        if (start == std::string_view::npos) break;
        const auto end = std::min(payload.find_first_of(" \t\r\n", start), payload.size());
        words.push_back(payload.substr(start, end - start));
        at = end;
    }
    for (std::string_view word : words) {
        if (word.starts_with("--device")) return refuse("'--device' is not accepted over MQTT");
    }
    const cli::ParseResult parsed = cli::parseCommandLine(words);
    if (!parsed.invocation) return refuse(parsed.error);
    if (parsed.invocation->request != cli::Request::Operation) {
        return refuse("only lamp commands are accepted (e.g. 'red on', 'all off')");
    }
    return {LampRequest{parsed.invocation->operation, parsed.invocation->autoOff}, {}};
}

}  // namespace

std::string colourName(Colour colour) {
    const std::string_view name = describe(*operationFor(colour, Action::On)).token;
    return std::string(name.substr(0, name.find('-')));
}

std::vector<std::string> commandSuffixes() {
    std::vector<std::string> suffixes;
    for (Colour colour : kColours) suffixes.push_back(colourName(colour) + "/set");
    suffixes.push_back("all_off/set");
    suffixes.push_back("command");
    return suffixes;
}

Translation translate(std::string_view suffix, std::string_view payload) {
    if (payload.size() > kMaxPayload) {
        return refuse("payload of " + std::to_string(payload.size()) + " bytes is too large");
    }
    // An empty message is how a retained message is cleared; it asks nothing.
    if (payload.empty()) return refuse("empty payload");
    // Parsers of C strings would stop at a NUL and act on what comes before
    // it; no valid payload holds one.
    if (payload.find('\0') != std::string_view::npos) return refuse("payload holds a NUL byte");
    for (Colour colour : kColours) {
        if (suffix == colourName(colour) + "/set") return translateLight(colour, payload);
    }
    // A Home Assistant button: any payload presses it.
    if (suffix == "all_off/set") return {LampRequest{Operation::AllOff, false}, {}};
    if (suffix == "command") return translateCommand(payload);
    return refuse("not a command topic");
}

std::vector<Colour> LastTold::apply(const LampRequest& request) {
    const OperationInfo& info = describe(request.operation);
    std::array<std::optional<Action>, 3> after = lights_;
    if (!info.light || (request.autoOff && takesAutoOffPrefix(request.operation))) {
        after.fill(Action::Off);
    }
    if (info.light) after[indexOf(*info.light)] = info.action;
    std::vector<Colour> changed;
    for (Colour colour : kColours) {
        if (after[indexOf(colour)] != lights_[indexOf(colour)]) changed.push_back(colour);
    }
    lights_ = after;
    return changed;
}

std::optional<Action> LastTold::of(Colour colour) const {
    return lights_[indexOf(colour)];
}

std::string statePayload(Action action) {
    switch (action) {
        case Action::On: return R"({"state":"ON"})";
        case Action::Blink: return R"({"state":"ON","effect":"blink"})";
        case Action::Off: return R"({"state":"OFF"})";
    }
    return R"({"state":"OFF"})";
}

}  // namespace tavirel::mqtt
