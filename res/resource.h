// Resource numbers of the Windows program, shared by the resource script and
// the shell. The tray command identifiers are not here: both the script and
// the C++ code expand them from lamp/tray_menu.def.
#pragma once

#define IDD_ABOUTBOX 100
#define IDR_MAINFRAME 128
#define IDI_LAMP_OFF 130
#define IDI_LAMP_GREEN 131
#define IDI_LAMP_RED 132
#define IDI_LAMP_BLUE 133  // in the icon set, shown by no command (see tavirel.rc)
#define IDI_LAMP_NONE 134
#define IDR_TRAYMENU 135
#define IDI_LAMP_YELLOW 136

#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif

// The class library's standard identifiers the resources use; the framework
// (shell/framework/win_app.cpp) reads the title by the same one.
#define AFX_IDS_APP_TITLE 57344
#define ID_EDIT_CLEAR 57632
#define ID_EDIT_CLEAR_ALL 57633
#define ID_EDIT_COPY 57634
#define ID_EDIT_CUT 57635
#define ID_EDIT_FIND 57636
#define ID_EDIT_PASTE 57637
#define ID_EDIT_REPEAT 57640
#define ID_EDIT_REPLACE 57641
#define ID_EDIT_SELECT_ALL 57642
#define ID_EDIT_UNDO 57643
#define ID_EDIT_REDO 57644
#define ID_WINDOW_SPLIT 57653
#define ID_APP_ABOUT 57664
#define ID_APP_EXIT 57665
#define ID_NEXT_PANE 57680
#define ID_PREV_PANE 57681
#define ID_INDICATOR_EXT 59136
#define ID_INDICATOR_CAPS 59137
#define ID_INDICATOR_NUM 59138
#define ID_INDICATOR_SCRL 59139
#define ID_INDICATOR_OVR 59140
#define ID_INDICATOR_REC 59141
#define ID_VIEW_TOOLBAR 59392
#define ID_VIEW_STATUS_BAR 59393
