// The hidden main window. It owns everything the program keeps: the tray
// icon, the lamp session, and the window furniture nobody sees. Commands from
// the tray menu, records from other programs and the on-air watch's news
// arrive here and go into the session; what it shows comes back as the icon's
// picture and tip.
#pragma once

#include "lamp/lamp_record.h"
#include "lamp/on_air.h"
#include "lamp/session/lamp_by_id.h"
#include "lamp/session/session.h"
#include "shell/child_view.h"
#include "shell/framework/control_bars.h"
#include "shell/lamp_return_watch.h"
#include "shell/on_air/on_air_watch.h"
#include "shell/session_timer.h"
#include "shell/signals/tray_signals.h"
#include "shell/terminal.h"
#include "shell/tray_icon.h"

#include <memory>
#include <optional>

// Posted by the on-air watch when a device may have come into use or gone
// idle. It carries nothing: the session reads the watch's own state, so a
// message posted by another program changes nothing.
inline constexpr UINT WM_DEVICE_USE = WM_APP + 1;

class CMainFrame : public CFrameWnd, private tavirel::SessionShell {
public:
    // lamp: the one /lamp: chose, driven by its id wherever it is plugged
    // in; none: the first lamp of the tray's own maker found, afresh for
    // every command.
    CMainFrame(std::unique_ptr<tavirel::HidPlatform> platform, std::optional<tavirel::LampRecord> lamp);

    bool OnCmdMsg(UINT commandId) override;
    BOOL DestroyWindow() override;
    BOOL PreCreateWindow(CREATESTRUCTA& cs) override;

    void addTrayIcon();
    void removeTrayIcon();

    // Before the window is made: the lamp follows the camera and the
    // microphone from then on.
    void goOnAirWith(tavirel::OnAirSettings settings);
    // Before the window is made: the feeds and the webhook of signals.toml.
    void holdSignals(std::unique_ptr<TraySignals> signals);

private:
    int OnCreate(LPCREATESTRUCTA createStruct);
    void OnSetFocus(HWND previous);
    LRESULT OnTrayNotify(WPARAM wParam, LPARAM lParam);
    LRESULT OnTaskbarCreated(WPARAM wParam, LPARAM lParam);
    LRESULT OnCopyData(WPARAM wParam, LPARAM lParam);
    LRESULT OnDeviceUse(WPARAM, LPARAM);
    LRESULT OnTimer(WPARAM id, LPARAM);
    LRESULT OnSignalsJob(WPARAM, LPARAM);
    LRESULT OnDeviceChange(WPARAM event, LPARAM data);
    void OnControllerCommand(UINT commandId);
    void OnCancel() {}
    void showAboutBox();
    void showSetupBox();
    void startOnAirWatch();
    // From now on a lamp plugged back in shows again what the session shows.
    void watchLampReturns() { lampReturns_.start(m_hWnd); }

    // SessionShell
    void showPicture(tavirel::IndicatorState picture) override;
    void sessionChanged(unsigned changes) override;
    void endProgram() override { DestroyWindow(); }
    void wakeAt(std::optional<tavirel::SessionClock::time_point> when) override {
        timer_.wakeAt(when, session_.now());
    }

    HICON bigIcon_;
    TrayIcon trayIcon_;
    CTerminal terminal_;
    std::unique_ptr<tavirel::HidPlatform> platform_;
    // Only with /lamp:: the platform seen through the chosen lamp's id.
    std::unique_ptr<tavirel::LampByIdPlatform> chosen_;
    // Only with /on-air; the watch lives as long as the session that reads it.
    std::optional<tavirel::OnAirSettings> onAirSettings_;
    std::unique_ptr<tavirel::on_air::OnAirWatch> onAirWatch_;
    SessionTimer timer_;  // before the session, which sets it
    tavirel::Session session_;
    // After the session: the feeds and the webhook stop before it goes.
    std::unique_ptr<TraySignals> signals_;
    LampReturnWatch lampReturns_;
    CStatusBar statusBar_;
    CToolBar toolBar_;
    CChildView view_;

    DECLARE_MESSAGE_MAP()
};
