#include "shell/framework/win_app.h"

#include "res/resource.h"

namespace {
CWinApp* theApp = nullptr;
}

CWinApp* AfxGetApp() {
    return theApp;
}

HINSTANCE AfxGetInstanceHandle() {
    return ::GetModuleHandleA(nullptr);
}

CWinApp::CWinApp(const char* appName) {
    if (appName) appName_ = appName;
    theApp = this;
}

CWinApp::~CWinApp() {
    if (theApp == this) theApp = nullptr;
}

BOOL CWinApp::InitInstance() {
    if (appName_.empty()) {
        char name[256] = "";
        ::LoadStringA(AfxGetInstanceHandle(), AFX_IDS_APP_TITLE, name, sizeof name);
        appName_ = name;
    }
    return TRUE;
}

int CWinApp::Run() {
    MSG message;
    while (::GetMessageA(&message, nullptr, 0, 0) > 0) {
        auto* frame = dynamic_cast<CFrameWnd*>(m_pMainWnd);
        if (frame && frame->m_hWnd && frame->acceleratorTable() &&
            ::TranslateAcceleratorA(frame->m_hWnd, frame->acceleratorTable(), &message))
            continue;
        ::TranslateMessage(&message);
        ::DispatchMessageA(&message);
    }
    return ExitInstance();
}

// The entry point of the GUI subsystem: the global application object was
// constructed before this runs.
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    CWinApp* app = AfxGetApp();
    if (!app || !app->InitInstance()) return app ? app->ExitInstance() : 1;
    return app->Run();
}
