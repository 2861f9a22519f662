#include "mqtt/messages.h"

#include <nlohmann/json.hpp>

#include <span>
#include "lamp/duration.h"
#include "text/json_object.h"

namespace tavirel::mqtt {

namespace {

std::size_t indexOf(Colour colour) {
    return static_cast<std::size_t>(colour);
}

bool known(LightState state) {
    return state != LightState::Unknown;
}

std::optional<Operation> operationFor(Colour colour, Action action) {
    for (const OperationInfo& info : kOperations) {
        if (info.light == colour && info.action == action) return info.operation;
    }
    return std::nullopt;
}

Translation refuse(std::string problem) {
    Translation translation;
    translation.problem = std::move(problem);
    return translation;
}

Translation accept(LampCommand command) {
    Translation translation;
    translation.request = command;
    return translation;
}

// A JSON payload by the rule the webhook reads its bodies by
// (text/json_object.h): an object, each field once. Null, with problem set,
// when it is not one.
nlohmann::json readObject(std::string_view payload, std::string& problem) {
    text::JsonObjectRead read = text::readJsonObject(payload);
    switch (read.problem) {
        case text::JsonObjectRead::Problem::None: return std::move(read.object);
        case text::JsonObjectRead::Problem::NotJson: problem = "not JSON"; break;
        case text::JsonObjectRead::Problem::NumberTooLarge:
            problem = "holds a number too large to read";
            break;
        case text::JsonObjectRead::Problem::NotObject: problem = "not a JSON object"; break;
        case text::JsonObjectRead::Problem::RepeatedField:
            problem = text::repeatedFieldProblem(read.field);
            break;
    }
    return nullptr;
}

// Home Assistant's JSON light schema, reduced to what the lamp can do.
Translation translateLight(Colour colour, std::string_view payload) {
    std::string problem;
    const nlohmann::json body = readObject(payload, problem);
    if (!problem.empty()) return refuse(std::move(problem));
    const auto state = body.find("state");
    if (state == body.end()) return refuse("no \"state\"");
    if (!state->is_string()) return refuse("\"state\" is not a string");
    const auto effect = body.find("effect");
    if (effect != body.end() && !effect->is_string()) return refuse("\"effect\" is not a string");

    // The lights declare no flash to Home Assistant; a flash asked for
    // anyway would otherwise light the light steadily.
    if (body.contains("flash")) return refuse("\"flash\" is not supported (use \"effect\":\"blink\")");

    Action action;
    if (*state == "OFF") {
        if (effect != body.end()) return refuse("\"effect\" with \"state\":\"OFF\"");
        action = Action::Off;
    } else if (*state == "ON") {
        action = Action::On;
        if (effect != body.end()) {
            if (*effect == kBlinkEffect) {
                action = Action::Blink;
            } else if (*effect != kNoEffect) {
                return refuse("unknown effect (\"blink\" or \"off\")");
            }
        }
    } else {
        return refuse("unknown state (\"ON\" or \"OFF\")");
    }
    // A light switches its own LED only: Home Assistant shows three lights.
    return accept(LampCommand{*operationFor(colour, action), false});
}

// The core's command words ("red on", "--no-auto-off yellow blink"), and
// nothing else: no program's options reach the lamp from the network.
Translation translateCommand(std::string_view payload) {
    ParsedCommand parsed = parseCommandText(payload);
    if (!parsed.command) return refuse(std::move(parsed.error));
    return accept(*parsed.command);
}

// {"command": "red blink", "for": "25m"} or {"end": true}, as the webhook
// reads a signal: the same field names and the same words.
Translation translateTimed(std::string_view payload) {
    std::string problem;
    const nlohmann::json body = readObject(payload, problem);
    if (!problem.empty()) return refuse(std::move(problem));
    for (const auto& [key, value] : body.items()) {
        if (key != "command" && key != "for" && key != "end") return refuse("unknown field \"" + key + "\"");
    }
    if (const auto end = body.find("end"); end != body.end()) {
        if (*end != true) return refuse("\"end\" is not true");
        if (body.size() != 1) return refuse("\"end\" goes alone");
        Translation translation;
        translation.endTimed = true;
        return translation;
    }
    const auto command = body.find("command");
    const auto lasting = body.find("for");
    if (command == body.end() || !command->is_string()) return refuse("\"command\" is not a string");
    if (lasting == body.end() || !lasting->is_string()) {
        return refuse("\"for\" is not a duration (25m, 2s, 1h30m)");
    }
    ParsedCommand parsed = parseCommandText(command->get<std::string>());
    if (!parsed.command) return refuse("\"command\": " + parsed.error);
    const DurationParse duration = parseDuration(lasting->get<std::string>());
    if (!duration.value) return refuse("\"for\": " + duration.error);
    Translation translation;
    translation.request = parsed.command;
    translation.lasting = duration.value;
    return translation;
}

}  // namespace

std::vector<std::string> commandSuffixes() {
    std::vector<std::string> suffixes;
    for (Colour colour : kColours) suffixes.push_back(std::string(colourName(colour)) + "/set");
    suffixes.push_back("all_off/set");
    suffixes.push_back("command");
    suffixes.push_back(std::string(kTimedSuffix));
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
        if (suffix == std::string(colourName(colour)) + "/set") return translateLight(colour, payload);
    }
    // A Home Assistant button: any payload presses it.
    if (suffix == "all_off/set") return accept(LampCommand{Operation::AllOff, false});
    if (suffix == "command") return translateCommand(payload);
    if (suffix == kTimedSuffix) return translateTimed(payload);
    return refuse("not a command topic");
}

std::vector<std::pair<Colour, LightState>> PublishedStates::follow(const Lights& lights) {
    std::vector<std::pair<Colour, LightState>> changed;
    for (Colour colour : kColours) {
        const LightState now = lights.of(colour);
        auto& published = published_[indexOf(colour)];
        // Unknown from the start is said by no retained word at all; a light
        // that was known says it is no longer, rather than keep a stale word.
        if (published ? *published != now : known(now)) {
            published = now;
            changed.emplace_back(colour, now);
        }
    }
    return changed;
}

std::vector<std::pair<Colour, LightState>> PublishedStates::all() const {
    std::vector<std::pair<Colour, LightState>> states;
    for (Colour colour : kColours) {
        if (const auto published = published_[indexOf(colour)]) states.emplace_back(colour, *published);
    }
    return states;
}

std::string statePayload(LightState state) {
    // Key order kept as written: "state" first, as Home Assistant's own
    // examples read.
    nlohmann::ordered_json payload;
    switch (state) {
        case LightState::On: payload = {{"state", "ON"}, {"effect", kNoEffect}}; break;
        case LightState::Blink: payload = {{"state", "ON"}, {"effect", kBlinkEffect}}; break;
        case LightState::Off: payload = {{"state", "OFF"}}; break;
        // Home Assistant's JSON light schema sets the light to unknown on a
        // null state.
        case LightState::Unknown: payload = {{"state", nullptr}}; break;
    }
    return payload.dump();
}

std::string signalsPayload(const std::vector<handover::TraySignal>& active,
                           std::chrono::system_clock::time_point now) {
    nlohmann::json signals = nlohmann::json::array();
    for (const handover::TraySignal& signal : active) {
        nlohmann::json endsAt;
        if (signal.secondsLeft) {
            const std::time_t end =
                std::chrono::system_clock::to_time_t(now + std::chrono::seconds(*signal.secondsLeft));
            std::tm utc{};
            char text[32] = {};
            if (gmtime_r(&end, &utc) && std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc) > 0) {
                endsAt = text;
            }
        }
        signals.push_back({{"name", signal.name},
                           {"command", signal.command},
                           {"priority", signal.priority},
                           {"ends_at", endsAt}});
    }
    nlohmann::json showing;
    if (!active.empty()) showing = {{"signal", active.front().name}, {"command", active.front().command}};
    return nlohmann::json{{"showing", showing}, {"signals", signals}}.dump();
}

}  // namespace tavirel::mqtt
