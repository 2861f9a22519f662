// Looks at the running tray program from outside, as the Wine suite needs:
// what the X server cannot tell (window ownership and visibility, the texts
// of a message box), and the shell's side of the tray
// (forgetting an icon, broadcasting the taskbar's re-creation).
//
//   wine_probe hold                        waits for the shell's tray, says "ready",
//                                          then keeps the session up until stdin closes
//   wine_probe main-window                 visible=0|1 of the window "Tavirel"
//   wine_probe box CAPTION                 the box's owner, icon, texts and OK button
//   wine_probe command ID                  posts WM_COMMAND ID to the main window
//   wine_probe forget-icon                 the shell drops the program's icon
//   wine_probe taskbar-created             broadcasts "TaskbarCreated"
//   wine_probe drive N                     sends the ten lamp commands in turn, N in all,
//                                          each waiting for the program to finish it
//   wine_probe interfaces                  every present HID interface's path, one a line
//   wine_probe resources IMAGE             handles=N gdi=N windows=N of the running process
//                                          whose image file is IMAGE (e.g. tavirel.exe)
//   wine_probe tooltip                     tip=TEXT (UTF-8) of each tool tip on show, e.g. the
//                                          one the shell shows over a hovered tray icon
// Exit status 0 when the thing asked for was found (and matched).
#include "lamp/command_table.h"
#include "lamp/operations.h"

#include <windows.h>
#include <commctrl.h>
#include <setupapi.h>
#include <shellapi.h>
#include <tlhelp32.h>
#include <winternl.h>

extern "C" {
#include <hidsdi.h>
}

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace {

constexpr const char* kMainWindowTitle = "Tavirel";

HWND mainWindow() {
    return ::FindWindowA(nullptr, kMainWindowTitle);
}

// Wine starts its shell (explorer, which owns the tray) on demand and ends it
// when the last program leaves. A program that adds its icon while the shell
// is still starting or already leaving loses it, so the suite keeps this
// process alive, with the tray up, around each run.
int holdSession() {
    for (int tries = 0; !::FindWindowA("Shell_TrayWnd", nullptr); ++tries) {
        if (tries == 600) return 1;
        // Nudges Wine into starting its shell, then gives it time.
        ::GetDesktopWindow();
        ::Sleep(50);
    }
    std::printf("ready\n");
    std::fflush(stdout);
    char line[64];
    while (std::fgets(line, sizeof line, stdin)) {
    }
    return 0;
}

int reportMainWindow() {
    const HWND window = mainWindow();
    if (!window) return 1;
    std::printf("visible=%d\n", ::IsWindowVisible(window) ? 1 : 0);
    return 0;
}

int reportBox(const char* caption) {
    const HWND box = ::FindWindowA("#32770", caption);
    if (!box) return 1;
    const HWND owner = ::GetWindow(box, GW_OWNER);
    std::printf("owner-is-main=%d\n", owner && owner == mainWindow() ? 1 : 0);
    for (HWND child = ::GetWindow(box, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        char className[64] = "";
        ::GetClassNameA(child, className, sizeof className);
        if (std::strcmp(className, "Button") == 0 && ::GetDlgCtrlID(child) == IDOK) {
            RECT rect;
            ::GetWindowRect(child, &rect);
            std::printf("ok=%ld,%ld\n", (rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
            continue;
        }
        if (std::strcmp(className, "Static") != 0) continue;
        const LONG style = ::GetWindowLongA(child, GWL_STYLE);
        if ((style & SS_TYPEMASK) == SS_ICON) {
            const bool shown = ::IsWindowVisible(child) && ::SendMessageA(child, STM_GETICON, 0, 0) != 0;
            std::printf("icon=%d\n", shown ? 1 : 0);
            continue;
        }
        char text[1024] = "";
        ::GetWindowTextA(child, text, sizeof text);
        if (!text[0]) continue;
        // One line per text, with the CR and LF spelled out.
        std::string escaped;
        for (const char* c = text; *c; ++c) {
            if (*c == '\r')
                escaped += "\\r";
            else if (*c == '\n')
                escaped += "\\n";
            else
                escaped += *c;
        }
        std::printf("text=%s\n", escaped.c_str());
    }
    return 0;
}

// The shell's tool tip answers WM_GETTEXT with the text it shows.
BOOL CALLBACK printShownTip(HWND window, LPARAM found) {
    char className[64] = "";
    ::GetClassNameA(window, className, sizeof className);
    if (std::strcmp(className, TOOLTIPS_CLASSA) != 0 || !::IsWindowVisible(window)) return TRUE;
    // Sent, not GetWindowText: for another process's window that reads only
    // the title kept by the system, which a tool tip leaves empty.
    wchar_t text[256] = L"";
    ::SendMessageW(window, WM_GETTEXT, 256, reinterpret_cast<LPARAM>(text));
    char utf8[1024] = "";
    ::WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof utf8, nullptr, nullptr);
    if (!utf8[0]) return TRUE;
    std::printf("tip=%s\n", utf8);
    *reinterpret_cast<bool*>(found) = true;
    return TRUE;
}

int reportTooltips() {
    bool found = false;
    ::EnumWindows(&printShownTip, reinterpret_cast<LPARAM>(&found));
    return found ? 0 : 1;
}

int postCommand(const char* id) {
    const HWND window = mainWindow();
    if (!window) return 1;
    return ::PostMessageA(window, WM_COMMAND, std::strtoul(id, nullptr, 10), 0) ? 0 : 1;
}

// Any message, as any program of the desktop may post one to the window.
int postMessage(const char* message, const char* wParam, const char* lParam) {
    const HWND window = mainWindow();
    if (!window) return 1;
    return ::PostMessageA(window, static_cast<UINT>(std::strtoul(message, nullptr, 0)),
                          std::strtoul(wParam, nullptr, 0),
                          static_cast<LPARAM>(std::strtol(lParam, nullptr, 0)))
               ? 0
               : 1;
}

// Many commands in one go, as the endurance test needs: one process instead of
// one per command. SendMessage returns when the program has run the command.
int driveCommands(const char* count) {
    const HWND window = mainWindow();
    if (!window) return 1;
    const unsigned long total = std::strtoul(count, nullptr, 10);
    for (unsigned long i = 0; i < total; ++i) {
        const tavirel::CommandId id = tavirel::kOperations[i % tavirel::kOperations.size()].command;
        DWORD_PTR result = 0;
        if (!::SendMessageTimeoutA(window, WM_COMMAND, id, 0, SMTO_ABORTIFHUNG, 10000, &result)) return 1;
    }
    return 0;
}

int forgetIcon() {
    NOTIFYICONDATAA record{};
    record.cbSize = sizeof record;
    record.hWnd = mainWindow();
    record.uID = 1;
    if (!record.hWnd) return 1;
    return ::Shell_NotifyIconA(NIM_DELETE, &record) ? 0 : 1;
}

int broadcastTaskbarCreated() {
    const UINT message = ::RegisterWindowMessageA("TaskbarCreated");
    DWORD_PTR result = 0;
    return ::SendMessageTimeoutA(HWND_BROADCAST, message, 0, 0, SMTO_ABORTIFHUNG, 5000, &result) ? 0 : 1;
}

// SetupAPI's own view of the HID class, as the program under test gets it:
// the suites wait on it for a plugged lamp to appear and a pulled one to go.
int listInterfaces() {
    GUID hidClass;
    ::HidD_GetHidGuid(&hidClass);
    const HDEVINFO set =
        ::SetupDiGetClassDevsA(&hidClass, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (set == INVALID_HANDLE_VALUE) return 1;
    const std::unique_ptr<std::remove_pointer_t<HDEVINFO>, decltype(&::SetupDiDestroyDeviceInfoList)> owner(
        set, &::SetupDiDestroyDeviceInfoList);
    SP_DEVICE_INTERFACE_DATA data{};
    data.cbSize = sizeof data;
    for (DWORD index = 0; ::SetupDiEnumDeviceInterfaces(set, nullptr, &hidClass, index, &data); ++index) {
        DWORD required = 0;
        ::SetupDiGetDeviceInterfaceDetailA(set, &data, nullptr, 0, &required, nullptr);
        std::vector<char> buffer(std::max<DWORD>(required, sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A)));
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(buffer.data());
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
        if (::SetupDiGetDeviceInterfaceDetailA(set, &data, detail, static_cast<DWORD>(buffer.size()), nullptr,
                                               nullptr))
            std::printf("%s\n", detail->DevicePath);
        else
            std::printf("(unnamed)\n");
    }
    return 0;
}

// What a process holds, for the endurance test to compare before and after
// many commands. Wine 8 answers GetProcessHandleCount and GetGuiResources for
// another process with 0, so the counts come from where Wine keeps them:
//   handles  the process's entries in the system handle table
//   gdi      live entries of the process's GDI handle table (its PEB points
//            to it; 24-byte entries whose Type byte is 0 when free)
//   windows  windows of the process, top-level and child
DWORD processIdOf(const char* image) {
    const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return 0;
    PROCESSENTRY32 entry{};
    entry.dwSize = sizeof entry;
    DWORD pid = 0;
    for (BOOL more = ::Process32First(snapshot, &entry); more; more = ::Process32Next(snapshot, &entry)) {
        if (::lstrcmpiA(entry.szExeFile, image) == 0) pid = entry.th32ProcessID;
    }
    ::CloseHandle(snapshot);
    return pid;
}

long kernelHandles(DWORD pid) {
    std::vector<std::uint8_t> buffer(1 << 20);
    ULONG needed = 0;
    NTSTATUS status;
    while ((status = ::NtQuerySystemInformation(static_cast<SYSTEM_INFORMATION_CLASS>(16), buffer.data(),
                                                static_cast<ULONG>(buffer.size()), &needed)) ==
           static_cast<NTSTATUS>(0xC0000004L))  // STATUS_INFO_LENGTH_MISMATCH
        buffer.resize(buffer.size() * 2);
    if (status != 0) return -1;
    const auto* info = reinterpret_cast<const SYSTEM_HANDLE_INFORMATION*>(buffer.data());
    long count = 0;
    for (ULONG i = 0; i < info->Count; ++i) count += info->Handle[i].OwnerPid == pid;
    return count;
}

long gdiObjects(HANDLE process) {
    PROCESS_BASIC_INFORMATION basic{};
    if (::NtQueryInformationProcess(process, ProcessBasicInformation, &basic, sizeof basic, nullptr) != 0)
        return -1;
    constexpr std::size_t kTableOffset = sizeof(void*) == 8 ? 0xF8 : 0x94;  // PEB.GdiSharedHandleTable
    std::uint64_t table = 0;
    if (!::ReadProcessMemory(process, reinterpret_cast<const char*>(basic.PebBaseAddress) + kTableOffset,
                             &table, sizeof(void*), nullptr) ||
        !table)
        return -1;
    constexpr std::size_t kEntry = 24, kEntries = 0x10000, kTypeByte = 14;
    std::vector<std::uint8_t> entries(kEntry * kEntries);
    if (!::ReadProcessMemory(process, reinterpret_cast<const void*>(table), entries.data(), entries.size(),
                             nullptr))
        return -1;
    long count = 0;
    for (std::size_t i = 0; i < kEntries; ++i) count += entries[i * kEntry + kTypeByte] != 0;
    return count;
}

BOOL CALLBACK countChild(HWND, LPARAM count) {
    ++*reinterpret_cast<long*>(count);
    return TRUE;
}

struct WindowCount {
    DWORD pid;
    long count;
};

BOOL CALLBACK countWindow(HWND window, LPARAM data) {
    auto& windows = *reinterpret_cast<WindowCount*>(data);
    DWORD owner = 0;
    ::GetWindowThreadProcessId(window, &owner);
    if (owner != windows.pid) return TRUE;
    ++windows.count;
    ::EnumChildWindows(window, countChild, reinterpret_cast<LPARAM>(&windows.count));
    return TRUE;
}

int reportResources(const char* image) {
    const DWORD pid = processIdOf(image);
    if (!pid) return 1;
    const HANDLE process = ::OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid);
    if (!process) return 1;
    const long gdi = gdiObjects(process);
    ::CloseHandle(process);
    WindowCount windows{pid, 0};
    ::EnumWindows(countWindow, reinterpret_cast<LPARAM>(&windows));
    std::printf("handles=%ld gdi=%ld windows=%ld\n", kernelHandles(pid), gdi, windows.count);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string verb = argc > 1 ? argv[1] : "";
    if (verb == "hold") return holdSession();
    if (verb == "main-window") return reportMainWindow();
    if (verb == "box" && argc > 2) return reportBox(argv[2]);
    if (verb == "command" && argc > 2) return postCommand(argv[2]);
    if (verb == "post" && argc > 4) return postMessage(argv[2], argv[3], argv[4]);
    if (verb == "forget-icon") return forgetIcon();
    if (verb == "taskbar-created") return broadcastTaskbarCreated();
    if (verb == "interfaces") return listInterfaces();
    if (verb == "drive" && argc > 2) return driveCommands(argv[2]);
    if (verb == "resources" && argc > 2) return reportResources(argv[2]);
    if (verb == "tooltip") return reportTooltips();
    std::fprintf(
        stderr,
        "usage: wine_probe hold|main-window|box CAPTION|command ID|post MESSAGE WPARAM LPARAM|forget-icon|"
        "taskbar-created|drive N|interfaces|resources IMAGE\n");
    return 2;
}
