// tavirel: switches the lights of a USB signal lamp from a tray icon menu.
#include "hid/platform_factory.h"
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

    auto platform = tavirel::makeHidPlatform();
    tavirel::qt::TrayWindow window(*platform);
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
