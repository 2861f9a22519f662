// The colour each command word shows on a lamp with one light of any colour.
// Written down in docs/lamps.md; a driver scales them to its own range.
#pragma once

#include "lamp/operations.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

namespace tavirel::drivers {

struct Rgb {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
};

struct ColourRgb {
    Colour colour;
    Rgb rgb;
};

// In the order of Colour.
inline constexpr std::array<ColourRgb, 3> kColourRgb{{
    {Colour::Green, {0, 255, 0}},
    {Colour::Red, {255, 0, 0}},
    {Colour::Yellow, {255, 255, 0}},
}};
static_assert(inEnumOrder(kColourRgb, &ColourRgb::colour));

[[nodiscard]] constexpr Rgb rgbOf(Colour colour) {
    return kColourRgb[static_cast<std::size_t>(colour)].rgb;
}

// The documented colour nearest to any RGB colour, for a request that names
// one (Home Assistant's colour wheel): its brightness set aside first (the
// colour scaled until its brightest part is full, since a dimmed red is still
// red and these lamps show the documented colours at full strength), then
// the least squared distance; a tie goes to the first in the table. Black
// names no colour: nullopt.
[[nodiscard]] constexpr std::optional<Colour> nearestColour(Rgb rgb) {
    const int brightest = std::max({rgb.red, rgb.green, rgb.blue});
    if (brightest == 0) return std::nullopt;
    auto full = [&](std::uint8_t part) { return part * 255 / brightest; };
    std::optional<Colour> nearest;
    long best = 0;
    for (const ColourRgb& entry : kColourRgb) {
        const long dr = full(rgb.red) - entry.rgb.red;
        const long dg = full(rgb.green) - entry.rgb.green;
        const long db = full(rgb.blue) - entry.rgb.blue;
        const long distance = dr * dr + dg * dg + db * db;
        if (!nearest || distance < best) {
            nearest = entry.colour;
            best = distance;
        }
    }
    return nearest;
}

}  // namespace tavirel::drivers
