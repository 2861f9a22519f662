// The application object: one global instance whose InitInstance builds the
// main window, then the message loop until that window is gone.
#pragma once

#include "shell/framework/window.h"

#include <string>

class CWinApp : public CCmdTarget {
public:
    // The name comes from string AFX_IDS_APP_TITLE when none is given.
    explicit CWinApp(const char* appName = nullptr);
    ~CWinApp() override;
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    virtual BOOL InitInstance();
    virtual int Run();
    virtual int ExitInstance() { return 0; }

    // Names the profile root; the program keeps nothing there, so nothing is
    // written to the registry.
    void SetRegistryKey(const char* key) { registryKey_ = key; }
    const std::string& registryKey() const { return registryKey_; }
    const std::string& appName() const { return appName_; }

    CWnd* m_pMainWnd = nullptr;  // not owned

private:
    std::string appName_;
    std::string registryKey_;
};

CWinApp* AfxGetApp();
HINSTANCE AfxGetInstanceHandle();
