#include "shell/tray_icon.h"

#include "res/resource.h"

#include <algorithm>
#include <array>

namespace {

// The record as the version-3 shell knows it: older and newer fields are
// left out, so the size is the same on every Windows it runs on.
constexpr DWORD kRecordSize = NOTIFYICONDATAA_V3_SIZE;
static_assert(sizeof(void*) != 4 || kRecordSize == 504);

constexpr UINT kIconId = 1;

struct IndicatorIcon {
    tavirel::IndicatorState state;
    WORD resource;
};

// In the order of IndicatorState, as the core's picture table.
constexpr std::array<IndicatorIcon, tavirel::kPictures.size()> kIndicatorIcons{{
    {tavirel::IndicatorState::Off, IDI_LAMP_OFF},
    {tavirel::IndicatorState::Green, IDI_LAMP_GREEN},
    {tavirel::IndicatorState::Red, IDI_LAMP_RED},
    {tavirel::IndicatorState::Yellow, IDI_LAMP_YELLOW},
    {tavirel::IndicatorState::NoLamp, IDI_LAMP_NONE},
}};
static_assert(tavirel::inEnumOrder(kIndicatorIcons, &IndicatorIcon::state));

}  // namespace

HICON indicatorIcon(tavirel::IndicatorState state) {
    const WORD resource = kIndicatorIcons[static_cast<std::size_t>(state)].resource;
    return ::LoadIconA(::GetModuleHandleA(nullptr), MAKEINTRESOURCEA(resource));
}

void TrayIcon::add(HWND owner, HICON icon) {
    record_.cbSize = kRecordSize;
    record_.hWnd = owner;
    record_.uID = kIconId;
    record_.uCallbackMessage = WM_TRAYNOTIFY;
    record_.hIcon = icon;
    const auto tip = tavirel::kTrayTip;
    std::fill(std::begin(record_.szTip), std::end(record_.szTip), '\0');
    std::copy(tip.begin(), tip.end(), record_.szTip);
    readd();
}

void TrayIcon::readd() {
    record_.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    ::Shell_NotifyIconA(NIM_ADD, &record_);
}

void TrayIcon::setPicture(HICON icon) {
    record_.uFlags = NIF_ICON;
    record_.hIcon = icon;
    ::Shell_NotifyIconA(NIM_MODIFY, &record_);
}

void TrayIcon::remove() {
    record_.uFlags = 0;
    ::Shell_NotifyIconA(NIM_DELETE, &record_);
}
