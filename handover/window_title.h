// The title of the Windows tray's hidden main window, by which the hand-over
// finds it. A macro, so that the resource script's string table (string 128,
// the frame's title) and the hand-over's names read the same text.
#pragma once

#define TAVIREL_WINDOW_TITLE "Tavirel"
