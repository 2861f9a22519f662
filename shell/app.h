// The application: its start-up builds the hidden main window, and it shows
// the about dialog of the main window's menu.
#pragma once

#include "shell/framework/win_app.h"
#include "shell/main_frame.h"

#include <memory>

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

    std::unique_ptr<CMainFrame> mainFrame_;

    DECLARE_MESSAGE_MAP()
};
