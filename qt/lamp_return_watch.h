// The tray's ear for lamps coming and going (hid/lamp_watch.h): on each
// change, and a few times after it, each session looks for its lamp, and a lamp
// plugged back in shows again what its session shows.
#pragma once

#include "hid/lamp_watch.h"
#include "lamp/session/lamp_sessions.h"

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <memory>

namespace tavirel::qt {

// No signals of its own (so no moc): it only calls into the session.
class LampReturnWatch : public QObject {
public:
    // sessions must outlive this watch.
    explicit LampReturnWatch(LampSessions& sessions, QObject* parent = nullptr);

private:
    void look();

    LampSessions& sessions_;
    std::unique_ptr<LampWatch> watch_;
    std::unique_ptr<QSocketNotifier> notifier_;
    QTimer again_;
    int looksLeft_ = 0;
};

}  // namespace tavirel::qt
