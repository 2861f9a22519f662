#include "qt/on_air_watch.h"

namespace tavirel::qt {

OnAirWatch::OnAirWatch(const OnAirSettings& settings) : settings_(settings) {
    connect(&pipeWire_, &PipeWireWatch::useChanged, this, &OnAirWatch::changed);
    connect(&video_, &VideoWatch::useChanged, this, &OnAirWatch::changed);
}

void OnAirWatch::start() {
    // PipeWire carries microphones, and cameras shared through it.
    pipeWire_.start();
    if (settings_.watchCamera) video_.start();
}

bool OnAirWatch::inUse(WatchedDevice device) const {
    const bool heldDirectly = device == WatchedDevice::Camera && video_.inUse();
    return heldDirectly || pipeWire_.inUse(device);
}

}  // namespace tavirel::qt
