#include "qt/video_watch.h"

namespace tavirel::qt {

namespace {

bool isVideoNode(std::string_view name) {
    return name.starts_with("video");
}

// Video4Linux's character major (the kernel's devices.txt).
constexpr NodeKind kVideoNodes{"/dev", isVideoNode, 81, "cameras"};

}  // namespace

VideoWatch::VideoWatch(QObject* parent) : DeviceNodeWatch(kVideoNodes, parent) {}

}  // namespace tavirel::qt
