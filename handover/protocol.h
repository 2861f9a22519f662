// What travels between a lamp client (lampctl, tavirel-mqtt) and the running
// tray: the D-Bus names and the words on the wire on Linux, the WM_COPYDATA
// record on Windows. Both tray programs and the client library include this,
// so the two sides cannot drift apart. No platform headers.
#pragma once

#include "lamp/lamp_controller.h"
#include "handover/window_title.h"
#include "lamp/operations.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace tavirel::handover {

// --- names on the wire --------------------------------------------------------
// Operations and pictures are spelt by the core's tables (lamp/operations.h);
// the results are the hand-over's own.

// "red-on", "all-off", ...
[[nodiscard]] std::string_view operationToken(Operation operation);
[[nodiscard]] std::optional<Operation> operationFromToken(std::string_view token);

// "off", "green", ...: the inverse of the core's pictureName.
[[nodiscard]] std::optional<IndicatorState> pictureFromName(std::string_view name);

// "done", "no-lamp", "write-failed".
[[nodiscard]] std::string_view resultName(CommandResult result);
[[nodiscard]] std::optional<CommandResult> resultFromName(std::string_view name);

// --- Linux: the session bus -----------------------------------------------------
inline constexpr const char* kBusName = "example.varnor.Tavirel1";
inline constexpr const char* kObjectPath = "/example/varnor/Tavirel1";
inline constexpr const char* kInterface = "example.varnor.Tavirel1";
inline constexpr const char* kRunMethod = "Run";                // (s operation, b autoOff) -> (s result)
inline constexpr const char* kIndicatorProperty = "Indicator";  // s, a picture name
inline constexpr const char* kAutoOffProperty = "AutoOff";      // b, the menu's setting

// --- Windows: WM_COPYDATA to the hidden main window -------------------------------
// The window is found by both its class and its title.
inline constexpr const char* kWindowClass = "Tavirel1.MainFrame";
inline constexpr const char* kWindowTitle = TAVIREL_WINDOW_TITLE;

// COPYDATASTRUCT::dwData says what the record is; anything else is refused.
inline constexpr std::uint32_t kCopyDataRun = 0x54415652;     // 'TAVR'
inline constexpr std::uint32_t kCopyDataStatus = 0x54415653;  // 'TAVS'
inline constexpr std::uint16_t kRecordVersion = 1;

// Fixed layout, little-endian, exactly this size; reserved bytes must be 0.
struct RunRecord {
    std::uint16_t version = kRecordVersion;
    std::uint16_t operation = 0;  // wireCode of the operation
    std::uint8_t autoOff = 1;     // 0 or 1
    std::uint8_t reserved[3] = {0, 0, 0};
};
static_assert(sizeof(RunRecord) == 8);

struct StatusRecord {
    std::uint16_t version = kRecordVersion;
    std::uint16_t reserved = 0;
};
static_assert(sizeof(StatusRecord) == 4);

// The window's answer (the LRESULT of WM_COPYDATA). 0 is what any window
// that does not handle the message returns, so it means refused.
inline constexpr std::intptr_t kReplyRefused = 0;
inline constexpr std::intptr_t kReplyDone = 1;
inline constexpr std::intptr_t kReplyNoLamp = 2;
inline constexpr std::intptr_t kReplyWriteFailed = 3;
// A command of the tray's own is still running (the record arrived in a
// nested message loop): nothing was done, send it again.
inline constexpr std::intptr_t kReplyBusy = 4;
// Status: kReplyStatusBase + 2 * picture code + auto-off bit.
inline constexpr std::intptr_t kReplyStatusBase = 0x100;

// Stable numbers of the operations on the wire (1-based; 0 is never valid).
[[nodiscard]] std::uint16_t wireCode(Operation operation);
[[nodiscard]] std::optional<Operation> operationFromWireCode(std::uint16_t code);

[[nodiscard]] std::intptr_t replyFor(CommandResult result);
[[nodiscard]] std::optional<CommandResult> resultFromReply(std::intptr_t reply);

[[nodiscard]] std::intptr_t statusReply(IndicatorState state, bool autoOff);

// What the tray makes of a WM_COPYDATA: the checked request, or nothing
// (refused: wrong kind, size, version, operation, flag or reserved bytes).
struct CheckedRun {
    Operation operation;
    bool autoOff;
};
[[nodiscard]] std::optional<CheckedRun> checkRunRecord(std::uint32_t kind, const void* data,
                                                       std::size_t size);
[[nodiscard]] bool checkStatusRecord(std::uint32_t kind, const void* data, std::size_t size);

// What the tray shows, as a status query tells it.
struct TrayStatus {
    IndicatorState indicator = IndicatorState::Off;
    bool autoOff = true;
};
[[nodiscard]] std::optional<TrayStatus> statusFromReply(std::intptr_t reply);

}  // namespace tavirel::handover
