// What travels between a lamp client (lampctl, tavirel-mqtt) and the running
// tray: the D-Bus names and the words on the wire on Linux, the WM_COPYDATA
// record on Windows. Both tray programs and the client library include this,
// so the two sides cannot drift apart. No platform headers.
#pragma once

#include "handover/window_title.h"
#include "lamp/command_result.h"
#include "lamp/duration.h"
#include "lamp/lights.h"
#include "lamp/operations.h"
#include "lamp/session/signals.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavirel::handover {

// Operations are spelt in the core's command words (lamp/command_words.h),
// pictures, lights and results by the core's tables.

// How long a client waits for the tray's answer, on either system: a command
// takes milliseconds, and the tray queues one only behind another (a few
// lampctl calls at once, a slow machine under load). A tray that has not
// answered by then is taken as hung, and a script must not hang with it; the
// longer of the two bounds each system had, because an answer given up on
// leaves a command that may have run.
inline constexpr std::chrono::seconds kTrayAnswerTimeout{10};

// --- Linux: the session bus -----------------------------------------------------
inline constexpr const char* kBusName = "example.varnor.Tavirel1";
inline constexpr const char* kObjectPath = "/example/varnor/Tavirel1";
inline constexpr const char* kInterface = "example.varnor.Tavirel1";
inline constexpr const char* kPropertiesInterface = "org.freedesktop.DBus.Properties";
inline constexpr const char* kPropertiesChanged = "PropertiesChanged";
inline constexpr const char* kRunMethod = "Run";                // (s operation, b autoOff) -> (s result)
inline constexpr const char* kIndicatorProperty = "Indicator";  // s, a picture name
inline constexpr const char* kAutoOffProperty = "AutoOff";      // b, the menu's setting
inline constexpr const char* kLightsProperty = "Lights";        // a{ss}, colour -> light state
// (s name, s command, i priority, s duration) -> (s result); duration "" for none
inline constexpr const char* kSetSignalMethod = "SetSignal";
inline constexpr const char* kEndSignalMethod = "EndSignal";  // (s name) -> (s result)
// a(ssix): name, command words, priority, seconds left or -1; the holder first
inline constexpr const char* kSignalsProperty = "Signals";
inline constexpr const char* kSignalsSignature = "a(ssix)";
// Which lamp an object drives: its id (lamp/lamp_record.h), "" on the root of
// a tray that drives the first lamp it finds; and that lamp's serial and
// port, "" when it has none or the tray holds no record of it.
inline constexpr const char* kLampProperty = "Lamp";      // s
inline constexpr const char* kSerialProperty = "Serial";  // s
inline constexpr const char* kPortProperty = "Port";      // s

// Every lamp the tray holds by a selector (tavirel --lamp, --all) is one more
// object with the root's interface, at lampObjectPath(its id); the root stays
// the first of them. The root lists them through the standard ObjectManager.
inline constexpr const char* kLampsPath = "/example/varnor/Tavirel1/lamps";
inline constexpr const char* kObjectManagerInterface = "org.freedesktop.DBus.ObjectManager";
inline constexpr const char* kGetManagedObjectsMethod = "GetManagedObjects";  // -> a{oa{sa{sv}}}
inline constexpr const char* kInterfacesAdded = "InterfacesAdded";            // (o, a{sa{sv}})
inline constexpr const char* kInterfacesRemoved = "InterfacesRemoved";        // (o, as)
// A call to a path no object is at: the tray holds no such lamp.
inline constexpr const char* kUnknownObjectError = "org.freedesktop.DBus.Error.UnknownObject";

// The object of the lamp with this id: kLampsPath, "/", the id escaped as
// systemd escapes a path element (sd_bus_path_encode): letters, and digits
// after the first character, as they are; every other byte "_" and two
// lower-case hex digits; "" as "_".
[[nodiscard]] std::string lampObjectPath(std::string_view id);
// a{ss}: an active signal's name -> its reason, what the tip says while it
// holds the lamp ("build failed: api"); signals without one are left out
inline constexpr const char* kReasonsProperty = "Reasons";
inline constexpr const char* kReasonsSignature = "a{ss}";
// as: what the tip adds beside the signals, one line each ("feed 'ci'
// unreachable since 2027-01-04 20:31:05: HTTP 500")
inline constexpr const char* kNotesProperty = "Notes";
inline constexpr const char* kNotesSignature = "as";
// () -> (s result): signals.toml read again; the result says what was done.
// A file with errors keeps the running configuration: an error reply
// (kReloadRefused) whose message is the errors, one line each, and that.
inline constexpr const char* kReloadMethod = "Reload";
inline constexpr const char* kReloadRefused = "example.varnor.Tavirel1.Error.ConfigKept";

// --- Windows: WM_COPYDATA to the hidden main window -------------------------------
// The window is found by both its class and its title.
inline constexpr const char* kWindowClass = "Tavirel1.MainFrame";
inline constexpr const char* kWindowTitle = TAVIREL_WINDOW_TITLE;

// COPYDATASTRUCT::dwData says what the record is; anything else is refused.
// dwData is pointer-sized: the kind is checked in full, high bits included.
inline constexpr std::uint64_t kCopyDataRun = 0x54415652;     // 'TAVR'
inline constexpr std::uint64_t kCopyDataStatus = 0x54415653;  // 'TAVS'
inline constexpr std::uint64_t kCopyDataSignal = 0x54415654;  // 'TAVT': a signal that ends by itself
inline constexpr std::uint16_t kRecordVersion = 1;
// A status record of this version is answered with the lights as well.
inline constexpr std::uint16_t kStatusWithLightsVersion = 2;
// A status record of this version is answered as version 2 is, and before
// the answer the tray sends the window WM_COPYDATA's wParam names one
// kCopyDataSignals record: the signals it holds and its notes (none from a
// tray with no signals configured and none held, whose status reads as
// before). An older tray refuses the version; the asker then asks with 2.
inline constexpr std::uint16_t kStatusWithSignalsVersion = 3;
inline constexpr std::uint64_t kCopyDataSignals = 0x54415655;  // 'TAVU': to the asker of a status

// Fixed layout, little-endian, exactly this size; reserved bytes must be 0.
struct RunRecord {
    std::uint16_t version = kRecordVersion;
    std::uint16_t operation = 0;  // wireCode of the operation
    std::uint8_t autoOff = 1;     // 0 or 1
    std::uint8_t reserved[3] = {0, 0, 0};
};
static_assert(sizeof(RunRecord) == 8);

struct StatusRecord {
    std::uint16_t version = kRecordVersion;  // or kStatusWithLightsVersion
    std::uint16_t reserved = 0;
};
static_assert(sizeof(StatusRecord) == 4);

// A named signal with an end (lampctl --for): the D-Bus SetSignal call's
// arguments, the command as a run record has it. The name is NUL-padded, at
// least one byte, and the session judges it as any other.
inline constexpr std::size_t kSignalNameBytes = 64;
struct SignalRecord {
    std::uint16_t version = kRecordVersion;
    std::uint16_t operation = 0;  // wireCode of the operation
    std::uint8_t autoOff = 1;     // 0 or 1
    std::uint8_t reserved[3] = {0, 0, 0};
    std::int32_t priority = 0;
    std::uint32_t milliseconds = 0;  // 1 to kLongestSignalMs
    char name[kSignalNameBytes] = {};
};
static_assert(sizeof(SignalRecord) == 80);
// As long as a duration may be (lamp/duration.h).
inline constexpr std::uint32_t kLongestSignalMs = static_cast<std::uint32_t>(kLongestDuration.count());
static_assert(kLongestDuration.count() == kLongestSignalMs);

// The window's answer (the LRESULT of WM_COPYDATA). 0 is what any window
// that does not handle the message returns, so it means refused.
inline constexpr std::intptr_t kReplyRefused = 0;
inline constexpr std::intptr_t kReplyDone = 1;
inline constexpr std::intptr_t kReplyNoLamp = 2;
inline constexpr std::intptr_t kReplyWriteFailed = 3;
// A command of the tray's own is still running (the record arrived in a
// nested message loop): nothing was done, send it again.
inline constexpr std::intptr_t kReplyBusy = 4;

// Status: kReplyStatusBase + 2 * picture code + auto-off bit, and for
// version 2 also + kReplyLightsUnit * (green + 4 * red + 16 * yellow) in
// light codes. Under 2^18, so it fits the 32-bit LRESULT.
inline constexpr std::intptr_t kReplyStatusBase = 0x100;
inline constexpr std::intptr_t kReplyLightsUnit = 0x1000;

// The codes on the wire, fixed here: the core's enums may be reordered.
struct PictureCode {
    IndicatorState picture;
    std::uint8_t code;
};
inline constexpr std::array<PictureCode, 5> kPictureCodes{{
    {IndicatorState::Off, 0},
    {IndicatorState::Green, 1},
    {IndicatorState::Red, 2},
    {IndicatorState::Yellow, 3},
    {IndicatorState::NoLamp, 4},
}};
struct LightCode {
    LightState state;
    std::uint8_t code;
};
inline constexpr std::array<LightCode, 4> kLightCodes{{
    {LightState::Unknown, 0},
    {LightState::Off, 1},
    {LightState::On, 2},
    {LightState::Blink, 3},
}};

// Stable numbers of the operations on the wire (1-based; 0 is never valid).
[[nodiscard]] std::uint16_t wireCode(Operation operation);
[[nodiscard]] std::optional<Operation> operationFromWireCode(std::uint16_t code);

[[nodiscard]] std::intptr_t replyFor(CommandResult result);
[[nodiscard]] std::optional<CommandResult> resultFromReply(std::intptr_t reply);

// One active signal as the tray's Signals property gives it.
struct TraySignal {
    std::string name;
    std::string command;  // in the core's command words
    int priority = 0;
    std::optional<long long> secondsLeft;  // none: until it is ended
    std::string reason;                    // the tray's Reasons property; empty: none
};

// A session's active signals (the holder first) as a tray shows them to a
// status query, each one's time left counted from now.
[[nodiscard]] std::vector<TraySignal> traySignals(const std::vector<Signal>& active,
                                                  SessionClock::time_point now);

// What the tray shows, as a status query tells it. lights is empty when the
// tray answered a version 1 record (or is older than the lights); active
// when the tray has no Signals property (the Windows tray, an older one).
struct TrayStatus {
    IndicatorState indicator = IndicatorState::Off;
    bool autoOff = true;
    std::optional<Lights> lights;
    std::optional<std::vector<TraySignal>> active;  // the active signals, the holder first
    std::vector<std::string> notes;                 // what the tip adds beside them (Notes)
};

// The tray's signals as kCopyDataSignals carries them, little-endian, every
// length exact:
//   SignalsHead, then per signal a SignalHead and its name, command words
//   and reason (UTF-8, no terminator), then per note its byte count (16
//   bits) and its text.
// At most kMaxListed signals and notes each, every text at most
// kMaxListedText bytes: the tray leaves out what is past them.
struct SignalsHead {
    std::uint16_t version = kRecordVersion;
    // Not "signals": Qt, which the Linux tray includes this with, takes the word.
    std::uint16_t signalCount = 0;
    std::uint16_t noteCount = 0;
    std::uint16_t reserved = 0;
};
static_assert(sizeof(SignalsHead) == 8);
struct SignalHead {
    std::int32_t priority = 0;
    std::int32_t secondsLeft = -1;  // -1: until it is ended
    std::uint16_t nameBytes = 0;
    std::uint16_t commandBytes = 0;
    std::uint16_t reasonBytes = 0;
    std::uint16_t reserved = 0;
};
static_assert(sizeof(SignalHead) == 16);
inline constexpr std::size_t kMaxListed = 64;
inline constexpr std::size_t kMaxListedText = 512;

struct TraySignals {
    std::vector<TraySignal> active;  // the holder first
    std::vector<std::string> notes;
};
[[nodiscard]] std::vector<std::uint8_t> signalsRecord(const TraySignals& shows);
// The record's signals and notes, or nothing when it is not such a record
// (wrong kind, a length that does not add up, reserved bytes set).
[[nodiscard]] std::optional<TraySignals> checkSignalsRecord(std::uint64_t kind, const void* data,
                                                            std::size_t size);

// The answer to a status record of this version (1 to 3).
[[nodiscard]] std::intptr_t statusReply(std::uint16_t version, const TrayStatus& status);
// The status in a reply to a record of this version; nullopt for anything
// that is not such a reply.
[[nodiscard]] std::optional<TrayStatus> statusFromReply(std::uint16_t version, std::intptr_t reply);

// What the tray makes of a WM_COPYDATA: the checked request, or nothing
// (refused: wrong kind, size, version, operation, flag or reserved bytes).
struct CheckedRun {
    Operation operation;
    bool autoOff;
};
[[nodiscard]] std::optional<CheckedRun> checkRunRecord(std::uint64_t kind, const void* data,
                                                       std::size_t size);
struct CheckedSignal {
    std::string name;
    Operation operation;
    bool autoOff;
    int priority;
    std::uint32_t milliseconds;
};
[[nodiscard]] std::optional<CheckedSignal> checkSignalRecord(std::uint64_t kind, const void* data,
                                                             std::size_t size);
// The version of a well-formed status record.
[[nodiscard]] std::optional<std::uint16_t> checkStatusRecord(std::uint64_t kind, const void* data,
                                                             std::size_t size);

}  // namespace tavirel::handover
