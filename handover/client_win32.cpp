// The hand-over on Windows: one WM_COPYDATA record to the tray's hidden main
// window, sent with a timeout so that a hung tray cannot hang a script.
#include "handover/client.h"

#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>
#include <type_traits>

#include "lamp/command_words.h"
#include "lamp/duration.h"
#include "text/outside_text.h"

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

namespace {

// The window the tray sends its signals to while a status with the signals
// is asked: message-only, alive for the one question.
struct WindowDeleter {
    void operator()(HWND window) const { ::DestroyWindow(window); }
};
using OwnedWindow = std::unique_ptr<std::remove_pointer_t<HWND>, WindowDeleter>;

struct SignalsHeard {
    HWND tray = nullptr;  // only its record is taken
    std::optional<TraySignals> shows;
};

LRESULT CALLBACK askerProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_COPYDATA) return ::DefWindowProcA(window, message, wParam, lParam);
    auto* heard = reinterpret_cast<SignalsHeard*>(::GetWindowLongPtrA(window, GWLP_USERDATA));
    const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    if (!heard || !copy || reinterpret_cast<HWND>(wParam) != heard->tray) return FALSE;
    heard->shows = checkSignalsRecord(copy->dwData, copy->lpData, copy->cbData);
    return heard->shows ? TRUE : FALSE;
}

OwnedWindow askerWindow(SignalsHeard& heard) {
    static const ATOM atom = [] {
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = &askerProcedure;
        windowClass.hInstance = ::GetModuleHandleA(nullptr);
        windowClass.lpszClassName = "Tavirel1.StatusAsker";
        return ::RegisterClassA(&windowClass);
    }();
    if (!atom) return nullptr;
    OwnedWindow window(::CreateWindowExA(0, MAKEINTATOM(atom), "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                         ::GetModuleHandleA(nullptr), nullptr));
    if (window) ::SetWindowLongPtrA(window.get(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&heard));
    return window;
}

// The status with the signals: the tray's record comes to the asker window
// while this thread waits for the answer (so the wait is not SMTO_BLOCK).
// nullopt and refused set: a tray older than the version; nullopt alone: no
// answer.
std::optional<TrayStatus> statusWithSignals(HWND tray, bool& refused) {
    SignalsHeard heard{tray, std::nullopt};
    const OwnedWindow asker = askerWindow(heard);
    if (!asker) {
        refused = true;
        return std::nullopt;
    }
    StatusRecord record;
    record.version = kStatusWithSignalsVersion;
    COPYDATASTRUCT copy{};
    copy.dwData = static_cast<ULONG_PTR>(kCopyDataStatus);
    copy.cbData = sizeof record;
    copy.lpData = &record;
    DWORD_PTR answer = 0;
    if (!::SendMessageTimeoutA(tray, WM_COPYDATA, reinterpret_cast<WPARAM>(asker.get()),
                               reinterpret_cast<LPARAM>(&copy), SMTO_ABORTIFHUNG, kSendTimeoutMs, &answer))
        return std::nullopt;
    refused = static_cast<std::intptr_t>(answer) == kReplyRefused;
    std::optional<TrayStatus> status =
        statusFromReply(kStatusWithSignalsVersion, static_cast<std::intptr_t>(answer));
    if (!status || !heard.shows) return status;
    // Texts from another program, shown as every outside text is.
    for (TraySignal& signal : heard.shows->active) {
        signal.name = text::shown(signal.name);
        signal.command = text::shown(signal.command);
        signal.reason = text::shown(signal.reason);
    }
    for (std::string& note : heard.shows->notes) note = text::shown(note);
    status->active = std::move(heard.shows->active);
    status->notes = std::move(heard.shows->notes);
    return status;
}

}  // namespace

std::optional<TrayStatus> trayStatus(TrayLamp lamp) {
    if (lamp) return std::nullopt;
    const HWND window = trayWindow();
    if (!window) return std::nullopt;
    bool refused = false;
    if (auto status = statusWithSignals(window, refused); status || !refused) return status;
    // A tray older than the signals or the lights refuses the version; version
    // 1 still tells its picture and Auto Off.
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
