#include "shell/app.h"

#include "res/resource.h"

// The one application object; WinMain finds it through AfxGetApp.
CTavirelApp theApp;

CAboutDlg::CAboutDlg(CWnd* parent) : CDialog(IDD_ABOUTBOX, parent) {}

const MessageMapEntry CTavirelApp::messageEntries[] = {
    onCommand<&CTavirelApp::OnAppAbout>(ID_APP_ABOUT),
};
const MessageMap CTavirelApp::messageMap{&CWinApp::messageMap, messageEntries};

BOOL CTavirelApp::InitInstance() {
    if (!CWinApp::InitInstance()) return FALSE;
    SetRegistryKey("Local AppWizard-Generated Applications");
    mainFrame_ = std::make_unique<CMainFrame>();
    m_pMainWnd = mainFrame_.get();
    constexpr DWORD kFrameStyle = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE;
    static_assert(kFrameStyle == 0x00CF8000);
    if (!mainFrame_->LoadFrame(IDR_MAINFRAME, kFrameStyle)) return FALSE;
    mainFrame_->ShowWindow(SW_HIDE);
    mainFrame_->UpdateWindow();
    return TRUE;
}

int CTavirelApp::ExitInstance() {
    m_pMainWnd = nullptr;
    mainFrame_.reset();
    return CWinApp::ExitInstance();
}

void CTavirelApp::OnAppAbout() {
    CAboutDlg dialog;
    dialog.DoModal();
}
