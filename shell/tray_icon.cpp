#include "shell/tray_icon.h"

#include "res/resource.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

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

std::string ansiTip(std::string_view utf8) {
    const int wideLength =
        ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(std::max(wideLength, 0)), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), wideLength);
    const UINT codePage = ::GetACP();
    // UTF-8 as the ANSI page carries every character, and refuses both the
    // best-fit flag and the question whether anything was lost.
    const bool utf8Page = codePage == CP_UTF8;
    const auto convert = [&] {
        std::array<char, sizeof(NOTIFYICONDATAA::szTip)> tip{};
        BOOL lossy = FALSE;
        const int length =
            ::WideCharToMultiByte(codePage, utf8Page ? 0 : WC_NO_BEST_FIT_CHARS, wide.c_str(), -1, tip.data(),
                                  static_cast<int>(tip.size()) - 1, nullptr, utf8Page ? nullptr : &lossy);
        return std::pair{std::string(tip.data()), length > 0 && !lossy};
    };
    if (auto [tip, exact] = convert(); exact) return tip;
    std::replace(wide.begin(), wide.end(), L'\u2014', L'-');
    return convert().first;
}

void TrayIcon::add(HWND owner, HICON icon) {
    record_.cbSize = kRecordSize;
    record_.hWnd = owner;
    record_.uID = kIconId;
    record_.uCallbackMessage = WM_TRAYNOTIFY;
    record_.hIcon = icon;
    copyTip(tavirel::kTrayTip);
    readd();
}

void TrayIcon::setTip(std::string_view tip) {
    copyTip(tip);
    record_.uFlags = NIF_TIP;
    ::Shell_NotifyIconA(NIM_MODIFY, &record_);
}

void TrayIcon::copyTip(std::string_view tip) {
    std::fill(std::begin(record_.szTip), std::end(record_.szTip), '\0');
    tip = tip.substr(0, sizeof record_.szTip - 1);
    std::copy(tip.begin(), tip.end(), record_.szTip);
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
