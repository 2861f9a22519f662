#include "lamp/on_air.h"

#include "lamp/command_table.h"
#include "text/outside_text.h"

#include <algorithm>

namespace tavirel {

namespace {

constexpr std::string_view kOnAirOption = "--on-air";
constexpr std::string_view kOffAirOption = "--off-air";
constexpr std::string_view kWatchOption = "--watch";
constexpr std::string_view kOnAirTipSuffix = " \u2014 on air";

struct WatchChoice {
    std::string_view word;
    bool camera;
    bool microphone;
};
constexpr std::array<WatchChoice, 3> kWatchChoices{{
    {"camera", true, false},
    {"microphone", false, true},
    {"both", true, true},
}};

// "--on-air=red on" against "--on-air": the value after '=', "" for the bare
// option, nullopt for another argument.
std::optional<std::string_view> optionValue(std::string_view argument, std::string_view option) {
    if (!argument.starts_with(option)) return std::nullopt;
    argument.remove_prefix(option.size());
    if (argument.empty()) return std::string_view{};
    if (argument.front() != '=') return std::nullopt;
    return argument.substr(1);
}

std::string optionError(std::string_view option, std::string_view message) {
    return std::string(option) + ": " + std::string(message);
}

std::optional<Operation> operationFor(Colour colour, Action action) {
    const auto found = std::find_if(kOperations.begin(), kOperations.end(), [&](const OperationInfo& info) {
        return info.light == colour && info.action == action;
    });
    if (found == kOperations.end()) return std::nullopt;
    return found->operation;
}

}  // namespace

OnAirOptions parseOnAirOptions(std::span<const std::string_view> arguments) {
    OnAirSettings settings;
    bool onAir = false;
    bool needsOnAir = false;  // an option that means nothing without --on-air
    std::string_view lonely;
    for (const std::string_view argument : arguments) {
        if (const auto onAirWords = optionValue(argument, kOnAirOption)) {
            onAir = true;
            if (argument.size() == kOnAirOption.size()) continue;  // bare: the default command
            const ParsedCommand parsed = parseCommandText(*onAirWords);
            if (!parsed.command) return {std::nullopt, optionError(kOnAirOption, parsed.error)};
            settings.onAir = *parsed.command;
        } else if (const auto offAirWords = optionValue(argument, kOffAirOption)) {
            if (argument.size() == kOffAirOption.size()) {
                return {std::nullopt,
                        optionError(kOffAirOption, "needs the command words, as --off-air=WORDS")};
            }
            const ParsedCommand parsed = parseCommandText(*offAirWords);
            if (!parsed.command) return {std::nullopt, optionError(kOffAirOption, parsed.error)};
            settings.offAir = *parsed.command;
            needsOnAir = true;
            lonely = kOffAirOption;
        } else if (const auto watchWord = optionValue(argument, kWatchOption)) {
            const auto choice = std::find_if(kWatchChoices.begin(), kWatchChoices.end(),
                                             [&](const WatchChoice& c) { return c.word == *watchWord; });
            if (choice == kWatchChoices.end()) {
                return {std::nullopt, optionError(kWatchOption, text::quoted(*watchWord) +
                                                                    " is not camera, microphone or both")};
            }
            settings.watchCamera = choice->camera;
            settings.watchMicrophone = choice->microphone;
            needsOnAir = true;
            lonely = kWatchOption;
        }
    }
    if (!onAir) {
        if (needsOnAir) return {std::nullopt, optionError(lonely, "only goes with --on-air")};
        return {};
    }
    return {settings, {}};
}

std::vector<LampCommand> putBackCommands(const Lights& lights) {
    std::vector<LampCommand> commands{{Operation::AllOff, true}};
    for (const Colour colour : {Colour::Green, Colour::Red, Colour::Yellow}) {
        std::optional<Operation> operation;
        switch (lights.of(colour)) {
            case LightState::On: operation = operationFor(colour, Action::On); break;
            case LightState::Blink: operation = operationFor(colour, Action::Blink); break;
            case LightState::Off:
            case LightState::Unknown: break;
        }
        // Without auto-off, so that one relit light does not put out another.
        if (operation) commands.push_back({*operation, false});
    }
    return commands;
}

bool OnAirRule::onAir() const {
    return std::ranges::any_of(inUse_, [](bool inUse) { return inUse; });
}

std::vector<LampCommand> OnAirRule::useChanged(WatchedDevice device, bool inUse, const Lights& now) {
    if (!settings_.watches(device)) return {};
    const bool wasOnAir = onAir();
    inUse_[static_cast<std::size_t>(device)] = inUse;
    if (onAir() == wasOnAir) return {};
    if (onAir()) {
        before_ = now;
        return {settings_.onAir};
    }
    if (settings_.offAir) return {*settings_.offAir};
    return putBackCommands(before_);
}

std::string trayTip(bool onAir) {
    std::string tip(kTrayTip);
    if (onAir) tip += kOnAirTipSuffix;
    return tip;
}

}  // namespace tavirel
