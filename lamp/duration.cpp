#include "lamp/duration.h"

#include "text/outside_text.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace tavirel {
namespace {

struct Unit {
    std::string_view suffix;
    std::chrono::milliseconds length;
};

// Largest first: the order a duration's parts must come in, and the order
// formatDuration writes them.
constexpr std::array<Unit, 5> kUnits{{
    {"d", std::chrono::days{1}},
    {"h", std::chrono::hours{1}},
    {"m", std::chrono::minutes{1}},
    {"s", std::chrono::seconds{1}},
    {"ms", std::chrono::milliseconds{1}},
}};

// Longer than any duration written sensibly ("6d23h59m59s999ms" is 16).
constexpr std::size_t kLongestText = 32;

// Enough digits for a week in milliseconds, not enough to overflow.
constexpr std::size_t kMostDigits = 12;

const std::string kExamples = " (e.g. 25m, 1h30m, 2s, 500ms)";

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isPrintable(std::string_view text) {
    for (const char c : text)
        if (c < 0x21 || c > 0x7e) return false;
    return true;
}

DurationParse refused(std::string error) {
    return {std::nullopt, std::move(error)};
}

// The unit at the start of text: "ms" before "m".
const Unit* unitAt(std::string_view text, std::size_t& length) {
    const Unit* found = nullptr;
    length = 0;
    for (const Unit& unit : kUnits) {
        if (text.starts_with(unit.suffix) && unit.suffix.size() > length) {
            found = &unit;
            length = unit.suffix.size();
        }
    }
    return found;
}

}  // namespace

DurationParse parseDuration(std::string_view text) {
    if (text.empty()) return refused("missing duration" + kExamples);
    // Quoted back only when it is short printable ASCII, so the error line
    // stays one short line whatever was given.
    if (text.size() > kLongestText || !isPrintable(text)) return refused("not a duration" + kExamples);
    const std::string quoted = text::quoted(text);
    if (text.front() == '-') return refused(quoted + " is negative: a duration is longer than zero");

    std::chrono::milliseconds total{0};
    std::size_t position = 0;
    std::size_t nextUnit = 0;  // index in kUnits a part may use at the earliest
    while (position < text.size()) {
        std::size_t digitsEnd = position;
        while (digitsEnd < text.size() && isDigit(text[digitsEnd])) ++digitsEnd;
        const std::size_t digits = digitsEnd - position;
        if (digits == 0) return refused(quoted + " is not a duration" + kExamples);
        if (digits > kMostDigits)
            return refused(quoted + " is longer than " + formatDuration(kLongestDuration));
        std::int64_t number = 0;
        for (std::size_t i = position; i < digitsEnd; ++i) number = number * 10 + (text[i] - '0');
        if (digitsEnd == text.size())
            return refused(quoted + " has no unit: add d, h, m, s or ms (e.g. " +
                           std::string(text.substr(position)) + "s)");
        std::size_t unitLength = 0;
        const Unit* unit = unitAt(text.substr(digitsEnd), unitLength);
        if (unit == nullptr) return refused(quoted + " is not a duration" + kExamples);
        const auto index = static_cast<std::size_t>(unit - kUnits.data());
        if (index < nextUnit)
            return refused(quoted + " is not a duration: write each unit once, largest first (e.g. 1h30m)");
        nextUnit = index + 1;
        // Compared before multiplying: twelve digits of days overflow.
        if (number > kLongestDuration / unit->length || (total += unit->length * number) > kLongestDuration)
            return refused(quoted + " is longer than " + formatDuration(kLongestDuration));
        position = digitsEnd + unitLength;
    }
    if (total.count() == 0) return refused(quoted + " is zero: a duration is longer than zero");
    return {total, {}};
}

std::chrono::seconds secondsLeft(std::chrono::steady_clock::time_point until,
                                 std::chrono::steady_clock::time_point now) {
    return std::max(std::chrono::ceil<std::chrono::seconds>(until - now), std::chrono::seconds(0));
}

std::string formatDuration(std::chrono::milliseconds duration) {
    if (duration.count() == 0) return "0s";
    std::string text;
    if (duration.count() < 0) {
        text = "-";
        duration = -duration;
    }
    for (const Unit& unit : kUnits) {
        const auto count = duration / unit.length;
        if (count == 0) continue;
        text += std::to_string(count) + std::string(unit.suffix);
        duration -= unit.length * count;
    }
    return text;
}

}  // namespace tavirel
