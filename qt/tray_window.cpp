#include "qt/tray_window.h"

#include "text/outside_text.h"

#include <cstdio>

#include "lamp/info_boxes.h"
#include "lamp/on_air.h"

#include <QCursor>
#include <QMessageBox>
#include <QString>

namespace tavirel::qt {

namespace {

// Tray slots are 22 px; the others serve panels scaled up or down. A
// StatusNotifier panel receives them all and picks. The sizes drawn
// (res/icons/icons.cmake).
constexpr std::array kIconSizes{TAVIREL_PICTURE_SIZES};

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

void TrayWindow::resume(IndicatorState picture, bool autoOff) {
    controller_.setAutoOff(autoOff);
    setIndicator(picture);
    trayIcon_.show();
    syncAutoOffCheck();
}

void TrayWindow::reannounceIcon() {
    trayIcon_.hide();
    trayIcon_.show();
}

void TrayWindow::onActivated(QSystemTrayIcon::ActivationReason reason) {
    // Under an XEmbed tray Qt reports the press itself and has already popped
    // the context menu up on a right press (Context); a left press (Trigger)
    // must open the same menu. A StatusNotifier host sends Activate (Trigger)
    // on a left click and draws the exported menu itself on a right click;
    // one that asks for the menu with ContextMenu (Context) gets ours.
    if (reason == QSystemTrayIcon::Trigger ||
        (reason == QSystemTrayIcon::Context && !trayMenu_.isVisible())) {
        trayMenu_.popup(QCursor::pos());
    }
}

void TrayWindow::syncAutoOffCheck() {
    autoOffAction_->setChecked(autoOff());
    if (autoOff() != shownAutoOff_) {
        shownAutoOff_ = autoOff();
        emit autoOffChanged();
    }
}

template <typename Run>
auto TrayWindow::inController(Run run) {
    struct Depth {
        TrayWindow& window;
        explicit Depth(TrayWindow& w) : window(w) { ++window.commandDepth_; }
        ~Depth() {
            if (--window.commandDepth_ != 0) return;
            if (window.lights() != window.shownLights_) {
                window.shownLights_ = window.lights();
                emit window.lightsChanged();
            }
            emit window.commandFinished();
        }
        Depth(const Depth&) = delete;
        Depth& operator=(const Depth&) = delete;
    } depth(*this);
    return run();
}

CommandResult TrayWindow::runHandedOver(Operation operation, bool autoOff) {
    return inController([&] { return controller_.runLampCommand(operation, autoOff); });
}

void TrayWindow::runCommand(CommandId id) {
    if (!inController([&] { return controller_.onCommand(id); })) {
        switch (id) {
            case ID_ABOUT: showAboutBox(); break;
            case ID_SETUP: showSetupBox(); break;
            default: break;  // Cancel: choosing it only closes the menu
        }
    }
    syncAutoOffCheck();
}

void TrayWindow::setOnAir(bool onAir) {
    onAir_ = onAir;
    showTip();
}

void TrayWindow::showTip() {
    std::string tip = trayTip(onAir_);
    if (!noAccess_.empty())
        tip += "\ncannot open the lamp at " + noAccess_ + ": install the udev rule (lampctl --udev-rule)";
    trayIcon_.setToolTip(QString::fromStdString(tip));
}

void TrayWindow::setIndicator(IndicatorState state) {
    const bool changed = state != indicator_;
    // Only NoLamp can hide a lamp this user may not open; one log line each
    // time that starts.
    const auto& denied = controller_.service().lamp().deniedLamp();
    const std::string noAccess =
        state == IndicatorState::NoLamp && denied ? text::shown(*denied) : std::string();
    if (noAccess != noAccess_) {
        if (!noAccess.empty()) {
            std::fprintf(stderr, "tavirel: cannot open the lamp at %s: permission denied; %.*s\n",
                         noAccess.c_str(), static_cast<int>(kNoAccessFix.size()), kNoAccessFix.data());
        }
        noAccess_ = noAccess;
        showTip();
    }
    indicator_ = state;
    trayIcon_.setIcon(iconFor(state));
    if (changed) emit indicatorChanged();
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
