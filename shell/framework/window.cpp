#include "shell/framework/window.h"

#include "shell/framework/win_app.h"

#include <map>
#include <string>
#include <tuple>

CWnd::~CWnd() {
    if (m_hWnd && ::IsWindow(m_hWnd)) ::DestroyWindow(m_hWnd);
}

BOOL CWnd::PreCreateWindow(CREATESTRUCTA& cs) {
    if (!cs.lpszClass) cs.lpszClass = AfxRegisterWndClass(0);
    return TRUE;
}

BOOL CWnd::CreateEx(DWORD exStyle, const char* className, const char* windowName, DWORD style,
                    const RECT& rect, CWnd* parent, UINT_PTR idOrMenu) {
    CREATESTRUCTA cs{};
    cs.dwExStyle = exStyle;
    cs.lpszClass = className;
    cs.lpszName = windowName;
    cs.style = style;
    cs.x = rect.left;
    cs.y = rect.top;
    cs.cx = rect.right - rect.left;
    cs.cy = rect.bottom - rect.top;
    cs.hwndParent = parent ? parent->m_hWnd : nullptr;
    cs.hMenu = reinterpret_cast<HMENU>(idOrMenu);
    cs.hInstance = AfxGetInstanceHandle();
    cs.lpCreateParams = this;
    if (!PreCreateWindow(cs)) return FALSE;
    const HWND hwnd = ::CreateWindowExA(cs.dwExStyle, cs.lpszClass, cs.lpszName, cs.style, cs.x, cs.y, cs.cx,
                                        cs.cy, cs.hwndParent, cs.hMenu, cs.hInstance, this);
    return hwnd != nullptr;
}

BOOL CWnd::Create(const char* className, const char* windowName, DWORD style, const RECT& rect, CWnd* parent,
                  UINT id) {
    return CreateEx(0, className, windowName, style, rect, parent, id);
}

BOOL CWnd::DestroyWindow() {
    return m_hWnd ? ::DestroyWindow(m_hWnd) : FALSE;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (dispatchMessage(message, wParam, lParam, result)) return result;
    return ::DefWindowProcA(m_hWnd, message, wParam, lParam);
}

LRESULT CALLBACK CWnd::windowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* window = static_cast<CWnd*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
        window->m_hWnd = hwnd;
        ::SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window));
    }
    auto* window = reinterpret_cast<CWnd*>(::GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    // A few messages (WM_GETMINMAXINFO) come before WM_NCCREATE.
    if (!window) return ::DefWindowProcA(hwnd, message, wParam, lParam);
    const LRESULT result = window->WindowProc(message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        ::SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
        window->m_hWnd = nullptr;
        window->PostNcDestroy();
    }
    return result;
}

const char* AfxRegisterWndClass(UINT classStyle, HCURSOR cursor, HBRUSH background, HICON icon) {
    // One class per distinct set of parameters, registered on first use and
    // kept for the life of the process.
    static std::map<std::tuple<UINT, HCURSOR, HBRUSH, HICON>, std::string> registered;
    const auto key = std::make_tuple(classStyle, cursor, background, icon);
    if (auto found = registered.find(key); found != registered.end()) return found->second.c_str();
    std::string name = "Afx:Tavirel:" + std::to_string(registered.size());
    WNDCLASSA windowClass{};
    windowClass.style = classStyle;
    windowClass.lpfnWndProc = &CWnd::windowProcedure;
    windowClass.hInstance = AfxGetInstanceHandle();
    windowClass.hCursor = cursor;
    windowClass.hbrBackground = background;
    windowClass.hIcon = icon;
    windowClass.lpszClassName = name.c_str();
    ::RegisterClassA(&windowClass);
    return registered.emplace(key, std::move(name)).first->second.c_str();
}

BOOL CFrameWnd::LoadFrame(UINT resourceId, DWORD style, CWnd* parent) {
    const HINSTANCE instance = AfxGetInstanceHandle();
    char title[256] = "";
    ::LoadStringA(instance, resourceId, title, sizeof title);
    const HMENU menu = ::LoadMenuA(instance, MAKEINTRESOURCEA(resourceId));
    accelerators_ = ::LoadAcceleratorsA(instance, MAKEINTRESOURCEA(resourceId));
    const RECT defaultRect{CW_USEDEFAULT, CW_USEDEFAULT, 0, 0};
    if (!CreateEx(0, nullptr, title, style, defaultRect, parent, reinterpret_cast<UINT_PTR>(menu))) {
        if (menu) ::DestroyMenu(menu);
        return FALSE;
    }
    return TRUE;
}

BOOL CFrameWnd::PreCreateWindow(CREATESTRUCTA& cs) {
    if (!cs.lpszClass)
        cs.lpszClass = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursorA(nullptr, IDC_ARROW),
                                           reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1));
    cs.style &= ~FWS_ADDTOTITLE;
    cs.dwExStyle |= WS_EX_CLIENTEDGE;
    // The default rectangle spans x and width as CW_USEDEFAULT pairs.
    if (cs.x == static_cast<int>(CW_USEDEFAULT)) cs.cx = cs.cy = static_cast<int>(CW_USEDEFAULT);
    return TRUE;
}

bool CFrameWnd::OnCmdMsg(UINT commandId) {
    if (CWnd::OnCmdMsg(commandId)) return true;
    CWinApp* app = AfxGetApp();
    return app && app->OnCmdMsg(commandId);
}

LRESULT CFrameWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND:
            if (OnCmdMsg(LOWORD(wParam))) return 0;
            break;
        case WM_SIZE: RecalcLayout(); break;
        case WM_CLOSE:
            // Closing goes through the virtual DestroyWindow, so a derived
            // frame's clean-up runs whoever closes it.
            DestroyWindow();
            return 0;
        default: break;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

void CFrameWnd::PostNcDestroy() {
    CWinApp* app = AfxGetApp();
    if (app && app->m_pMainWnd == this) ::PostQuitMessage(0);
}

INT_PTR CDialog::DoModal() {
    CWnd* owner = parent_ ? parent_ : (AfxGetApp() ? AfxGetApp()->m_pMainWnd : nullptr);
    return ::DialogBoxParamA(AfxGetInstanceHandle(), MAKEINTRESOURCEA(templateId_),
                             owner ? owner->m_hWnd : nullptr, &CDialog::dialogProcedure,
                             reinterpret_cast<LPARAM>(this));
}

INT_PTR CALLBACK CDialog::dialogProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* dialog = reinterpret_cast<CDialog*>(lParam);
        dialog->m_hWnd = hwnd;
        ::SetWindowLongPtrA(hwnd, DWLP_USER, lParam);
        return TRUE;
    }
    auto* dialog = reinterpret_cast<CDialog*>(::GetWindowLongPtrA(hwnd, DWLP_USER));
    if (!dialog) return FALSE;
    if (message == WM_COMMAND) {
        const UINT id = LOWORD(wParam);
        if (dialog->OnCmdMsg(id)) return TRUE;
        if (id == IDOK || id == IDCANCEL) {
            ::EndDialog(hwnd, id);
            return TRUE;
        }
    }
    if (message == WM_NCDESTROY) dialog->m_hWnd = nullptr;
    return FALSE;
}
