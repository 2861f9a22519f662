// Whether a program records from a sound card directly through ALSA, with no
// sound server in between: it holds a capture node (/dev/snd/pcmC<card>D<device>c)
// open (qt/device_node_watch.h). Playback nodes (...p) and the mixer
// (controlC*) are not a microphone.
#pragma once

#include "qt/device_node_watch.h"

namespace tavirel::qt {

class AlsaCaptureWatch : public DeviceNodeWatch {
public:
    explicit AlsaCaptureWatch(QObject* parent = nullptr);
};

// "pcmC0D0c", "pcmC12D3c"; not "pcmC0D0p", "pcmC0D0c1", "pcmCD0c".
[[nodiscard]] bool isAlsaCaptureNode(std::string_view name);

}  // namespace tavirel::qt
