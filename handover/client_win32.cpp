// The hand-over on Windows: one WM_COPYDATA record to the tray's hidden main
// window, sent with a timeout so that a hung tray cannot hang a script.
#include "handover/client.h"

#include <windows.h>

#include <string>

namespace tavirel::handover {

namespace {

constexpr auto kSendTimeoutMs = static_cast<UINT>(std::chrono::milliseconds(kTrayAnswerTimeout).count());
// The tray answers busy only while a command of its own is on its stack
// (the record came in through a nested message loop); it is over soon.
constexpr int kBusyRetries = 100;
constexpr DWORD kBusyPauseMs = 20;

// Class and title both: a window of another program that happens to be
// called "Tavirel" must not receive lamp commands.
HWND trayWindow() {
    return ::FindWindowA(kWindowClass, kWindowTitle);
}

// The window's answer, or nullopt when it did not answer in time (or was gone).
std::optional<std::intptr_t> send(HWND window, std::uint64_t kind, const void* data, DWORD size) {
    COPYDATASTRUCT copy{};
    copy.dwData = static_cast<ULONG_PTR>(kind);
    copy.cbData = size;
    copy.lpData = const_cast<void*>(data);  // WM_COPYDATA only reads it
    DWORD_PTR answer = 0;
    if (!::SendMessageTimeoutA(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy),
                               SMTO_ABORTIFHUNG | SMTO_BLOCK, kSendTimeoutMs, &answer)) {
        return std::nullopt;
    }
    return static_cast<std::intptr_t>(answer);
}

}  // namespace

std::optional<TrayAnswer> handToTray(Operation operation, bool autoOff) {
    const HWND window = trayWindow();
    if (!window) return std::nullopt;
    RunRecord record;
    record.operation = wireCode(operation);
    record.autoOff = autoOff ? 1 : 0;
    for (int attempt = 0;; ++attempt) {
        const auto reply = send(window, kCopyDataRun, &record, sizeof record);
        if (!reply) {
            // Gone before it took the record: nothing ran, drive the lamp directly.
            if (!::IsWindow(window)) return std::nullopt;
            return TrayAnswer{std::nullopt, "the tray program did not answer in time"};
        }
        if (*reply == kReplyBusy && attempt < kBusyRetries) {
            ::Sleep(kBusyPauseMs);
            continue;
        }
        if (const auto result = resultFromReply(*reply)) return TrayAnswer{result, {}};
        if (*reply == kReplyBusy) return TrayAnswer{std::nullopt, "the tray program stayed busy"};
        return TrayAnswer{std::nullopt, "the tray program refused the command"};
    }
}

std::optional<TrayAnswer> handSignalToTray(const std::string&, const std::string&, int, const std::string&) {
    return std::nullopt;
}

std::optional<TrayAnswer> endSignalInTray(const std::string&) {
    return std::nullopt;
}

std::optional<TrayStatus> trayStatus() {
    const HWND window = trayWindow();
    if (!window) return std::nullopt;
    // A tray older than the lights refuses version 2; version 1 still tells
    // its picture and Auto Off.
    for (const std::uint16_t version : {kStatusWithLightsVersion, kRecordVersion}) {
        StatusRecord record;
        record.version = version;
        const auto reply = send(window, kCopyDataStatus, &record, sizeof record);
        if (!reply) return std::nullopt;
        if (*reply != kReplyRefused) return statusFromReply(version, *reply);
    }
    return std::nullopt;
}

}  // namespace tavirel::handover
