#include "lamp/drivers/luxafor.h"

#include <algorithm>
#include <cctype>

#include "lamp/drivers/rgb.h"

namespace tavirel::drivers {

std::vector<OutgoingReport> encodeLuxafor(const OneLightState& state) {
    const Rgb rgb = state.colour ? rgbOf(*state.colour) : Rgb{};
    return {{ReportKind::Output, {0, kLuxaforSolid, kLuxaforAllLeds, rgb.red, rgb.green, rgb.blue, 0, 0, 0}}};
}

namespace {

// Whether text holds part, in any case.
bool holds(std::string_view text, std::string_view part) {
    const auto same = [](char a, char b) {
        return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
    };
    return std::search(text.begin(), text.end(), part.begin(), part.end(), same) != text.end();
}

}  // namespace

bool isLuxaforFlag(std::string_view product) {
    return holds(product, kLuxaforFlagProduct);
}

bool isOtherLuxafor(std::string_view product) {
    return holds(product, kLuxaforProduct) && !isLuxaforFlag(product);
}

}  // namespace tavirel::drivers
