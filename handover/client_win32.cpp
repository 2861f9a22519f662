// The hand-over on Windows: one WM_COPYDATA record to the tray's hidden main
// window, sent with a timeout so that a hung tray cannot hang a script.
#include "handover/client.h"

#include <windows.h>

#include <algorithm>
#include <string>

#include "lamp/command_words.h"
#include "lamp/duration.h"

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

// Sends the record until the tray is no longer busy with a command of its own.
std::optional<TrayAnswer> handOver(std::uint64_t kind, const void* data, DWORD size) {
    const HWND window = trayWindow();
    if (!window) return std::nullopt;
    for (int attempt = 0;; ++attempt) {
        const auto reply = send(window, kind, data, size);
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

}  // namespace

std::optional<TrayAnswer> handToTray(Operation operation, bool autoOff, TrayLamp lamp) {
    if (lamp) return std::nullopt;
    RunRecord record;
    record.operation = wireCode(operation);
    record.autoOff = autoOff ? 1 : 0;
    return handOver(kCopyDataRun, &record, sizeof record);
}

std::optional<TrayAnswer> handSignalToTray(const std::string& name, const std::string& words, int priority,
                                           const std::string& duration, TrayLamp lamp) {
    if (lamp) return std::nullopt;
    // The caller's own words and duration (lampctl's, already checked): a
    // mistake in them is this program's, told before any tray is asked.
    const ParsedCommand command = parseCommandText(words);
    const DurationParse lasting = parseDuration(duration);
    if (!command.command) return TrayAnswer{std::nullopt, command.error};
    if (!lasting.value || lasting.value->count() <= 0 || lasting.value->count() > kLongestSignalMs)
        return TrayAnswer{std::nullopt,
                          "a timed state needs a duration of up to " + formatDuration(kLongestDuration)};
    if (name.empty() || name.size() > kSignalNameBytes)
        return TrayAnswer{std::nullopt, "a signal's name has 1 to 64 characters"};
    SignalRecord record;
    record.operation = wireCode(command.command->operation);
    record.autoOff = command.command->autoOff ? 1 : 0;
    record.priority = priority;
    record.milliseconds = static_cast<std::uint32_t>(lasting.value->count());
    std::copy(name.begin(), name.end(), record.name);
    return handOver(kCopyDataSignal, &record, sizeof record);
}

std::optional<TrayAnswer> endSignalInTray(const std::string&, TrayLamp) {
    return std::nullopt;
}

std::optional<TrayStatus> trayStatus(TrayLamp lamp) {
    if (lamp) return std::nullopt;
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
