#include "shell/framework/control_bars.h"

#include "shell/framework/win_app.h"

#include <commctrl.h>

#include <algorithm>
#include <vector>

namespace {

// The rich-edit classes live in a library the program does not import, so
// their window classes exist only while it is loaded: for the whole run.
class RichEditLibrary {
public:
    RichEditLibrary() : module_(::LoadLibraryA("riched20.dll")) {}
    ~RichEditLibrary() {
        if (module_) ::FreeLibrary(module_);
    }
    RichEditLibrary(const RichEditLibrary&) = delete;
    RichEditLibrary& operator=(const RichEditLibrary&) = delete;
    bool loaded() const { return module_ != nullptr; }

private:
    HMODULE module_;
};

void initCommonControls() {
    static const bool done = [] {
        INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_BAR_CLASSES};
        return ::InitCommonControlsEx(&controls) != FALSE;
    }();
    (void)done;
}

// Layout of a tool-bar resource: version, button size, count, then ids
// (0 for a separator).
struct ToolBarResourceHeader {
    WORD version;
    WORD width;
    WORD height;
    WORD count;
};

}  // namespace

BOOL CRichEditCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    static RichEditLibrary library;
    if (!library.loaded()) return FALSE;
    m_hWnd = ::CreateWindowExA(
        0, "RichEdit20A", "", style, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
        parent->m_hWnd, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), AfxGetInstanceHandle(), nullptr);
    return m_hWnd != nullptr;
}

BOOL CControlBar::createControl(const char* className, DWORD style, CWnd* parent, UINT id) {
    initCommonControls();
    barStyle_ = style & CBRS_ALL;
    m_hWnd = ::CreateWindowExA(0, className, "", style & ~CBRS_ALL, 0, 0, 0, 0, parent->m_hWnd,
                               reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), AfxGetInstanceHandle(),
                               nullptr);
    return m_hWnd != nullptr;
}

BOOL CToolBar::CreateEx(CWnd* parent, DWORD controlStyle, DWORD style, Borders, UINT id) {
    // The frame places the bar, so the control must not place itself.
    const DWORD placement = CCS_NOPARENTALIGN | CCS_NOMOVEY | CCS_NODIVIDER | CCS_NORESIZE;
    const DWORD tips = (style & CBRS_TOOLTIPS) ? TBSTYLE_TOOLTIPS : 0;
    if (!createControl(TOOLBARCLASSNAMEA, style | controlStyle | placement | tips, parent, id)) return FALSE;
    ::SendMessageA(m_hWnd, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    return TRUE;
}

BOOL CToolBar::LoadToolBar(UINT resourceId) {
    const HINSTANCE instance = AfxGetInstanceHandle();
    const HRSRC found = ::FindResourceA(instance, MAKEINTRESOURCEA(resourceId), MAKEINTRESOURCEA(241));
    if (!found) return FALSE;
    const auto* header =
        static_cast<const ToolBarResourceHeader*>(::LockResource(::LoadResource(instance, found)));
    if (!header || header->version != 1) return FALSE;
    const auto* ids = reinterpret_cast<const WORD*>(header + 1);

    std::vector<TBBUTTON> buttons;
    int image = 0;
    for (WORD i = 0; i < header->count; ++i) {
        TBBUTTON button{};
        button.idCommand = ids[i];
        button.fsState = TBSTATE_ENABLED;
        button.fsStyle = ids[i] == ID_SEPARATOR ? BTNS_SEP : BTNS_BUTTON;
        button.iBitmap = ids[i] == ID_SEPARATOR ? 0 : image++;
        buttons.push_back(button);
    }
    ::SendMessageA(m_hWnd, TB_SETBITMAPSIZE, 0, MAKELPARAM(header->width, header->height));
    TBADDBITMAP bitmap{instance, resourceId};
    if (::SendMessageA(m_hWnd, TB_ADDBITMAP, image, reinterpret_cast<LPARAM>(&bitmap)) < 0) return FALSE;
    return ::SendMessageA(m_hWnd, TB_ADDBUTTONSA, buttons.size(), reinterpret_cast<LPARAM>(buttons.data())) !=
           0;
}

BOOL CStatusBar::Create(CWnd* parent, DWORD style, UINT id) {
    return createControl(STATUSCLASSNAMEA, style, parent, id);
}

BOOL CStatusBar::SetIndicators(std::span<const UINT> ids) {
    // The message pane takes what the indicators leave; each indicator is as
    // wide as a short word.
    constexpr int kIndicatorWidth = 48;
    std::vector<int> rightEdges(ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i)
        rightEdges[i] = i + 1 == ids.size() ? -1 : static_cast<int>(200 + i * kIndicatorWidth);
    if (!::SendMessageA(m_hWnd, SB_SETPARTS, ids.size(), reinterpret_cast<LPARAM>(rightEdges.data())))
        return FALSE;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        char text[64] = "";
        if (ids[i] != ID_SEPARATOR) ::LoadStringA(AfxGetInstanceHandle(), ids[i], text, sizeof text);
        ::SendMessageA(m_hWnd, SB_SETTEXTA, i, reinterpret_cast<LPARAM>(text));
    }
    return TRUE;
}

void CFrameWnd::DockControlBar(CControlBar* bar) {
    const DWORD side = bar->barStyle() & bar->dockingSides() & dockingSides_;
    const DWORD sides[4] = {CBRS_ALIGN_TOP, CBRS_ALIGN_BOTTOM, CBRS_ALIGN_LEFT, CBRS_ALIGN_RIGHT};
    for (int i = 0; i < 4; ++i) {
        if (side & sides[i]) {
            docked_[i] = bar;
            break;
        }
    }
    RecalcLayout();
}

void CFrameWnd::RecalcLayout() {
    if (!m_hWnd) return;
    RECT client;
    ::GetClientRect(m_hWnd, &client);
    if (CControlBar* top = docked_[0]) {
        const LRESULT size = ::SendMessageA(top->m_hWnd, TB_GETBUTTONSIZE, 0, 0);
        ::MoveWindow(top->m_hWnd, 0, 0, client.right, HIWORD(size) + 4, TRUE);
    }
}
