#include "handover/protocol.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <string_view>

namespace tavirel::handover {

namespace {

// Wire code n is kWireOrder[n - 1]. Append only: other programs keep the numbers.
constexpr std::array kWireOrder{
    Operation::GreenOn,   Operation::GreenBlink, Operation::GreenOff, Operation::RedOn,
    Operation::RedBlink,  Operation::RedOff,     Operation::YellowOn, Operation::YellowBlink,
    Operation::YellowOff, Operation::AllOff,
};

struct ResultReply {
    CommandResult result;
    std::intptr_t reply;
};
constexpr std::array<ResultReply, 3> kResultReplies{{
    {CommandResult::Done, kReplyDone},
    {CommandResult::NoLamp, kReplyNoLamp},
    {CommandResult::WriteFailed, kReplyWriteFailed},
}};

constexpr std::intptr_t kPictureCount = kPictureCodes.size();
// The picture and auto-off part of a status reply, below kReplyLightsUnit.
constexpr std::intptr_t kStatusSpan = 2 * kPictureCount;
constexpr std::intptr_t kLightCodeCount = kLightCodes.size();
constexpr std::intptr_t kLightsSpan = kLightCodeCount * kLightCodeCount * kLightCodeCount;
static_assert(kStatusSpan <= kReplyLightsUnit);

std::uint8_t pictureCode(IndicatorState picture) {
    for (const PictureCode& row : kPictureCodes) {
        if (row.picture == picture) return row.code;
    }
    return 0;
}

std::uint8_t lightCode(LightState state) {
    for (const LightCode& row : kLightCodes) {
        if (row.state == state) return row.code;
    }
    return 0;
}

std::optional<LightState> lightFromCode(std::intptr_t code) {
    for (const LightCode& row : kLightCodes) {
        if (row.code == code) return row.state;
    }
    return std::nullopt;
}

std::optional<IndicatorState> pictureFromCode(std::intptr_t code) {
    for (const PictureCode& row : kPictureCodes) {
        if (row.code == code) return row.picture;
    }
    return std::nullopt;
}

}  // namespace

std::uint16_t wireCode(Operation operation) {
    for (std::size_t i = 0; i < kWireOrder.size(); ++i) {
        if (kWireOrder[i] == operation) return static_cast<std::uint16_t>(i + 1);
    }
    return 0;
}

std::optional<Operation> operationFromWireCode(std::uint16_t code) {
    if (code == 0 || code > kWireOrder.size()) return std::nullopt;
    return kWireOrder[code - 1];
}

std::intptr_t replyFor(CommandResult result) {
    for (const auto& entry : kResultReplies) {
        if (entry.result == result) return entry.reply;
    }
    return kReplyWriteFailed;
}

std::optional<CommandResult> resultFromReply(std::intptr_t reply) {
    for (const auto& entry : kResultReplies) {
        if (entry.reply == reply) return entry.result;
    }
    return std::nullopt;
}

std::intptr_t statusReply(std::uint16_t version, const TrayStatus& status) {
    std::intptr_t reply =
        kReplyStatusBase + 2 * std::intptr_t{pictureCode(status.indicator)} + (status.autoOff ? 1 : 0);
    if (version >= kStatusWithLightsVersion && status.lights) {
        std::intptr_t lights = 0;
        std::intptr_t weight = 1;
        for (Colour colour : kColours) {
            lights += weight * lightCode(status.lights->of(colour));
            weight *= kLightCodeCount;
        }
        reply += kReplyLightsUnit * lights;
    }
    return reply;
}

std::optional<TrayStatus> statusFromReply(std::uint16_t version, std::intptr_t reply) {
    // Compared before anything is subtracted: a reply comes from whatever
    // window holds the tray's class and title, and may be any value.
    if (reply < kReplyStatusBase) return std::nullopt;
    const std::intptr_t code = reply - kReplyStatusBase;
    const std::intptr_t lights = code / kReplyLightsUnit;
    const std::intptr_t status = code % kReplyLightsUnit;
    if (status >= kStatusSpan) return std::nullopt;
    const bool withLights = version >= kStatusWithLightsVersion;
    if (lights >= (withLights ? kLightsSpan : 1)) return std::nullopt;
    const auto picture = pictureFromCode(status / 2);
    if (!picture) return std::nullopt;
    TrayStatus result{*picture, (status & 1) != 0, std::nullopt, std::nullopt, {}};
    if (withLights) {
        Lights decoded;
        std::intptr_t rest = lights;
        for (Colour colour : kColours) {
            decoded.set(colour, *lightFromCode(rest % kLightCodeCount));
            rest /= kLightCodeCount;
        }
        result.lights = decoded;
    }
    return result;
}

namespace {

// Exactly one record of exactly this layout, of this version, with Auto Off
// a bit and its reserved bytes zero; the bytes are copied out before anything
// reads them, so their alignment does not matter.
template <typename Record>
std::optional<Record> copiedRecord(std::uint64_t kind, std::uint64_t expected, const void* data,
                                   std::size_t size) {
    if (kind != expected || data == nullptr || size != sizeof(Record)) return std::nullopt;
    Record record;
    std::memcpy(&record, data, sizeof record);
    if (record.version != kRecordVersion || record.autoOff > 1) return std::nullopt;
    for (std::uint8_t byte : record.reserved) {
        if (byte != 0) return std::nullopt;
    }
    return record;
}

}  // namespace

std::optional<CheckedRun> checkRunRecord(std::uint64_t kind, const void* data, std::size_t size) {
    const auto copied = copiedRecord<RunRecord>(kind, kCopyDataRun, data, size);
    if (!copied) return std::nullopt;
    const RunRecord& record = *copied;
    const auto operation = operationFromWireCode(record.operation);
    if (!operation) return std::nullopt;
    return CheckedRun{*operation, record.autoOff == 1};
}

std::optional<CheckedSignal> checkSignalRecord(std::uint64_t kind, const void* data, std::size_t size) {
    const auto copied = copiedRecord<SignalRecord>(kind, kCopyDataSignal, data, size);
    if (!copied) return std::nullopt;
    const SignalRecord& record = *copied;
    const auto operation = operationFromWireCode(record.operation);
    if (!operation) return std::nullopt;
    if (record.milliseconds == 0 || record.milliseconds > kLongestSignalMs) return std::nullopt;
    // The name, then nothing but padding (a name of 64 bytes has none):
    // bytes after the first NUL would be a second text no one reads.
    const std::string_view field(record.name, kSignalNameBytes);
    const std::size_t end = std::min(field.find('\0'), field.size());
    if (end == 0) return std::nullopt;
    if (end < field.size() && field.find_first_not_of('\0', end) != std::string_view::npos)
        return std::nullopt;
    return CheckedSignal{std::string(field.substr(0, end)), *operation, record.autoOff == 1, record.priority,
                         record.milliseconds};
}

std::optional<std::uint16_t> checkStatusRecord(std::uint64_t kind, const void* data, std::size_t size) {
    if (kind != kCopyDataStatus || data == nullptr || size != sizeof(StatusRecord)) return std::nullopt;
    StatusRecord record;
    std::memcpy(&record, data, sizeof record);
    if (record.reserved != 0) return std::nullopt;
    if (record.version < kRecordVersion || record.version > kStatusWithSignalsVersion) return std::nullopt;
    return record.version;
}

namespace {

// At most kMaxListedText bytes, cut where a UTF-8 character starts.
std::string_view listedText(std::string_view text) {
    if (text.size() <= kMaxListedText) return text;
    std::size_t end = kMaxListedText;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

template <typename Field>
void append(std::vector<std::uint8_t>& out, const Field& field) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&field);
    out.insert(out.end(), bytes, bytes + sizeof field);
}

void appendText(std::vector<std::uint8_t>& out, std::string_view text) {
    out.insert(out.end(), text.begin(), text.end());
}

// Reads the record front to back; every read is checked against what is left.
class RecordReader {
public:
    RecordReader(const void* data, std::size_t size)
        : at_(static_cast<const std::uint8_t*>(data)), left_(size) {}
    template <typename Field>
    bool read(Field& field) {
        if (left_ < sizeof field) return false;
        std::memcpy(&field, at_, sizeof field);
        skip(sizeof field);
        return true;
    }
    bool readText(std::size_t bytes, std::string& text) {
        if (bytes > kMaxListedText || left_ < bytes) return false;
        text.assign(reinterpret_cast<const char*>(at_), bytes);
        skip(bytes);
        return true;
    }
    [[nodiscard]] bool done() const { return left_ == 0; }

private:
    void skip(std::size_t bytes) {
        at_ += bytes;
        left_ -= bytes;
    }
    const std::uint8_t* at_;
    std::size_t left_;
};

}  // namespace

std::vector<TraySignal> traySignals(const std::vector<Signal>& active, SessionClock::time_point now) {
    std::vector<TraySignal> shown;
    shown.reserve(active.size());
    for (const Signal& signal : active) {
        std::optional<long long> left;
        if (signal.until) left = secondsLeft(*signal.until, now).count();
        shown.push_back({signal.name, commandWords(signal.command), signal.priority, left, signal.reason});
    }
    return shown;
}

std::vector<std::uint8_t> signalsRecord(const TraySignals& shows) {
    const std::size_t signals = std::min(shows.active.size(), kMaxListed);
    const std::size_t notes = std::min(shows.notes.size(), kMaxListed);
    std::vector<std::uint8_t> out;
    append(out, SignalsHead{kRecordVersion, static_cast<std::uint16_t>(signals),
                            static_cast<std::uint16_t>(notes), 0});
    for (std::size_t i = 0; i < signals; ++i) {
        const TraySignal& signal = shows.active[i];
        const std::string_view name = listedText(signal.name);
        const std::string_view command = listedText(signal.command);
        const std::string_view reason = listedText(signal.reason);
        SignalHead head;
        head.priority = signal.priority;
        head.secondsLeft = signal.secondsLeft
                               ? static_cast<std::int32_t>(std::clamp<long long>(
                                     *signal.secondsLeft, 0, std::numeric_limits<std::int32_t>::max()))
                               : -1;
        head.nameBytes = static_cast<std::uint16_t>(name.size());
        head.commandBytes = static_cast<std::uint16_t>(command.size());
        head.reasonBytes = static_cast<std::uint16_t>(reason.size());
        append(out, head);
        appendText(out, name);
        appendText(out, command);
        appendText(out, reason);
    }
    for (std::size_t i = 0; i < notes; ++i) {
        const std::string_view note = listedText(shows.notes[i]);
        append(out, static_cast<std::uint16_t>(note.size()));
        appendText(out, note);
    }
    return out;
}

std::optional<TraySignals> checkSignalsRecord(std::uint64_t kind, const void* data, std::size_t size) {
    if (kind != kCopyDataSignals || data == nullptr) return std::nullopt;
    RecordReader reader(data, size);
    SignalsHead head;
    if (!reader.read(head) || head.version != kRecordVersion || head.reserved != 0 ||
        head.signalCount > kMaxListed || head.noteCount > kMaxListed)
        return std::nullopt;
    TraySignals shows;
    for (std::uint16_t i = 0; i < head.signalCount; ++i) {
        SignalHead entry;
        TraySignal signal;
        if (!reader.read(entry) || entry.reserved != 0 || entry.secondsLeft < -1 ||
            !reader.readText(entry.nameBytes, signal.name) ||
            !reader.readText(entry.commandBytes, signal.command) ||
            !reader.readText(entry.reasonBytes, signal.reason))
            return std::nullopt;
        signal.priority = entry.priority;
        if (entry.secondsLeft >= 0) signal.secondsLeft = entry.secondsLeft;
        shows.active.push_back(std::move(signal));
    }
    for (std::uint16_t i = 0; i < head.noteCount; ++i) {
        std::uint16_t bytes = 0;
        std::string note;
        if (!reader.read(bytes) || !reader.readText(bytes, note)) return std::nullopt;
        shows.notes.push_back(std::move(note));
    }
    if (!reader.done()) return std::nullopt;
    return shows;
}

std::string lampObjectPath(std::string_view id) {
    std::string path = std::string(kLampsPath) + '/';
    if (id.empty()) return path + '_';
    constexpr std::string_view kHex = "0123456789abcdef";
    for (std::size_t i = 0; i < id.size(); ++i) {
        const auto byte = static_cast<unsigned char>(id[i]);
        const bool letter = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z');
        const bool digit = byte >= '0' && byte <= '9';
        if (letter || (digit && i > 0)) {
            path += static_cast<char>(byte);
        } else {
            path += '_';
            path += kHex[byte >> 4];
            path += kHex[byte & 0xf];
        }
    }
    return path;
}

}  // namespace tavirel::handover
