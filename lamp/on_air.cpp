#include "lamp/on_air.h"

#include "lamp/command_table.h"
#include "text/outside_text.h"

#include <algorithm>

namespace tavirel {

namespace {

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

std::string optionError(std::string_view option, std::string_view message) {
    return std::string(option) + ": " + std::string(message);
}

}  // namespace

std::string defaultOnAirWords() {
    return commandWords(OnAirSettings{}.onAir);
}

OnAirOptions readOnAirOptions(const OnAirGiven& given, const OnAirSpelling& spelling) {
    OnAirSettings settings;
    if (given.onAir) {
        const ParsedCommand parsed = parseCommandText(*given.onAir);
        if (!parsed.command) return {std::nullopt, optionError(spelling.onAir, parsed.error)};
        settings.onAir = *parsed.command;
    }
    if (given.offAir) {
        if (given.offAir->empty()) {
            return {std::nullopt, optionError(spelling.offAir,
                                              "needs the command words, as " + std::string(spelling.offAir) +
                                                  std::string(spelling.valueMark) + "WORDS")};
        }
        const ParsedCommand parsed = parseCommandText(*given.offAir);
        if (!parsed.command) return {std::nullopt, optionError(spelling.offAir, parsed.error)};
        settings.offAir = *parsed.command;
    }
    if (given.watch) {
        const auto choice = std::find_if(kWatchChoices.begin(), kWatchChoices.end(),
                                         [&](const WatchChoice& c) { return c.word == *given.watch; });
        if (choice == kWatchChoices.end()) {
            return {std::nullopt, optionError(spelling.watch, text::quoted(*given.watch) +
                                                                  " is not camera, microphone or both")};
        }
        settings.watchCamera = choice->camera;
        settings.watchMicrophone = choice->microphone;
    }
    if (!given.onAir) {
        // An option that means nothing without --on-air.
        if (given.offAir)
            return {std::nullopt,
                    optionError(spelling.offAir, "only goes with " + std::string(spelling.onAir))};
        if (given.watch)
            return {std::nullopt,
                    optionError(spelling.watch, "only goes with " + std::string(spelling.onAir))};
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
