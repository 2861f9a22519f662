#include "qt/tray_window.h"

#include "text/outside_text.h"

#include <cstdio>

#include "lamp/info_boxes.h"

#include <QActionGroup>
#include <QCursor>
#include <QMessageBox>
#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>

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

TrayWindow::TrayWindow(HidPlatform& platform, const std::vector<LampRecord>& lamps)
    : sessions_(platform, *this, *this, EndPolicy::LeaveLit) {
    if (lamps.empty()) (void)sessions_.addFirstLamp();
    for (const LampRecord& lamp : lamps) (void)sessions_.add(lamp);
    first_ = &sessions_.first();
    firstId_ = sessions_.ids().front();
    // The core's picture table names the files: lamp_<name>-<size>.png.
    for (const PictureInfo& picture : kPictures) {
        indicatorIcons_[std::size_t(picture.state)] =
            loadIcon(QStringLiteral("lamp_") + toQString(picture.name));
    }
    setWindowTitle(QStringLiteral("Tavirel"));
    setWindowIcon(loadIcon(QStringLiteral("tavirel")));
    createActions();
    if (sessions_.size() > 1) createLampsMenu(lamps);
    createTrayIcon();
    wake_.setSingleShot(true);
    wake_.setTimerType(Qt::PreciseTimer);
    connect(&wake_, &QTimer::timeout, this, [this] { sessions_.tick(); });
}

// Declared here, where Session is whole; each refuses whatever still waits.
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

// At the top, where it says what the commands below act on; one exclusive
// group, so the check mark is always on the one choice.
void TrayWindow::createLampsMenu(const std::vector<LampRecord>& lamps) {
    lampsMenu_.setTitle(QStringLiteral("Lamps"));
    lampsMenu_.setObjectName(QStringLiteral("ID_LAMPS"));
    auto* group = new QActionGroup(&lampsMenu_);  // owned by the submenu
    const auto addChoice = [&](std::optional<std::string> id, const std::string& name) {
        QAction* choice = lampsMenu_.addAction(QString::fromStdString(name));
        choice->setCheckable(true);
        choice->setActionGroup(group);
        connect(choice, &QAction::triggered, this, [this, id] { driveLamps(id); });
        lampActions_.emplace_back(std::move(id), choice);
    };
    for (const LampRecord& lamp : lamps) {
        lampNames_.emplace_back(lamp.id, readableName(lamp));
        addChoice(lamp.id, lampNames_.back().second);
    }
    lampsMenu_.addSeparator();
    addChoice(std::nullopt, "All lamps");
    lampActions_.back().second->setChecked(true);
    QAction* first = trayMenu_.actions().value(0);
    trayMenu_.insertMenu(first, &lampsMenu_);
    trayMenu_.insertSeparator(first);
}

void TrayWindow::driveLamps(std::optional<std::string> id) {
    if (id && !sessions_.find(*id)) return;
    driven_ = std::move(id);
    for (const auto& [choice, action] : lampActions_) action->setChecked(choice == driven_);
    showLamp();
}

Session& TrayWindow::shown() {
    Session* chosen = driven_ ? sessions_.find(*driven_) : nullptr;
    return chosen ? *chosen : sessions_.first();
}

std::string TrayWindow::shownId() const {
    return driven_ ? *driven_ : firstId_;
}

// The icon, the tip and the check mark follow the lamp now shown.
void TrayWindow::showLamp() {
    trayIcon_.setIcon(iconFor(shown().view().picture));
    noteNoAccess(shown().view().picture);
    showTip();
    syncAutoOffCheck();
}

void TrayWindow::createTrayIcon() {
    trayIcon_.setIcon(iconFor(IndicatorState::Off));
    showTip();
    trayIcon_.setContextMenu(&trayMenu_);
    connect(&trayIcon_, &QSystemTrayIcon::activated, this, &TrayWindow::onActivated);
}

void TrayWindow::start() {
    trayIcon_.show();
    sessions_.start();
}

bool TrayWindow::resume(std::string_view carried) {
    if (!resumeSessions(held(), carried)) {
        std::fputs(
            "tavirel: the state carried over a restart is not one this program wrote; starting afresh\n",
            stderr);
        start();
        return false;
    }
    // Every lamp's session is carried, each to the session of its id.
    showLamp();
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
    autoOffAction_->setChecked(shown().view().autoOff);
}

void TrayWindow::runCommand(CommandId id) {
    switch (id) {
        case ID_ABOUT: showAboutBox(); break;
        case ID_SETUP: showSetupBox(); break;
        case ID_CANCEL:
            break;  // choosing it only closes the menu
        // It ends the program, so every lamp the tray holds takes it,
        // whichever the menu drives; the first to run it ends the program.
        case ID_TERMINATE:
            sessions_.forEach([id](const std::string&, Session& each) { (void)each.menu(id); });
            break;
        case ID_AUTO_OFF: {
            // Every lamp driven takes the setting the check mark will show,
            // so that lamps that differed agree after one choice.
            const bool was = shown().view().autoOff;
            sessions_.forEach([&](const std::string& lamp, Session& each) {
                if (drives(lamp) && each.view().autoOff == was) (void)each.menu(id);
            });
            break;
        }
        default:
            sessions_.forEach([&](const std::string& lamp, Session& each) {
                if (drives(lamp)) (void)each.menu(id);
            });
            break;
    }
}

void TrayWindow::showPicture(const std::string& lamp, IndicatorState picture) {
    if (lamp != shownId()) return;
    trayIcon_.setIcon(iconFor(picture));
    noteNoAccess(picture);
}

// Only NoLamp can hide a lamp this user may not open: the tip names it, and
// one log line each time that starts.
void TrayWindow::noteNoAccess(IndicatorState picture) {
    const auto& denied = shown().lamp().lamp().deniedLamp();
    const std::string noAccess =
        picture == IndicatorState::NoLamp && denied ? text::shown(*denied) : std::string();
    if (noAccess == noAccess_) return;
    if (!noAccess.empty()) std::fprintf(stderr, "tavirel: %s\n", noAccessLine(*denied).c_str());
    noAccess_ = noAccess;
    showTip();
}

void TrayWindow::showTip() {
    std::string tip = shown().view().tip;
    // Which lamps the commands act on, when that is a choice.
    if (!lampNames_.empty()) {
        std::string names;
        for (const auto& [id, name] : lampNames_) {
            if (!drives(id)) continue;
            names += (names.empty() ? "" : ", ") + name;
        }
        tip += (driven_ ? "\nlamp: " : "\nall lamps: ") + names;
    }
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

void TrayWindow::sessionChanged(const std::string& lamp, unsigned changes) {
    if (lamp == shownId()) {
        if (changes & kTipChanged) showTip();
        if (changes & kAutoOffChanged) syncAutoOffCheck();
    }
    if (lamp == firstId_) emit viewChanged(changes);
    emit lampViewChanged(lamp, changes);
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
    if (ending_) return;
    ending_ = true;
    trayIcon_.hide();
    emit ended();
}

void TrayWindow::endSession() {
    // Each session's end policy acts first (the tray's leaves the lamps lit);
    // a session that had already ended says so. The program ends when the
    // last has stopped.
    auto left = std::make_shared<std::size_t>(sessions_.size());
    sessions_.forEach([this, left](const std::string&, Session& each) {
        (void)each.stop([this, left](const Session::Outcome&) {
            if (--*left == 0) endProgram();
        });
    });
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
