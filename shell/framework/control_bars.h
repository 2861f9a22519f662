// The common controls the hidden main window carries: a rich-edit control,
// a tool bar loaded from a tool-bar resource and a status bar with indicator
// panes. The window is never shown, so docking is kept to its one visible
// effect: docked bars follow the frame's size.
#pragma once

#include "shell/framework/window.h"

#include <commctrl.h>

#include <span>

// Control-bar styles of the class library, which share the window style word
// with the platform's; these bits are taken out before the platform sees it.
inline constexpr DWORD CBRS_ALIGN_LEFT = 0x1000;
inline constexpr DWORD CBRS_ALIGN_TOP = 0x2000;
inline constexpr DWORD CBRS_ALIGN_RIGHT = 0x4000;
inline constexpr DWORD CBRS_ALIGN_BOTTOM = 0x8000;
inline constexpr DWORD CBRS_ALIGN_ANY = 0xF000;
inline constexpr DWORD CBRS_BORDER_TOP = 0x0200;
inline constexpr DWORD CBRS_BORDER_BOTTOM = 0x0800;
inline constexpr DWORD CBRS_TOP = CBRS_ALIGN_TOP | CBRS_BORDER_BOTTOM;
inline constexpr DWORD CBRS_BOTTOM = CBRS_ALIGN_BOTTOM | CBRS_BORDER_TOP;
inline constexpr DWORD CBRS_TOOLTIPS = 0x0010;
inline constexpr DWORD CBRS_FLYBY = 0x0020;
inline constexpr DWORD CBRS_SIZE_DYNAMIC = 0x0004;
inline constexpr DWORD CBRS_GRIPPER = 0x00400000;
inline constexpr DWORD CBRS_ALL = 0x0040FFFF;

inline constexpr UINT ID_SEPARATOR = 0;
inline constexpr UINT AFX_IDW_TOOLBAR = 0xE800;
inline constexpr UINT AFX_IDW_STATUS_BAR = 0xE801;
inline constexpr UINT AFX_IDW_PANE_FIRST = 0xE900;

class CRichEditCtrl : public CWnd {
public:
    // The platform's rich-edit 2.0 class, "RichEdit20A".
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
};

class CControlBar : public CWnd {
public:
    void EnableDocking(DWORD sides) { dockingSides_ = sides & CBRS_ALIGN_ANY; }
    DWORD dockingSides() const { return dockingSides_; }
    DWORD barStyle() const { return barStyle_; }

protected:
    BOOL createControl(const char* className, DWORD style, CWnd* parent, UINT id);

private:
    DWORD dockingSides_ = 0;
    DWORD barStyle_ = 0;  // the CBRS_ part of the creation style
};

class CToolBar : public CControlBar {
public:
    struct Borders {
        int left = 0, top = 0, right = 0, bottom = 0;
    };
    BOOL CreateEx(CWnd* parent, DWORD controlStyle, DWORD style, Borders borders, UINT id);
    // Buttons and bitmap of a tool-bar resource (type 241) and the bitmap
    // resource of the same number.
    BOOL LoadToolBar(UINT resourceId);
};

class CStatusBar : public CControlBar {
public:
    BOOL Create(CWnd* parent, DWORD style, UINT id);
    // One pane per identifier; each non-separator pane shows its string.
    BOOL SetIndicators(std::span<const UINT> ids);
};
