#include "qt/tray_window.h"

#include "text/outside_text.h"

#include <cstdio>

#include "lamp/info_boxes.h"

#include <QCursor>
#include <QMessageBox>
#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdio>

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

TrayWindow::TrayWindow(HidPlatform& platform) : session_(platform, *this, EndPolicy::LeaveLit) {
    // The core's picture table names the files: lamp_<name>-<size>.png.
    for (const PictureInfo& picture : kPictures) {
        indicatorIcons_[std::size_t(picture.state)] =
            loadIcon(QStringLiteral("lamp_") + toQString(picture.name));
    }
    setWindowTitle(QStringLiteral("Tavirel"));
    setWindowIcon(loadIcon(QStringLiteral("tavirel")));
    createActions();
    createTrayIcon();
    wake_.setSingleShot(true);
    wake_.setTimerType(Qt::PreciseTimer);
    connect(&wake_, &QTimer::timeout, this, [this] { session_.tick(); });
}

// Declared here, where Session is whole; it refuses whatever still waits.
TrayWindow::~TrayWindow() = default;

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
    session_.start();
}

bool TrayWindow::resume(std::string_view carried) {
    if (!resumeSessions(held(), carried)) {
        std::fputs(
            "tavirel: the state carried over a restart is not one this program wrote; starting afresh\n",
            stderr);
        start();
        return false;
    }
    trayIcon_.setIcon(iconFor(session_.view().picture));
    trayIcon_.setToolTip(QString::fromStdString(session_.view().tip));
    syncAutoOffCheck();
    trayIcon_.show();
    return true;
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
    autoOffAction_->setChecked(session_.view().autoOff);
}

void TrayWindow::runCommand(CommandId id) {
    switch (id) {
        case ID_ABOUT: showAboutBox(); break;
        case ID_SETUP: showSetupBox(); break;
        case ID_CANCEL: break;  // choosing it only closes the menu
        default: (void)session_.menu(id); break;
    }
}

void TrayWindow::showPicture(IndicatorState picture) {
    trayIcon_.setIcon(iconFor(picture));
    noteNoAccess(picture);
}

// Only NoLamp can hide a lamp this user may not open: the tip names it, and
// one log line each time that starts.
void TrayWindow::noteNoAccess(IndicatorState picture) {
    const auto& denied = session_.lamp().lamp().deniedLamp();
    const std::string noAccess =
        picture == IndicatorState::NoLamp && denied ? text::shown(*denied) : std::string();
    if (noAccess == noAccess_) return;
    if (!noAccess.empty()) std::fprintf(stderr, "tavirel: %s\n", noAccessLine(*denied).c_str());
    noAccess_ = noAccess;
    showTip();
}

void TrayWindow::showTip() {
    std::string tip = session_.view().tip;
    if (!noAccess_.empty()) {
        tip += "\ncannot open the lamp at " + noAccess_ + ": install the udev rule (lampctl --udev-rule)";
    }
    for (const std::string& note : notes_) tip += "\n" + note;
    trayIcon_.setToolTip(QString::fromStdString(tip));
}

void TrayWindow::showNotes(std::vector<std::string> notes) {
    if (notes == notes_) return;
    notes_ = std::move(notes);
    showTip();
    emit notesChanged();
}

void TrayWindow::sessionChanged(unsigned changes) {
    if (changes & kTipChanged) showTip();
    if (changes & kAutoOffChanged) syncAutoOffCheck();
    emit viewChanged(changes);
}

void TrayWindow::wakeAt(std::optional<SessionClock::time_point> when) {
    if (!when) {
        wake_.stop();
        return;
    }
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*when - SessionClock::now());
    wake_.start(std::max<std::chrono::milliseconds>(wait, std::chrono::milliseconds(0)));
}

void TrayWindow::endProgram() {
    trayIcon_.hide();
    emit ended();
}

void TrayWindow::endSession() {
    // The session's end policy acts first (the tray's leaves the lamp lit);
    // a session that had already ended says so, and the program ends too.
    (void)session_.stop([this](const Session::Outcome&) { endProgram(); });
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
