#include "shell/terminal.h"

// No entries of its own: everything falls through to the control.
const MessageMap CTerminal::messageMap{&CRichEditCtrl::messageMap, {}};
