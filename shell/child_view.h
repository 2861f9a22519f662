// The frame's client view: it paints nothing and handles no command, but it
// is offered every command first, as a document view would be.
#pragma once

#include "shell/framework/window.h"

class CChildView : public CWnd {
public:
    BOOL PreCreateWindow(CREATESTRUCTA& cs) override;

private:
    void OnPaint();

    DECLARE_MESSAGE_MAP()
};
