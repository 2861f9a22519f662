#include "lamp/drivers/luxafor.h"

#include <algorithm>
#include <cctype>

#include "lamp/drivers/rgb.h"

namespace tavirel::drivers {

std::vector<OutgoingReport> encodeLuxafor(const OneLightState& state) {
    const Rgb rgb = state.colour ? rgbOf(*state.colour) : Rgb{};
    return {{ReportKind::Output, {0, kLuxaforSolid, kLuxaforAllLeds, rgb.red, rgb.green, rgb.blue, 0, 0, 0}}};
}

bool isLuxaforFlag(std::string_view product) {
    const auto same = [](char a, char b) {
        return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
    };
    return std::search(product.begin(), product.end(), kLuxaforFlagProduct.begin(), kLuxaforFlagProduct.end(),
                       same) != product.end();
}

}  // namespace tavirel::drivers
