#include "qt/tray_restart.h"

#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QSystemTrayIcon>
#include <QTimer>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tavirel::qt {

namespace {

const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
constexpr const char* kCarriedStateVariable = "TAVIREL_CARRIED_STATE";

// One property of the watcher, or an invalid QVariant when there is no bus or
// no watcher to answer. A plain Get with a short timeout: a watcher that
// hangs must not freeze the menu for D-Bus's default 25 s.
QVariant watcherProperty(const QString& name) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return {};
    QDBusMessage get = QDBusMessage::createMethodCall(kWatcherService, kWatcherPath,
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << kWatcherService << name;
    constexpr int kTimeoutMs = 1000;
    const QDBusMessage reply = bus.call(get, QDBus::Block, kTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
    return reply.arguments().constFirst().value<QDBusVariant>().variant();
}

}  // namespace

bool statusNotifierHostRegistered() {
    return watcherProperty(QStringLiteral("IsStatusNotifierHostRegistered")).toBool();
}

void registerOwnItems() {
    // Qt 6 serves its tray icon from a D-Bus connection of its own, named
    // for the icon ("org.kde.StatusNotifierItem-PID-N", N counting the icons
    // the process made; this program makes one), and registers that
    // connection's unique name with the watcher, as is done here.
    const QDBusConnection icon(
        QStringLiteral("org.kde.StatusNotifierItem-%1-1").arg(QCoreApplication::applicationPid()));
    if (!icon.isConnected()) return;
    QDBusMessage call = QDBusMessage::createMethodCall(kWatcherService, kWatcherPath, kWatcherService,
                                                       QStringLiteral("RegisterStatusNotifierItem"));
    call << icon.baseService();
    // Nothing waits for the answer: a refusal would change nothing here.
    (void)icon.send(call);
}

StatusNotifierHostWatch::StatusNotifierHostWatch()
    : watcher_(kWatcherService, QDBusConnection::sessionBus(), QDBusServiceWatcher::WatchForRegistration) {
    // A watcher that comes with its host may register the host before or
    // after we hear of the watcher: the signal covers the one, the property
    // read on arrival the other.
    connect(&watcher_, &QDBusServiceWatcher::serviceRegistered, this,
            &StatusNotifierHostWatch::onWatcherRegistered);
    QDBusConnection::sessionBus().connect(kWatcherService, kWatcherPath, kWatcherService,
                                          QStringLiteral("StatusNotifierHostRegistered"), this,
                                          SLOT(onHostRegistered()));
}

void StatusNotifierHostWatch::onWatcherRegistered() {
    // A watcher takes its bus name before it exports its object, and a call
    // that comes in between is refused; its first answer says it takes
    // calls. Asked again at a short step, for a bounded time.
    constexpr int kTries = 100;  // 10 s at kRetryMs
    triesLeft_ = kTries;
    askWatcher();
}

void StatusNotifierHostWatch::askWatcher() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusMessage get = QDBusMessage::createMethodCall(kWatcherService, kWatcherPath,
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << kWatcherService << QStringLiteral("IsStatusNotifierHostRegistered");
    constexpr int kTimeoutMs = 5000;
    if (!bus.callWithCallback(get, this, SLOT(onWatcherAnswer(QDBusMessage)),
                              SLOT(onWatcherSilent(QDBusError)), kTimeoutMs)) {
        triesLeft_ = 0;
    }
}

void StatusNotifierHostWatch::onWatcherAnswer(const QDBusMessage& reply) {
    triesLeft_ = 0;
    emit watcherAnswers();
    const QList<QVariant> arguments = reply.arguments();
    if (!arguments.isEmpty() && arguments.constFirst().value<QDBusVariant>().variant().toBool()) {
        emit hostRegistered();
    }
}

void StatusNotifierHostWatch::onWatcherSilent(const QDBusError&) {
    constexpr int kRetryMs = 100;
    if (--triesLeft_ > 0) QTimer::singleShot(kRetryMs, this, &StatusNotifierHostWatch::askWatcher);
}

void StatusNotifierHostWatch::onHostRegistered() {
    emit hostRegistered();
}

void TrayReach::onHostRegistered() {
    if (!onStatusNotifier_) {
        restartIfUnseen();
    } else {
        // Qt registers the icon again with a watcher that restarts, but a
        // watcher that takes its bus name before it can answer loses that
        // call. A host registering with it shows it answers now, so the icon
        // is registered once more. A watcher takes a second registration of
        // an item it lists as no news (no second signal), so this needs no
        // guess at when Qt's own call lands, and the icon stays on the bus
        // all along, where the host may be reading it. (Hiding and showing
        // the icon instead, after a fixed wait, took it from a host that was
        // drawing it whenever Qt's call or the watcher was slower than the
        // wait.)
        registerOwnItems();
    }
}

void TrayReach::restartIfUnseen() {
    // Docked in an XEmbed tray, the icon is seen: keep it there.
    if (restartWith_ || QSystemTrayIcon::isSystemTrayAvailable()) return;
    if (QWidget* box = QApplication::activeModalWidget()) {
        // An open About or Setup box is left for the user to close.
        connect(box, &QObject::destroyed, this, &TrayReach::restartIfUnseen, Qt::QueuedConnection);
        return;
    }
    restartWith_ = carrySessions(window_.held());
    emit restartRequested();
}

void TrayReach::onWatcherAnswers() {
    // Qt's own registration with a new watcher may have come before the
    // watcher took calls; a second one is no news to a watcher that has it.
    if (onStatusNotifier_) registerOwnItems();
}

std::optional<std::string> takeCarriedState() {
    const char* text = std::getenv(kCarriedStateVariable);
    if (text == nullptr) return std::nullopt;
    std::string carried(text);
    ::unsetenv(kCarriedStateVariable);
    return carried;
}

void restartInPlace(const std::vector<std::string>& arguments, const std::string& carried) {
    ::setenv(kCarriedStateVariable, carried.c_str(), 1);
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // The running executable itself, even if argv[0] was found on PATH.
    ::execv("/proc/self/exe", argv.data());
    std::fprintf(stderr, "tavirel: cannot restart: %s\n", std::strerror(errno));
    ::unsetenv(kCarriedStateVariable);
}

}  // namespace tavirel::qt
