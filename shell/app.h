// The application: its start-up builds the hidden main window, and it shows
// the about dialog of the main window's menu.
#pragma once

#include "shell/framework/win_app.h"
#include "shell/main_frame.h"

#include "lamp/lamp_selector.h"

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

class CAboutDlg : public CDialog {
public:
    explicit CAboutDlg(CWnd* parent = nullptr);
};

class CTavirelApp : public CWinApp {
public:
    BOOL InitInstance() override;
    int ExitInstance() override;

private:
    void OnAppAbout();
    void sayBadCommandLine(const std::string& error, std::string_view usage);
    // The lamp /lamp: chose, among those attached now; none, with the exit
    // status set and said in a box, when it chose none or several.
    [[nodiscard]] bool chooseLamp(tavirel::HidPlatform& platform,
                                  std::span<const tavirel::LampSelector> selectors,
                                  std::optional<tavirel::LampRecord>& lamp);

    std::unique_ptr<CMainFrame> mainFrame_;
    int exitCode_ = 0;

    DECLARE_MESSAGE_MAP()
};
