// Qt 6.4 picks the tray protocol once per process, when the first tray icon is
// made: StatusNotifierItem over D-Bus when a StatusNotifierWatcher on the
// session bus has a host registered, XEmbed otherwise. A program started
// before an SNI-only panel (the usual order at login) would stay on XEmbed and
// never be seen. The way out is to watch for an SNI host and, when one comes
// while the icon is nowhere, start the program afresh in the same process,
// carrying over its whole session.
#pragma once

#include "qt/tray_window.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QObject>

#include <optional>
#include <string>
#include <vector>

namespace tavirel::qt {

// The same question Qt asks when it makes the first tray icon.
[[nodiscard]] bool statusNotifierHostRegistered();

// Registers this program's tray icon with the watcher once more, without
// waiting for its answer; nothing when Qt serves no icon on StatusNotifier.
void registerOwnItems();

// Reports each time an SNI host becomes registered with a watcher on the
// session bus: a watcher that starts with its host, or a host that registers
// with a running watcher; and each time a watcher that came takes calls.
// Without a session bus it never reports.
class StatusNotifierHostWatch : public QObject {
    Q_OBJECT
public:
    StatusNotifierHostWatch();

signals:
    void hostRegistered();
    // A watcher that took its bus name answers now: a call made before it
    // did may have been lost.
    void watcherAnswers();

private slots:
    void onHostRegistered();
    void onWatcherAnswer(const QDBusMessage& reply);
    void onWatcherSilent(const QDBusError& error);

private:
    void onWatcherRegistered();
    void askWatcher();

    QDBusServiceWatcher watcher_;
    int triesLeft_ = 0;
};

// What the program does when a StatusNotifier host registers. On XEmbed (Qt's
// choice at start) with no XEmbed tray holding the icon, only a new process
// can reach the host: it asks for a restart, carrying the session, once no
// About or Setup box is open. On SNI it makes sure the watcher lists the icon.
class TrayReach : public QObject {
    Q_OBJECT
public:
    TrayReach(TrayWindow& window, bool onStatusNotifier)
        : window_(window), onStatusNotifier_(onStatusNotifier) {}

    void onHostRegistered();
    void onWatcherAnswers();

    // Set once a restart was asked for: the session the next run takes up.
    [[nodiscard]] const std::optional<std::string>& restartWith() const { return restartWith_; }

signals:
    // The event loop should end so that the program can restart in place.
    void restartRequested();

private:
    void restartIfUnseen();

    TrayWindow& window_;
    bool onStatusNotifier_;
    std::optional<std::string> restartWith_;
};

// The sessions a restart carried into this process (carrySessions' text),
// removed from the environment so nothing started later inherits it. Empty on
// an ordinary start. Any parent process may set it: the session takes only
// the exact text it writes.
[[nodiscard]] std::optional<std::string> takeCarriedState();

// Replaces this process with a fresh run of the same executable (same pid,
// same arguments), carrying the session. Returns only if that fails.
void restartInPlace(const std::vector<std::string>& arguments, const std::string& carried);

}  // namespace tavirel::qt
