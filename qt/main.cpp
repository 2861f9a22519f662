// tavirel: switches the lights of a USB signal lamp from a tray icon menu.
#include "handover/tray_lock.h"
#include "hid/platform_factory.h"
#include "lamp/lamp_selector.h"
#include "lamp/on_air.h"
#include "lamp/session/on_air_source.h"
#include "posix/stop_signals.h"
#include "qt/bus_service.h"
#include "qt/command_line.h"
#include "qt/lamp_return_watch.h"
#include "qt/on_air_watch.h"
#include "qt/run_socket_service.h"
#include "qt/signal_setup.h"
#include "qt/tray_restart.h"
#include "qt/tray_window.h"
#include "state/kept_signals.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QSystemTrayIcon>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

int main(int argc, char* argv[]) {
    // Kept for a restart: QApplication removes the arguments it takes itself.
    const std::vector<std::string> arguments(argv, argv + argc);
    const tavirel::qt::CommandLine line = tavirel::qt::readCommandLine(
        std::span(arguments).subspan(arguments.empty() ? 0 : 1), std::cout, std::cerr);
    if (line.exitNow) return *line.exitNow;
    // Checks the signals configuration and starts nothing.
    if (line.checkConfig) {
        return tavirel::qt::checkSignalsConfig(line.checkConfig->empty() ? std::nullopt
                                                                         : std::optional(*line.checkConfig));
    }
    // Opt-in: only with --on-air does the program watch anything.
    const tavirel::OnAirOptions& onAir = line.onAir;
    std::optional<std::string> restartWith;
    int status = 0;
    // SIGTERM and SIGINT (logout, Ctrl+C) end the session through its normal
    // path; blocked here, before Qt starts a thread that could take them.
    tavirel::posix::StopSignals stops;
    if (!stops) std::perror("tavirel: signalfd");
    // SIGHUP reads the signals configuration again, as a service's reload.
    tavirel::posix::StopSignals reloads({SIGHUP});
    if (!reloads) std::perror("tavirel: signalfd");
    {
        QApplication app(argc, argv);
        // Also the title a StatusNotifier panel shows for the icon.
        QApplication::setApplicationName(QStringLiteral("Tavirel"));
        QApplication::setDesktopFileName(QStringLiteral("tavirel"));
        // The only window is hidden; a closed message box must not end the program.
        QApplication::setQuitOnLastWindowClosed(false);

        const std::optional<std::string> carried = tavirel::qt::takeCarriedState();
        // Watching before asking, and asking just before the icon is made, as
        // Qt will: a host that registers in between is then heard of.
        tavirel::qt::StatusNotifierHostWatch hostWatch;
        const bool onStatusNotifier = tavirel::qt::statusNotifierHostRegistered();

        // Held for the program's life and taken before the name, so that a
        // client that hears of the name finds the lock held; the hand-over
        // asks the bus only then (handover/tray_lock.h).
        std::string lockError;
        const auto trayLock = tavirel::handover::TrayLock::take(lockError);
        if (!trayLock && !lockError.empty()) {
            std::fprintf(stderr, "tavirel: %s; lampctl and tavirel-mqtt may not find this tray\n",
                         lockError.c_str());
        }

        // One tray program per session owns the lamp; a second one leaves
        // before it shows an icon. A restart in place gives the name up on the
        // way out (the service ends with this block) and takes it again.
        tavirel::qt::BusService service;
        const auto claim = service.claim();
        switch (claim) {
            case tavirel::qt::BusService::Claim::Owned: break;
            case tavirel::qt::BusService::Claim::AlreadyRunning:
                std::fputs("tavirel: already running in this session\n", stderr);
                return 0;
            case tavirel::qt::BusService::Claim::NoBus:
                std::fputs("tavirel: no session bus; lampctl will drive the lamp directly\n", stderr);
                break;
        }
        // A command's short way in, for the tray that owns the name and
        // holds the lock; without it commands come by the bus alone.
        std::optional<tavirel::qt::RunSocketService> runSocket;
        if (trayLock && claim == tavirel::qt::BusService::Claim::Owned) {
            std::string socketError;
            if (auto socket = tavirel::handover::RunSocket::listen(socketError)) {
                runSocket.emplace(std::move(*socket));
            } else if (!socketError.empty()) {
                std::fprintf(stderr, "tavirel: %s; commands come by the session bus only\n",
                             socketError.c_str());
            }
        }

        auto platform = tavirel::makeLongLivedHidPlatform();
        // --lamp, --all: the lamps the tray holds, each by its id wherever it
        // is plugged in; without them, the first lamp found, as always.
        std::vector<tavirel::LampRecord> held;
        if (!line.lamps.empty()) {
            tavirel::LampChoice choice = tavirel::chooseLamps(tavirel::lampRecords(*platform), line.lamps);
            if (choice.refused()) {
                std::fprintf(stderr, "tavirel: %s\n", choice.refusal.c_str());
                return tavirel::qt::kExitCannotCheck;
            }
            held = std::move(choice.lamps);
        }
        // Before the window: the session's on-air source reads it to the end.
        std::optional<tavirel::qt::OnAirWatch> onAirWatch;
        tavirel::qt::TrayWindow window(*platform, held);
        service.serve(window);
        if (runSocket) runSocket->serve(window);
        std::optional<QSocketNotifier> sessionEnd;
        if (stops) {
            sessionEnd.emplace(stops.fd(), QSocketNotifier::Read);
            QObject::connect(&*sessionEnd, &QSocketNotifier::activated, &window, [&stops, &window] {
                (void)stops.take();
                window.endSession();
            });
        }
        QObject::connect(&window, &tavirel::qt::TrayWindow::ended, &app, &QCoreApplication::quit,
                         Qt::QueuedConnection);

        tavirel::qt::TrayReach reach(window, onStatusNotifier);
        QObject::connect(&hostWatch, &tavirel::qt::StatusNotifierHostWatch::hostRegistered, &reach,
                         &tavirel::qt::TrayReach::onHostRegistered);
        QObject::connect(&hostWatch, &tavirel::qt::StatusNotifierHostWatch::watcherAnswers, &reach,
                         &tavirel::qt::TrayReach::onWatcherAnswers);
        QObject::connect(&reach, &tavirel::qt::TrayReach::restartRequested, &app, &QCoreApplication::quit);

        // At login the panel often starts after us: wait for it rather than exit.
        if (!QSystemTrayIcon::isSystemTrayAvailable()) {
            std::fputs("tavirel: no system tray yet; the icon appears when one starts\n", stderr);
        }
        // Feeds, the webhook and the priorities (given to the session), from
        // the signals configuration when there is one.
        auto signalSetup = tavirel::qt::SignalSetup::load(window);
        if (!signalSetup) return 2;
        service.serveSignals(*signalSetup);
        std::optional<QSocketNotifier> reloadAsked;
        if (reloads) {
            reloadAsked.emplace(reloads.fd(), QSocketNotifier::Read);
            QObject::connect(&*reloadAsked, &QSocketNotifier::activated, &window, [&reloads, &signalSetup] {
                if (reloads.take() != 0) (void)signalSetup->reload();
            });
        }
        // The watchers before the session starts, so that its first look
        // sees a device already in use.
        if (onAir.settings) {
            onAirWatch.emplace(*onAir.settings);
            onAirWatch->start();
            // On air is the user's, so every lamp the tray holds shows it.
            window.sessions().forEach([&](const std::string&, tavirel::Session& session) {
                session.addSource(std::make_unique<tavirel::OnAirSource>(*onAir.settings, *onAirWatch));
            });
            QObject::connect(&*onAirWatch, &tavirel::qt::OnAirWatch::changed, &window, [&window] {
                window.sessions().forEach(
                    [](const std::string&, tavirel::Session& session) { (void)session.lookAgain(); });
            });
        }
        // Before the session looks for the lamp: one plugged in just after
        // is heard of, and a lamp plugged back in shows again what it showed.
        tavirel::qt::LampReturnWatch lampReturns(window.sessions());
        // Signals set over D-Bus or the webhook outlast the program
        // (state/kept_signals.h); a restart in place carries them instead.
        tavirel::state::KeptSignals kept(
            tavirel::state::keptSignalsPath("tavirel", &std::getenv), [&window] { return window.held(); },
            [](const std::string& said) { std::fprintf(stderr, "tavirel: %s\n", said.c_str()); });
        const QMetaObject::Connection keeping =
            QObject::connect(&window, &tavirel::qt::TrayWindow::lampViewChanged, &window,
                             [&kept](const std::string&, unsigned changes) {
                                 if (changes & tavirel::kSignalsChanged) kept.changed();
                             });
        if (carried && window.resume(*carried)) {
            kept.changed();
        } else {
            if (!carried) window.start();
            kept.restore();
        }
        signalSetup->start();
        status = QApplication::exec();
        // What the sessions hold from here on (their end) is not what the next start gets.
        kept.stop();
        QObject::disconnect(keeping);
        restartWith = reach.restartWith();
    }
    if (restartWith) {
        tavirel::qt::restartInPlace(arguments, *restartWith);
        return 1;  // only when the restart failed; it said why
    }
    return status;
}
