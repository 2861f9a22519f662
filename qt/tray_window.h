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

namespace tavirel::qt {

class TrayWindow : public QWidget, public LampHost {
    Q_OBJECT
public:
    explicit TrayWindow(HidPlatform& platform);

    // Shows the icon and runs the start-up probe. Without a tray the icon
    // docks as soon as one appears, and again after it restarts.
    void start();

    // Runs one tray command as if chosen from the menu.
    void runCommand(CommandId id);

    // Logout or Ctrl+C: the icon goes, the lamp keeps whatever it shows.
    void endSession();

    void setIndicator(IndicatorState state) override;
    void destroyMainWindow() override;

    [[nodiscard]] IndicatorState indicator() const { return indicator_; }
    [[nodiscard]] QSystemTrayIcon& trayIcon() { return trayIcon_; }
    [[nodiscard]] QMenu& trayMenu() { return trayMenu_; }
    [[nodiscard]] LampController& controller() { return controller_; }
    [[nodiscard]] const QIcon& iconFor(IndicatorState state) const;

signals:
    // The program should end now; the icon is already gone.
    void ended();

private:
    void createActions();
    void createTrayIcon();
    void onActivated(QSystemTrayIcon::ActivationReason reason);
    void syncAutoOffCheck();
    void showAboutBox();
    void showSetupBox();

    LampController controller_;
    IndicatorState indicator_ = IndicatorState::Off;
    std::array<QIcon, kPictures.size()> indicatorIcons_;
    QMenu trayMenu_;
    QAction* autoOffAction_ = nullptr;  // owned by trayMenu_
    QSystemTrayIcon trayIcon_;
};

}  // namespace tavirel::qt
