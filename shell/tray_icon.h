// The notification-area icon: one record, added once, then changed field by
// field. Icons are shared resources of the module, loaded by number and never
// destroyed.
#pragma once

#include "lamp/command_table.h"
#include "lamp/operations.h"

#include <windows.h>
#include <shellapi.h>

#include <string>
#include <string_view>

// The callback message the shell sends the main window for icon events.
inline constexpr UINT WM_TRAYNOTIFY = 1001;

[[nodiscard]] HICON indicatorIcon(tavirel::IndicatorState state);

// A tip in this machine's ANSI code page, for the record's ANSI field: the
// on-air tip's em dash exists in some pages only, elsewhere it becomes "-".
[[nodiscard]] std::string ansiTip(std::string_view utf8);

class TrayIcon {
public:
    // NIM_ADD with message, icon and tip.
    void add(HWND owner, HICON icon);
    // NIM_MODIFY of the picture only.
    void setPicture(HICON icon);
    // NIM_MODIFY of the tip only (at most 127 characters).
    void setTip(std::string_view tip);
    // NIM_DELETE.
    void remove();
    // After the shell was re-created: adds the icon again with the picture it
    // had.
    void readd();

private:
    void copyTip(std::string_view tip);

    NOTIFYICONDATAA record_{};
};
