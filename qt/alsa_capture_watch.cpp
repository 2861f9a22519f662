#include "qt/alsa_capture_watch.h"

namespace tavirel::qt {

namespace {

// Skips one or more digits; false when there are none.
bool skipDigits(std::string_view& text) {
    std::size_t count = 0;
    while (count < text.size() && text[count] >= '0' && text[count] <= '9') ++count;
    text.remove_prefix(count);
    return count > 0;
}

bool skip(std::string_view& text, std::string_view word) {
    if (!text.starts_with(word)) return false;
    text.remove_prefix(word.size());
    return true;
}

// ALSA's character major (the kernel's devices.txt).
constexpr NodeKind kAlsaCaptureNodes{"/dev/snd", isAlsaCaptureNode, 116, "microphones"};

}  // namespace

bool isAlsaCaptureNode(std::string_view name) {
    return skip(name, "pcmC") && skipDigits(name) && skip(name, "D") && skipDigits(name) && name == "c";
}

AlsaCaptureWatch::AlsaCaptureWatch(QObject* parent) : DeviceNodeWatch(kAlsaCaptureNodes, parent) {}

}  // namespace tavirel::qt
