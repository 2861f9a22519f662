#include "lamp/session/on_air_source.h"

#include <array>

namespace tavirel {

namespace {

constexpr std::array<WatchedDevice, 2> kDevices{WatchedDevice::Camera, WatchedDevice::Microphone};

std::string_view deviceKey(WatchedDevice device) {
    return device == WatchedDevice::Camera ? "camera" : "microphone";
}

}  // namespace

void OnAirSource::update(SignalDesk& desk) {
    for (const WatchedDevice device : kDevices) {
        switch (rule_.useChanged(device, use_.inUse(device))) {
            case OnAirRule::Change::None: break;
            case OnAirRule::Change::OnAir: {
                const OnAirSettings& settings = rule_.settings();
                Signal signal;
                signal.name = signalName(SignalKind::OnAir);
                signal.command = settings.onAir;
                signal.priority = desk.priorityOf(SignalKind::OnAir);
                signal.after = settings.offAir;
                signal.reason = std::string(kOnAirReason);
                desk.setSignal(std::move(signal));
                break;
            }
            case OnAirRule::Change::OffAir: desk.endSignal(signalName(SignalKind::OnAir)); break;
        }
    }
}

std::string OnAirSource::carry() const {
    std::string text;
    for (const WatchedDevice device : kDevices) {
        if (!text.empty()) text += ',';
        text += std::string(deviceKey(device)) + (rule_.inUse(device) ? "=1" : "=0");
    }
    return text;
}

bool OnAirSource::restore(std::string_view text) {
    OnAirRule rule(rule_.settings());
    for (const WatchedDevice device : kDevices) {
        const std::string expected = std::string(deviceKey(device)) + "=";
        if (!text.starts_with(expected) || text.size() < expected.size() + 1) return false;
        const char value = text[expected.size()];
        if (value != '0' && value != '1') return false;
        if (value == '1') (void)rule.useChanged(device, true);
        text.remove_prefix(expected.size() + 1);
        if (device != kDevices.back()) {
            if (!text.starts_with(',')) return false;
            text.remove_prefix(1);
        }
    }
    if (!text.empty()) return false;
    rule_ = std::move(rule);
    return true;
}

}  // namespace tavirel
