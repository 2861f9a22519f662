// The other side of the tray's WM_COPYDATA hand-over, for the Wine suite:
// well-formed and malformed records, sent the way a lamp tool sends them.
//
//   handover_probe status                    picture=NAME auto-off=0|1 (exit 1: no tray)
//   handover_probe send KIND SIZE VERSION OPERATION AUTOOFF [RESERVED]
//                                            one record, printed reply=N (exit 1: no tray)
//   handover_probe open-menu                 a right press on the icon, as the shell reports it:
//                                            the tray opens its menu (a nested message loop)
//   handover_probe menu-open                 exit 0 while a popup menu is shown
//   handover_probe cancel-menu               closes the menu without a choice
//   handover_probe old-tray SECONDS          a tray from before the signals in status records: its
//                                            window answers versions 1 and 2 (green, Auto Off on,
//                                            green lit) and refuses anything else, for SECONDS
// KIND is run, status or a number; SIZE the byte count sent (the record is
// cut short or padded with zeros); the rest are the record's fields.
#include "handover/client.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace tavirel::handover;

HWND trayWindow() {
    return ::FindWindowA(kWindowClass, kWindowTitle);
}

unsigned long number(const char* text) {
    return std::strtoul(text, nullptr, 0);
}

int status() {
    const auto tray = trayStatus();
    if (!tray) return 1;
    std::printf("picture=%s auto-off=%d\n", std::string(pictureName(tray->indicator)).c_str(),
                tray->autoOff ? 1 : 0);
    return 0;
}

int send(char** args) {
    const std::string kind = args[0];
    RunRecord record;
    record.version = static_cast<std::uint16_t>(number(args[2]));
    record.operation = static_cast<std::uint16_t>(number(args[3]));
    record.autoOff = static_cast<std::uint8_t>(number(args[4]));
    if (args[5]) record.reserved[0] = static_cast<std::uint8_t>(number(args[5]));
    std::vector<unsigned char> bytes(number(args[1]), 0);
    std::memcpy(bytes.data(), &record, bytes.size() < sizeof record ? bytes.size() : sizeof record);

    const HWND window = trayWindow();
    if (!window) return 1;
    COPYDATASTRUCT copy{};
    copy.dwData = static_cast<ULONG_PTR>(kind == "run"      ? kCopyDataRun
                                         : kind == "status" ? kCopyDataStatus
                                                            : number(kind.c_str()));
    copy.cbData = static_cast<DWORD>(bytes.size());
    copy.lpData = bytes.empty() ? nullptr : bytes.data();
    DWORD_PTR reply = 0;
    if (!::SendMessageTimeoutA(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy), SMTO_ABORTIFHUNG,
                               5000, &reply)) {
        return 1;
    }
    std::printf("reply=%lu\n", static_cast<unsigned long>(reply));
    return 0;
}

// The shell's tray callback message and icon id (shell/tray_icon.h).
constexpr UINT kTrayNotify = 1001;
constexpr WPARAM kIconId = 1;

int openMenu() {
    const HWND window = trayWindow();
    return window && ::PostMessageA(window, kTrayNotify, kIconId, WM_RBUTTONDOWN) ? 0 : 1;
}

int menuOpen() {
    const HWND menu = ::FindWindowA("#32768", nullptr);
    return menu && ::IsWindowVisible(menu) ? 0 : 1;
}

int cancelMenu() {
    const HWND window = trayWindow();
    return window && ::PostMessageA(window, WM_CANCELMODE, 0, 0) ? 0 : 1;
}

LRESULT CALLBACK oldTrayProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_COPYDATA) return ::DefWindowProcA(window, message, wParam, lParam);
    const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    const auto version = checkStatusRecord(copy->dwData, copy->lpData, copy->cbData);
    if (!version || *version > kStatusWithLightsVersion) return kReplyRefused;
    tavirel::Lights lights;
    lights.set(tavirel::Colour::Green, tavirel::LightState::On);
    lights.set(tavirel::Colour::Red, tavirel::LightState::Off);
    lights.set(tavirel::Colour::Yellow, tavirel::LightState::Off);
    return statusReply(*version, {tavirel::IndicatorState::Green, true, lights, std::nullopt, {}});
}

int oldTray(const char* seconds) {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = &oldTrayProcedure;
    windowClass.hInstance = ::GetModuleHandleA(nullptr);
    windowClass.lpszClassName = kWindowClass;
    if (!::RegisterClassA(&windowClass)) return 1;
    const HWND window = ::CreateWindowExA(0, kWindowClass, kWindowTitle, WS_OVERLAPPED, 0, 0, 0, 0, nullptr,
                                          nullptr, windowClass.hInstance, nullptr);
    if (!window) return 1;
    const UINT_PTR timer = ::SetTimer(nullptr, 0, static_cast<UINT>(number(seconds) * 1000), nullptr);
    MSG message;
    while (::GetMessageA(&message, nullptr, 0, 0) > 0) {
        if (message.message == WM_TIMER && message.wParam == timer) break;
        ::DispatchMessageA(&message);
    }
    ::DestroyWindow(window);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string verb = argc > 1 ? argv[1] : "";
    if (verb == "status") return status();
    if (verb == "send" && argc >= 7) return send(argv + 2);
    if (verb == "open-menu") return openMenu();
    if (verb == "menu-open") return menuOpen();
    if (verb == "cancel-menu") return cancelMenu();
    if (verb == "old-tray" && argc >= 3) return oldTray(argv[2]);
    std::fprintf(
        stderr,
        "usage: handover_probe status | send KIND SIZE VERSION OPERATION AUTOOFF [RESERVED] | open-menu | "
        "menu-open | cancel-menu | old-tray SECONDS\n");
    return 2;
}
