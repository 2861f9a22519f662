#include "signals/webhook/lasting.h"

#include <array>
#include <charconv>

namespace tavirel::webhook {

namespace {

using namespace std::chrono_literals;

struct Unit {
    std::string_view word;
    std::chrono::milliseconds length;
};
constexpr std::array<Unit, 5> kUnits{{{"ms", 1ms}, {"s", 1s}, {"m", 1min}, {"h", 1h}, {"d", 24h}}};
constexpr std::chrono::milliseconds kLongest = 7 * 24h;

}  // namespace

ParsedLasting parseLasting(std::string_view text) {
    std::uint64_t count = 0;
    const auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), count);
    const std::string_view unit(end, static_cast<std::size_t>(text.data() + text.size() - end));
    for (const Unit& known : kUnits) {
        if (problem != std::errc{} || end == text.data() || unit != known.word) continue;
        if (count == 0 || count > static_cast<std::uint64_t>(kLongest / known.length)) {
            return {std::nullopt, "from 1ms to 7d"};
        }
        return {known.length * static_cast<std::int64_t>(count), {}};
    }
    return {std::nullopt, "a number and a unit: ms, s, m, h or d"};
}

}  // namespace tavirel::webhook
