// A multi-line rich-edit child of the main window, with nothing of its own.
#pragma once

#include "shell/framework/control_bars.h"

class CTerminal : public CRichEditCtrl {
    DECLARE_MESSAGE_MAP()
};
