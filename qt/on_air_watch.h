// The Linux tray's eyes for on air (tavirel --on-air): PipeWire's registry
// (microphones, and cameras shared through it) and the camera nodes held
// directly. It only tells whether a kind of device is in use now and when
// that may have changed; the session's on-air source reads it on its own
// turn and decides (lamp/session/on_air_source.h).
#pragma once

#include "lamp/on_air.h"
#include "lamp/session/on_air_source.h"
#include "qt/pipewire_watch.h"
#include "qt/video_watch.h"

#include <QObject>

namespace tavirel::qt {

class OnAirWatch : public QObject, public DeviceUse {
    Q_OBJECT
public:
    explicit OnAirWatch(const OnAirSettings& settings);

    // Starts the watchers the settings ask for.
    void start();

    [[nodiscard]] bool inUse(WatchedDevice device) const override;

signals:
    // A device may have come into use or gone idle: look again.
    void changed();

private:
    OnAirSettings settings_;
    PipeWireWatch pipeWire_;
    VideoWatch video_;
};

}  // namespace tavirel::qt
