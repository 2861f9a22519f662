// The tray program on air (tavirel --on-air): the watchers tell whether a
// camera or a microphone is in use, the core's rule (lamp/on_air.h) decides,
// and the window runs what it decides through its controller, as it runs a
// command handed over, so the picture, the lights and the bus follow. Its
// tip says "on air" while it is.
#pragma once

#include "lamp/on_air.h"
#include "qt/alsa_capture_watch.h"
#include "qt/pipewire_watch.h"
#include "qt/video_watch.h"

#include <QObject>

#include <array>

namespace tavirel::qt {

class TrayWindow;

class OnAirWatch : public QObject {
    Q_OBJECT
public:
    OnAirWatch(const OnAirSettings& settings, TrayWindow& window);

    // Starts the watchers the settings ask for; a device already in use
    // puts the lamp on air at once.
    void start();

private:
    [[nodiscard]] bool inUse(WatchedDevice device) const;
    void apply();

    OnAirRule rule_;
    TrayWindow& window_;
    PipeWireWatch pipeWire_;
    VideoWatch video_;
    AlsaCaptureWatch alsaCapture_;
    std::array<bool, 2> told_{};  // by WatchedDevice: what the rule was last told
};

}  // namespace tavirel::qt
