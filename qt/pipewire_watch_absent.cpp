// The watch of a build without libpipewire: it says so once and sees nothing
// in use; cameras opened directly are still seen (qt/video_watch.h).
#include "qt/pipewire_watch.h"

#include <cstdio>

namespace tavirel::qt {

struct PipeWireWatch::Connection {};

PipeWireWatch::PipeWireWatch(QObject* parent) : QObject(parent) {}

PipeWireWatch::~PipeWireWatch() = default;

bool PipeWireWatch::inUse(WatchedDevice) const {
    return false;
}

bool PipeWireWatch::start() {
    std::fputs("tavirel: built without PipeWire; microphones are not watched\n", stderr);
    return false;
}

void PipeWireWatch::connectNow() {}
void PipeWireWatch::lost() {}
void PipeWireWatch::retryWhenSocketAppears() {}
void PipeWireWatch::retryOnce() {}
void PipeWireWatch::update() {}

}  // namespace tavirel::qt
