// Resource numbers of the Windows program, shared by the resource script and
// the shell. The tray command identifiers live in lamp/command_table.h; the
// same numbers are repeated here because the resource compiler cannot read
// C++.
#pragma once

#define IDD_ABOUTBOX 100
#define IDR_MAINFRAME 128
#define IDI_LAMP_OFF 130
#define IDI_LAMP_GREEN 131
#define IDI_LAMP_RED 132
#define IDI_LAMP_BLUE 133
#define IDI_LAMP_NONE 134
#define IDR_TRAYMENU 135
#define IDI_LAMP_YELLOW 136

// The tray commands; C++ takes them from lamp/command_table.h.
#ifdef RC_INVOKED
#define ID_RED_OFF 32773
#define ID_RED_BLINK 32774
#define ID_RED_ON 32775
#define ID_TERMINATE 32776
#define ID_CANCEL 32777
#define ID_ABOUT 32778
#define ID_GREEN_ON 32779
#define ID_GREEN_BLINK 32780
#define ID_YELLOW_BLINK 32783
#define ID_YELLOW_OFF 32784
#define ID_YELLOW_ON 32787
#define ID_GREEN_OFF 32788
#define ID_ALL_OFF 32790
#define ID_AUTO_OFF 32791
#define ID_SETUP 32792
#endif

#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif

// The class library's standard identifiers the resources use.
#ifdef RC_INVOKED
#define AFX_IDS_APP_TITLE 57344
#endif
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
