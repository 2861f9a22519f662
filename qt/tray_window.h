// The tray program's hidden main window: it owns the lamp controller, the tray
// icon and its popup menu, and turns menu choices into command identifiers.
// Every lamp decision is the controller's; this class only shows results.
#pragma once

#include "lamp/command_table.h"
#include "lamp/lamp_controller.h"
#include "lamp/operations.h"

#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QWidget>

#include <array>
#include <string>

namespace tavirel::qt {

class TrayWindow : public QWidget, public LampHost {
    Q_OBJECT
public:
    explicit TrayWindow(HidPlatform& platform);

    // Shows the icon and runs the start-up probe. Without a tray the icon
    // docks as soon as one appears, and again after it restarts.
    void start();

    // Shows the icon with the picture and Auto Off setting an earlier run of
    // this process had, instead of the start-up probe: the program restarted
    // in place to reach a tray (see tray_restart.h) and the user must not notice.
    void resume(IndicatorState picture, bool autoOff);

    // Hides and shows the icon, so that a StatusNotifier watcher hears of it
    // afresh (Qt registers it again on show).
    void reannounceIcon();

    // Runs one tray command as if chosen from the menu.
    void runCommand(CommandId id);

    // Logout or Ctrl+C: the icon goes, the lamp keeps whatever it shows.
    void endSession();

    // A lamp operation handed over by another program, with its own auto-off
    // flag; the menu's Auto Off is the menu's alone.
    CommandResult runHandedOver(Operation operation, bool autoOff);

    // On air (tavirel --on-air): the tip says so while it is.
    void setOnAir(bool onAir);

    // True while a command is inside the controller. Nothing there runs an
    // event loop today; this keeps a command that arrives through one (a
    // nested loop) from running inside another.
    [[nodiscard]] bool commandRunning() const { return commandDepth_ > 0; }
    [[nodiscard]] bool autoOff() const { return controller_.autoOff(); }

    void setIndicator(IndicatorState state) override;
    void destroyMainWindow() override;

    [[nodiscard]] IndicatorState indicator() const { return indicator_; }
    [[nodiscard]] const Lights& lights() const { return controller_.lights(); }
    [[nodiscard]] QSystemTrayIcon& trayIcon() { return trayIcon_; }
    [[nodiscard]] QMenu& trayMenu() { return trayMenu_; }
    [[nodiscard]] LampController& controller() { return controller_; }
    [[nodiscard]] const QIcon& iconFor(IndicatorState state) const;

signals:
    // The program should end now; the icon is already gone.
    void ended();
    // The picture, or the menu's Auto Off, is not what it was.
    void indicatorChanged();
    void autoOffChanged();
    // Which lights are lit is not what it was.
    void lightsChanged();
    // A command has left the controller; waiting ones may run.
    void commandFinished();

private:
    void createActions();
    void createTrayIcon();
    void onActivated(QSystemTrayIcon::ActivationReason reason);
    void syncAutoOffCheck();
    void showAboutBox();
    void showSetupBox();
    template <typename Run>
    auto inController(Run run);

    LampController controller_;
    int commandDepth_ = 0;
    Lights shownLights_;  // as last announced
    bool shownAutoOff_ = true;
    IndicatorState indicator_ = IndicatorState::Off;
    // The tip tells what the picture cannot: on air, or a lamp this user may
    // not open (its path).
    void showTip();
    bool onAir_ = false;
    std::string noAccess_;
    std::array<QIcon, kPictures.size()> indicatorIcons_;
    QMenu trayMenu_;
    QAction* autoOffAction_ = nullptr;  // owned by trayMenu_
    QSystemTrayIcon trayIcon_;
};

}  // namespace tavirel::qt
