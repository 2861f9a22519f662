#include "qt/pipewire_registry.h"

#include <charconv>

namespace tavirel::qt {

namespace {

struct SourceClass {
    std::string_view mediaClass;
    WatchedDevice device;
};
constexpr SourceClass kSourceClasses[] = {
    {"Audio/Source", WatchedDevice::Microphone},
    {"Audio/Source/Virtual", WatchedDevice::Microphone},
    {"Video/Source", WatchedDevice::Camera},
    {"Video/Source/Virtual", WatchedDevice::Camera},
};

}  // namespace

std::optional<WatchedDevice> sourceKind(std::string_view mediaClass) {
    for (const SourceClass& source : kSourceClasses) {
        if (mediaClass == source.mediaClass) return source.device;
    }
    return std::nullopt;
}

std::optional<std::uint32_t> objectId(std::string_view text) {
    // from_chars takes no sign or space, and says when the value overflows.
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace tavirel::qt
