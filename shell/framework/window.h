// Windows as objects: CWnd routes a window's messages through its message map,
// CFrameWnd is a top-level window with a menu, accelerators and a title loaded
// from one resource number, CDialog runs a dialog template modally.
#pragma once

#include "shell/framework/message_map.h"

class CWnd : public CCmdTarget {
public:
    CWnd() = default;
    ~CWnd() override;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    HWND m_hWnd = nullptr;

    // Lets a class adjust the creation parameters; FALSE ends creation.
    virtual BOOL PreCreateWindow(CREATESTRUCTA& cs);

    // Creates the window through PreCreateWindow; className null leaves the
    // class to PreCreateWindow.
    // idOrMenu: a child's identifier, or a top-level window's menu handle.
    BOOL CreateEx(DWORD exStyle, const char* className, const char* windowName, DWORD style, const RECT& rect,
                  CWnd* parent, UINT_PTR idOrMenu);
    BOOL Create(const char* className, const char* windowName, DWORD style, const RECT& rect, CWnd* parent,
                UINT id);

    virtual BOOL DestroyWindow();

    BOOL ShowWindow(int command) { return ::ShowWindow(m_hWnd, command); }
    BOOL UpdateWindow() { return ::UpdateWindow(m_hWnd); }
    void SetFocus() { ::SetFocus(m_hWnd); }

protected:
    // Map first, then the platform's default.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual void PostNcDestroy() {}

private:
    friend const char* AfxRegisterWndClass(UINT, HCURSOR, HBRUSH, HICON);
    static LRESULT CALLBACK windowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
};

// Registers (once) and names a window class served by CWnd's routing.
const char* AfxRegisterWndClass(UINT classStyle, HCURSOR cursor = nullptr, HBRUSH background = nullptr,
                                HICON icon = nullptr);

class CControlBar;

// Frame styles of the class library, stripped before the platform sees them.
inline constexpr DWORD FWS_ADDTOTITLE = 0x00008000;

class CFrameWnd : public CWnd {
public:
    // Creates the window with the menu, accelerators and title of resource
    // resourceId.
    BOOL LoadFrame(UINT resourceId, DWORD style, CWnd* parent = nullptr);

    BOOL PreCreateWindow(CREATESTRUCTA& cs) override;

    // Own table first, then the application's.
    bool OnCmdMsg(UINT commandId) override;

    HACCEL acceleratorTable() const { return accelerators_; }

    // Docking is kept to its one visible effect: a bar docked at the top
    // follows the frame's width.
    void EnableDocking(DWORD sides) { dockingSides_ = sides; }
    void DockControlBar(CControlBar* bar);
    void RecalcLayout();

protected:
    // What a frame needs before its own creation steps; nothing here yet.
    int OnCreate(LPCREATESTRUCTA) { return 0; }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void PostNcDestroy() override;

private:
    HACCEL accelerators_ = nullptr;  // a resource: freed with the module
    DWORD dockingSides_ = 0;
    CControlBar* docked_[4] = {};  // top, bottom, left, right
};

class CDialog : public CWnd {
public:
    CDialog(UINT templateId, CWnd* parent) : templateId_(templateId), parent_(parent) {}

    INT_PTR DoModal();

private:
    static INT_PTR CALLBACK dialogProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    UINT templateId_;
    CWnd* parent_;
};
