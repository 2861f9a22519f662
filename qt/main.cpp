// tavirel: switches the lights of a USB signal lamp from a tray icon menu.
#include "hid/platform_factory.h"
#include "qt/lamp_service.h"
#include "qt/signal_pipe.h"
#include "qt/tray_window.h"

#include <QApplication>
#include <QSystemTrayIcon>

#include <csignal>
#include <cstdio>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tavirel"));
    QApplication::setDesktopFileName(QStringLiteral("tavirel"));
    // The only window is hidden; a closed message box must not end the program.
    QApplication::setQuitOnLastWindowClosed(false);

    // One tray program per session owns the lamp; a second one leaves before
    // it shows an icon.
    tavirel::qt::LampService service;
    switch (service.claim()) {
        case tavirel::qt::LampService::Claim::Owned: break;
        case tavirel::qt::LampService::Claim::AlreadyRunning:
            std::fputs("tavirel: already running in this session\n", stderr);
            return 0;
        case tavirel::qt::LampService::Claim::NoBus:
            std::fputs("tavirel: no session bus; lampctl will drive the lamp directly\n", stderr);
            break;
    }

    auto platform = tavirel::makeHidPlatform();
    tavirel::qt::TrayWindow window(*platform);
    service.serve(window);
    tavirel::qt::SignalPipe sessionEnd({SIGTERM, SIGINT});
    QObject::connect(&sessionEnd, &tavirel::qt::SignalPipe::received, &window,
                     &tavirel::qt::TrayWindow::endSession);
    QObject::connect(&window, &tavirel::qt::TrayWindow::ended, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);

    // At login the panel often starts after us: wait for it rather than exit.
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        std::fputs("tavirel: no system tray yet; the icon appears when one starts\n", stderr);
    }
    window.start();
    return QApplication::exec();
}
