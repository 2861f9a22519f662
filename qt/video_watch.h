// Whether a program holds a camera open directly (V4L2, /dev/video*), as most
// programs that do not go through PipeWire do (qt/device_node_watch.h).
#pragma once

#include "qt/device_node_watch.h"

namespace tavirel::qt {

class VideoWatch : public DeviceNodeWatch {
public:
    explicit VideoWatch(QObject* parent = nullptr);
};

}  // namespace tavirel::qt
