#include "shell/child_view.h"

const MessageMapEntry CChildView::messageEntries[] = {
    onMessage<&CChildView::OnPaint>(WM_PAINT),
};
const MessageMap CChildView::messageMap{&CWnd::messageMap, messageEntries};

BOOL CChildView::PreCreateWindow(CREATESTRUCTA& cs) {
    if (!CWnd::PreCreateWindow(cs)) return FALSE;
    cs.dwExStyle |= WS_EX_CLIENTEDGE;
    cs.style &= ~WS_BORDER;
    cs.lpszClass =
        AfxRegisterWndClass(CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS, ::LoadCursorA(nullptr, IDC_ARROW),
                            reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1), nullptr);
    return TRUE;
}

void CChildView::OnPaint() {
    // Validating the region is all there is to do; nothing is drawn.
    PAINTSTRUCT paint;
    ::BeginPaint(m_hWnd, &paint);
    ::EndPaint(m_hWnd, &paint);
}
