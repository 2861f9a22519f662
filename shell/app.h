// The application: its start-up builds the hidden main window, and it shows
// the about dialog of the main window's menu.
#pragma once

#include "shell/framework/win_app.h"
#include "shell/main_frame.h"

#include <memory>
#include <string>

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
    void sayBadCommandLine(const std::string& error);

    std::unique_ptr<CMainFrame> mainFrame_;
    int exitCode_ = 0;

    DECLARE_MESSAGE_MAP()
};
