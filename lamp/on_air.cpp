#include "lamp/on_air.h"

#include "lamp/command_table.h"
#include "text/outside_text.h"

#include <algorithm>

namespace tavirel {

namespace {

constexpr std::string_view kOnAirOption = "--on-air";
constexpr std::string_view kOffAirOption = "--off-air";
constexpr std::string_view kWatchOption = "--watch";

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

bool OnAirRule::onAir() const {
    return std::ranges::any_of(inUse_, [](bool inUse) { return inUse; });
}

OnAirRule::Change OnAirRule::useChanged(WatchedDevice device, bool inUse) {
    if (!settings_.watches(device)) return Change::None;
    const bool wasOnAir = onAir();
    inUse_[static_cast<std::size_t>(device)] = inUse;
    if (onAir() == wasOnAir) return Change::None;
    return onAir() ? Change::OnAir : Change::OffAir;
}

}  // namespace tavirel
