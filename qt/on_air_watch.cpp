#include "qt/on_air_watch.h"

#include "qt/tray_window.h"

namespace tavirel::qt {

OnAirWatch::OnAirWatch(const OnAirSettings& settings, TrayWindow& window) : rule_(settings), window_(window) {
    connect(&pipeWire_, &PipeWireWatch::useChanged, this, &OnAirWatch::apply);
    connect(&video_, &VideoWatch::useChanged, this, &OnAirWatch::apply);
    connect(&alsaCapture_, &AlsaCaptureWatch::useChanged, this, &OnAirWatch::apply);
    // A change that came while a command was inside the controller.
    connect(&window_, &TrayWindow::commandFinished, this, &OnAirWatch::apply);
}

void OnAirWatch::start() {
    // PipeWire carries microphones, and cameras shared through it.
    pipeWire_.start();
    if (rule_.settings().watchCamera) video_.start();
    if (rule_.settings().watchMicrophone) alsaCapture_.start();
    apply();
}

bool OnAirWatch::inUse(WatchedDevice device) const {
    const bool heldDirectly = device == WatchedDevice::Camera ? video_.inUse() : alsaCapture_.inUse();
    return heldDirectly || pipeWire_.inUse(device);
}

void OnAirWatch::apply() {
    if (window_.commandRunning()) return;
    for (const WatchedDevice device : {WatchedDevice::Camera, WatchedDevice::Microphone}) {
        const bool now = inUse(device);
        bool& told = told_[static_cast<std::size_t>(device)];
        if (now == told) continue;
        told = now;
        for (const LampCommand& command : rule_.useChanged(device, now, window_.lights())) {
            (void)window_.runHandedOver(command.operation, command.autoOff);
        }
    }
    window_.setOnAir(rule_.onAir());
}

}  // namespace tavirel::qt
