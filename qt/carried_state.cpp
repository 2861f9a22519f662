#include "qt/carried_state.h"

namespace tavirel::qt {

std::string encodeCarriedState(const CarriedState& state) {
    return "picture=" + std::string(pictureName(state.picture)) + " auto-off=" + (state.autoOff ? "1" : "0");
}

std::optional<CarriedState> decodeCarriedState(std::string_view text) {
    constexpr std::string_view pictureKey = "picture=";
    constexpr std::string_view autoOffKey = " auto-off=";
    if (!text.starts_with(pictureKey)) return std::nullopt;
    text.remove_prefix(pictureKey.size());
    const auto split = text.find(autoOffKey);
    if (split == std::string_view::npos) return std::nullopt;
    const auto picture = pictureFromName(text.substr(0, split));
    const std::string_view autoOff = text.substr(split + autoOffKey.size());
    if (!picture || (autoOff != "0" && autoOff != "1")) return std::nullopt;
    return CarriedState{*picture, autoOff == "1"};
}

}  // namespace tavirel::qt
