// The tray's ear for lamps coming and going (hid/lamp_watch.h): on each
// change, and a few times after it, the session looks for its lamp, and a lamp
// plugged back in shows again what the session shows.
#pragma once

#include "hid/lamp_watch.h"
#include "lamp/session/session.h"

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <memory>

namespace tavirel::qt {

// No signals of its own (so no moc): it only calls into the session.
class LampReturnWatch : public QObject {
public:
    // session must outlive this watch.
    explicit LampReturnWatch(Session& session, QObject* parent = nullptr);

private:
    void look();

    Session& session_;
    std::unique_ptr<LampWatch> watch_;
    std::unique_ptr<QSocketNotifier> notifier_;
    QTimer again_;
    int looksLeft_ = 0;
};

}  // namespace tavirel::qt
