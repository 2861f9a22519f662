#include "qt/lamp_return_watch.h"

namespace tavirel::qt {

LampReturnWatch::LampReturnWatch(LampSessions& sessions, QObject* parent)
    : QObject(parent), sessions_(sessions), watch_(makeLampWatch()) {
    again_.setInterval(kLookAgainEvery);
    connect(&again_, &QTimer::timeout, this, &LampReturnWatch::look);
    if (watch_->fd() < 0) return;
    notifier_ = std::make_unique<QSocketNotifier>(watch_->fd(), QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] {
        if (!watch_->changed()) return;
        looksLeft_ = kLooksAfterChange;
        again_.start();
        sessions_.lampsChanged();
    });
}

void LampReturnWatch::look() {
    if (--looksLeft_ <= 0) again_.stop();
    sessions_.lampsChanged();
}

}  // namespace tavirel::qt
