#include "mqtt/messages.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <span>
#include "lamp/drivers/rgb.h"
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

// What a light's payload asks in Home Assistant's JSON light schema,
// reduced to what a lamp can do: on, blinking or off. Nullopt, with problem
// set, for anything else.
std::optional<Action> readAction(const nlohmann::json& body, std::string& problem) {
    const auto state = body.find("state");
    const auto effect = body.find("effect");
    if (state == body.end()) {
        problem = "no \"state\"";
    } else if (!state->is_string()) {
        problem = "\"state\" is not a string";
    } else if (effect != body.end() && !effect->is_string()) {
        problem = "\"effect\" is not a string";
    } else if (body.contains("flash")) {
        // The lights declare no flash to Home Assistant; a flash asked for
        // anyway would otherwise light the light steadily.
        problem = "\"flash\" is not supported (use \"effect\":\"blink\")";
    } else if (*state == "OFF") {
        if (effect == body.end()) return Action::Off;
        problem = "\"effect\" with \"state\":\"OFF\"";
    } else if (*state == "ON") {
        if (effect == body.end() || *effect == kNoEffect) return Action::On;
        if (*effect == kBlinkEffect) return Action::Blink;
        problem = "unknown effect (\"blink\" or \"off\")";
    } else {
        problem = "unknown state (\"ON\" or \"OFF\")";
    }
    return std::nullopt;
}

// One of our own lamp's three lights.
Translation translateLight(Colour colour, std::string_view payload) {
    std::string problem;
    const nlohmann::json body = readObject(payload, problem);
    if (!problem.empty()) return refuse(std::move(problem));
    const auto action = readAction(body, problem);
    if (!action) return refuse(std::move(problem));
    // A light switches its own LED only: Home Assistant shows three lights.
    return accept(LampCommand{*operationFor(colour, *action), false});
}

// A "color" as Home Assistant sends it for the rgb colour mode:
// {"r": 255, "g": 0, "b": 0}, each a whole number from 0 to 255.
std::optional<drivers::Rgb> readRgb(const nlohmann::json& color) {
    if (!color.is_object()) return std::nullopt;
    std::uint8_t parts[3] = {};
    const char* const names[3] = {"r", "g", "b"};
    for (int i = 0; i < 3; ++i) {
        const auto part = color.find(names[i]);
        if (part == color.end() || !part->is_number_unsigned() || part->get<std::uint64_t>() > 255)
            return std::nullopt;
        parts[i] = static_cast<std::uint8_t>(part->get<std::uint64_t>());
    }
    return drivers::Rgb{parts[0], parts[1], parts[2]};
}

// The one light of a lamp that shows any colour: a "color" shows the nearest
// of the colours the command words name (lamp/drivers/rgb.h), since a
// command reaches the lamp as those words; without one, ON shows the colour
// it shows or showed last. Off is dark.
Translation translateRgbLight(std::string_view payload, Colour shown) {
    std::string problem;
    const nlohmann::json body = readObject(payload, problem);
    if (!problem.empty()) return refuse(std::move(problem));
    const auto action = readAction(body, problem);
    if (!action) return refuse(std::move(problem));
    const auto color = body.find("color");
    if (*action == Action::Off) {
        if (color != body.end()) return refuse("\"color\" with \"state\":\"OFF\"");
        return accept(LampCommand{Operation::AllOff, false});
    }
    Colour colour = shown;
    if (color != body.end()) {
        const auto rgb = readRgb(*color);
        if (!rgb) return refuse("\"color\" is not {\"r\", \"g\", \"b\"} of 0 to 255");
        const auto nearest = drivers::nearestColour(*rgb);
        if (!nearest) return refuse("\"color\" is black (to put the light out, \"state\":\"OFF\")");
        colour = *nearest;
    }
    return accept(LampCommand{*operationFor(colour, *action), false});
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

Translation translate(std::string_view suffix, std::string_view payload, Colour rgbColour) {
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
    if (suffix == kRgbLightSuffix) return translateRgbLight(payload, rgbColour);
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

namespace {

// The first light lit, and whether it blinks.
std::optional<std::pair<Colour, LightState>> firstLit(const Lights& lights) {
    for (Colour colour : kColours) {
        const LightState state = lights.of(colour);
        if (state == LightState::On || state == LightState::Blink) return std::pair{colour, state};
    }
    return std::nullopt;
}

bool allKnown(const Lights& lights) {
    return std::all_of(kColours.begin(), kColours.end(), [&](Colour c) { return known(lights.of(c)); });
}

}  // namespace

std::string rgbStatePayload(const Lights& lights) {
    nlohmann::ordered_json payload;
    if (const auto lit = firstLit(lights)) {
        const drivers::Rgb rgb = drivers::rgbOf(lit->first);
        payload = {{"state", "ON"},
                   {"color_mode", "rgb"},
                   {"color", {{"r", rgb.red}, {"g", rgb.green}, {"b", rgb.blue}}},
                   {"effect", lit->second == LightState::Blink ? kBlinkEffect : kNoEffect}};
    } else if (allKnown(lights)) {
        payload = {{"state", "OFF"}};
    } else {
        payload = {{"state", nullptr}};
    }
    return payload.dump();
}

std::optional<std::string> PublishedLight::follow(const Lights& lights) {
    if (const auto lit = firstLit(lights)) lastColour_ = lit->first;
    std::string payload = rgbStatePayload(lights);
    // Unknown from the start is said by no retained word at all.
    if (published_ ? *published_ == payload : !firstLit(lights) && !allKnown(lights)) return std::nullopt;
    published_ = payload;
    return payload;
}

std::string signalsPayload(const std::vector<handover::TraySignal>& active,
                           const std::vector<std::string>& notes, std::chrono::system_clock::time_point now) {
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
                           {"ends_at", endsAt},
                           {"reason", signal.reason}});
    }
    nlohmann::json showing;
    if (!active.empty()) showing = {{"signal", active.front().name}, {"command", active.front().command}};
    // The tray's words come escaped to well-formed UTF-8 (text::shown); a
    // byte that is not would be written as U+FFFD rather than end the node.
    return nlohmann::json{{"showing", showing}, {"signals", signals}, {"notes", notes}}.dump(
        -1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace tavirel::mqtt
