#include "handover/protocol.h"

#include <array>
#include <cstring>

namespace tavirel::handover {

namespace {

// Wire code n is kWireOrder[n - 1]. Append only: other programs keep the numbers.
constexpr std::array kWireOrder{
    Operation::GreenOn,   Operation::GreenBlink, Operation::GreenOff, Operation::RedOn,
    Operation::RedBlink,  Operation::RedOff,     Operation::YellowOn, Operation::YellowBlink,
    Operation::YellowOff, Operation::AllOff,
};

struct ResultName {
    CommandResult result;
    std::string_view name;
    std::intptr_t reply;
};
constexpr std::array<ResultName, 3> kResults{{
    {CommandResult::Done, "done", kReplyDone},
    {CommandResult::NoLamp, "no-lamp", kReplyNoLamp},
    {CommandResult::WriteFailed, "write-failed", kReplyWriteFailed},
}};

}  // namespace

std::string_view operationToken(Operation operation) {
    return describe(operation).token;
}

std::optional<Operation> operationFromToken(std::string_view token) {
    if (const OperationInfo* info = operationForToken(token)) return info->operation;
    return std::nullopt;
}

std::optional<IndicatorState> pictureFromName(std::string_view name) {
    for (const PictureInfo& picture : kPictures) {
        if (picture.name == name) return picture.state;
    }
    return std::nullopt;
}

std::string_view resultName(CommandResult result) {
    for (const auto& entry : kResults) {
        if (entry.result == result) return entry.name;
    }
    return "write-failed";
}

std::optional<CommandResult> resultFromName(std::string_view name) {
    for (const auto& entry : kResults) {
        if (entry.name == name) return entry.result;
    }
    return std::nullopt;
}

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
    for (const auto& entry : kResults) {
        if (entry.result == result) return entry.reply;
    }
    return kReplyWriteFailed;
}

std::optional<CommandResult> resultFromReply(std::intptr_t reply) {
    for (const auto& entry : kResults) {
        if (entry.reply == reply) return entry.result;
    }
    return std::nullopt;
}

// The picture code is the row of the core's picture table, which is in the
// order of IndicatorState (checked there).
std::intptr_t statusReply(IndicatorState state, bool autoOff) {
    const auto code = static_cast<std::intptr_t>(state);
    return kReplyStatusBase + 2 * code + (autoOff ? 1 : 0);
}

std::optional<TrayStatus> statusFromReply(std::intptr_t reply) {
    const std::intptr_t code = reply - kReplyStatusBase;
    if (code < 0 || code >= static_cast<std::intptr_t>(2 * kPictures.size())) return std::nullopt;
    return TrayStatus{kPictures[static_cast<std::size_t>(code / 2)].state, (code & 1) != 0};
}

std::optional<CheckedRun> checkRunRecord(std::uint32_t kind, const void* data, std::size_t size) {
    // Exactly one record of exactly this layout; the bytes are copied out
    // before anything reads them, so their alignment does not matter.
    if (kind != kCopyDataRun || data == nullptr || size != sizeof(RunRecord)) return std::nullopt;
    RunRecord record;
    std::memcpy(&record, data, sizeof record);
    if (record.version != kRecordVersion || record.autoOff > 1) return std::nullopt;
    for (std::uint8_t byte : record.reserved) {
        if (byte != 0) return std::nullopt;
    }
    const auto operation = operationFromWireCode(record.operation);
    if (!operation) return std::nullopt;
    return CheckedRun{*operation, record.autoOff == 1};
}

bool checkStatusRecord(std::uint32_t kind, const void* data, std::size_t size) {
    if (kind != kCopyDataStatus || data == nullptr || size != sizeof(StatusRecord)) return false;
    StatusRecord record;
    std::memcpy(&record, data, sizeof record);
    return record.version == kRecordVersion && record.reserved == 0;
}

}  // namespace tavirel::handover
