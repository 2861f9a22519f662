// The hidden main window. It owns everything the program keeps: the tray
// icon, the lamp and its controller, and the window furniture nobody sees.
// Commands from the tray menu arrive here and reach the lamp controller
// through the core's command table.
#pragma once

#include "lamp/lamp_controller.h"
#include "shell/child_view.h"
#include "shell/framework/control_bars.h"
#include "shell/terminal.h"
#include "shell/tray_icon.h"

#include <memory>

class CMainFrame : public CFrameWnd, private tavirel::LampHost {
public:
    CMainFrame();

    bool OnCmdMsg(UINT commandId) override;
    BOOL DestroyWindow() override;
    BOOL PreCreateWindow(CREATESTRUCTA& cs) override;

    void addTrayIcon();
    void setIndicator(tavirel::IndicatorState state) override;
    void removeTrayIcon();

private:
    int OnCreate(LPCREATESTRUCTA createStruct);
    void OnSetFocus(HWND previous);
    LRESULT OnTrayNotify(WPARAM wParam, LPARAM lParam);
    LRESULT OnTaskbarCreated(WPARAM wParam, LPARAM lParam);
    void OnControllerCommand(UINT commandId);
    void OnCancel() {}
    void showAboutBox();
    void showSetupBox();

    void destroyMainWindow() override { DestroyWindow(); }

    HICON bigIcon_;
    TrayIcon trayIcon_;
    CTerminal terminal_;
    std::unique_ptr<tavirel::HidPlatform> platform_;
    tavirel::LampController controller_;
    CStatusBar statusBar_;
    CToolBar toolBar_;
    CChildView view_;

    DECLARE_MESSAGE_MAP()
};
