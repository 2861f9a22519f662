// The colour each command word shows on a lamp with one light of any colour.
// Written down in docs/lamps.md; a driver scales them to its own range.
#pragma once

#include "lamp/operations.h"

#include <array>
#include <cstdint>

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

}  // namespace tavirel::drivers
