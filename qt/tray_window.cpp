#include "qt/tray_window.h"

#include "res/info_boxes.h"

#include <QCursor>
#include <QMessageBox>
#include <QString>

namespace tavirel::qt {

namespace {

// Tray slots are 22 px; the others serve panels scaled up or down.
constexpr std::array kIconSizes{16, 22, 24, 32};

QString toQString(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

QIcon loadIcon(const QString& stem) {
    QIcon icon;
    for (int size : kIconSizes) {
        icon.addFile(QStringLiteral(":/icons/%1-%2.png").arg(stem).arg(size), QSize(size, size));
    }
    return icon;
}

}  // namespace

TrayWindow::TrayWindow(HidPlatform& platform) : controller_(platform, *this) {
    // The core's picture table names the files: lamp_<name>-<size>.png.
    for (const PictureInfo& picture : kPictures) {
        indicatorIcons_[std::size_t(picture.state)] =
            loadIcon(QStringLiteral("lamp_") + toQString(picture.name));
    }
    setWindowTitle(QStringLiteral("Tavirel"));
    setWindowIcon(loadIcon(QStringLiteral("tavirel")));
    createActions();
    createTrayIcon();
}

const QIcon& TrayWindow::iconFor(IndicatorState state) const {
    return indicatorIcons_[std::size_t(state)];
}

void TrayWindow::createActions() {
    for (const TrayMenuItem& item : kTrayMenu) {
        if (item.id == 0) {
            trayMenu_.addSeparator();
            continue;
        }
        QAction* action = trayMenu_.addAction(toQString(item.text));
        action->setObjectName(toQString(item.symbol));
        action->setData(int{item.id});
        const CommandId id = item.id;
        connect(action, &QAction::triggered, this, [this, id] { runCommand(id); });
        if (id == ID_AUTO_OFF) {
            action->setCheckable(true);
            autoOffAction_ = action;
        }
    }
    // Every way the menu opens (our popup, Qt's own on a right press, a
    // StatusNotifier panel) passes here, so the check mark always mirrors the flag.
    connect(&trayMenu_, &QMenu::aboutToShow, this, &TrayWindow::syncAutoOffCheck);
    syncAutoOffCheck();
}

void TrayWindow::createTrayIcon() {
    trayIcon_.setIcon(iconFor(IndicatorState::Off));
    trayIcon_.setToolTip(toQString(kTrayTip));
    trayIcon_.setContextMenu(&trayMenu_);
    connect(&trayIcon_, &QSystemTrayIcon::activated, this, &TrayWindow::onActivated);
}

void TrayWindow::start() {
    trayIcon_.show();
    controller_.probeLamp();
    syncAutoOffCheck();
}

void TrayWindow::onActivated(QSystemTrayIcon::ActivationReason reason) {
    // Under an XEmbed tray Qt reports the press itself and already pops the
    // context menu up on a right press; a left press must open the same menu.
    if (reason == QSystemTrayIcon::Trigger) trayMenu_.popup(QCursor::pos());
}

void TrayWindow::syncAutoOffCheck() {
    autoOffAction_->setChecked(controller_.autoOff());
}

void TrayWindow::runCommand(CommandId id) {
    if (!controller_.onCommand(id)) {
        switch (id) {
            case ID_ABOUT: showAboutBox(); break;
            case ID_SETUP: showSetupBox(); break;
            default: break;  // Cancel: choosing it only closes the menu
        }
    }
    syncAutoOffCheck();
}

void TrayWindow::setIndicator(IndicatorState state) {
    indicator_ = state;
    trayIcon_.setIcon(iconFor(state));
}

void TrayWindow::destroyMainWindow() {
    trayIcon_.hide();
    emit ended();
}

void TrayWindow::endSession() {
    destroyMainWindow();
}

void TrayWindow::showAboutBox() {
    QString text;
    for (const char* line : kAboutLines) text += QString::fromUtf8(line) + QLatin1Char('\n');
    QMessageBox box(QMessageBox::Information, QString::fromUtf8(kAboutCaption), text, QMessageBox::Ok, this);
    box.exec();
}

void TrayWindow::showSetupBox() {
    QMessageBox box(QMessageBox::NoIcon, QString::fromUtf8(kSetupCaption), QString::fromUtf8(kSetupText),
                    QMessageBox::Ok, this);
    box.exec();
}

}  // namespace tavirel::qt
