// The hidden main window. It owns everything the program keeps: the tray
// icon, the lamp and its controller, and the window furniture nobody sees.
// Commands from the tray menu arrive here and reach the lamp controller
// through the core's command table.
#pragma once

#include "lamp/lamp_controller.h"
#include "lamp/on_air.h"
#include "shell/child_view.h"
#include "shell/framework/control_bars.h"
#include "shell/on_air/on_air_watch.h"
#include "shell/terminal.h"
#include "shell/tray_icon.h"

#include <memory>
#include <optional>

// Posted by the on-air watch: wParam a WatchedDevice, lParam whether in use.
inline constexpr UINT WM_DEVICE_USE = WM_APP + 1;

class CMainFrame : public CFrameWnd, private tavirel::LampHost {
public:
    CMainFrame();

    bool OnCmdMsg(UINT commandId) override;
    BOOL DestroyWindow() override;
    BOOL PreCreateWindow(CREATESTRUCTA& cs) override;

    void addTrayIcon();
    void setIndicator(tavirel::IndicatorState state) override;
    void removeTrayIcon();

    // Before the window is made: the lamp follows the camera and the
    // microphone from then on.
    void goOnAirWith(tavirel::OnAirSettings settings);

private:
    int OnCreate(LPCREATESTRUCTA createStruct);
    void OnSetFocus(HWND previous);
    LRESULT OnTrayNotify(WPARAM wParam, LPARAM lParam);
    LRESULT OnTaskbarCreated(WPARAM wParam, LPARAM lParam);
    LRESULT OnCopyData(WPARAM wParam, LPARAM lParam);
    LRESULT OnDeviceUse(WPARAM device, LPARAM inUse);
    void OnControllerCommand(UINT commandId);
    void OnCancel() {}
    void showAboutBox();
    void showSetupBox();
    void startOnAirWatch();

    void destroyMainWindow() override { DestroyWindow(); }

    // Commands inside the controller. A record that arrives meanwhile (a
    // SendMessage is delivered whenever this thread waits on another one,
    // e.g. inside Shell_NotifyIcon) is answered busy and sent again.
    int commandDepth_ = 0;
    tavirel::IndicatorState indicator_ = tavirel::IndicatorState::Off;

    HICON bigIcon_;
    TrayIcon trayIcon_;
    CTerminal terminal_;
    std::unique_ptr<tavirel::HidPlatform> platform_;
    tavirel::LampController controller_;
    CStatusBar statusBar_;
    CToolBar toolBar_;
    CChildView view_;
    // Only with /on-air; the watch ends before the controller it feeds.
    std::optional<tavirel::OnAirRule> onAirRule_;
    std::unique_ptr<on_air::OnAirWatch> onAirWatch_;

    DECLARE_MESSAGE_MAP()
};
