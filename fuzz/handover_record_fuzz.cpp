// What a Windows tray and its clients exchange through WM_COPYDATA
// (handover/protocol.h): the records a tray receives, and the replies a
// client receives. An accepted record is exactly the bytes its fields
// write; an accepted reply is exactly the number its meaning gives.
#include <algorithm>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "handover/protocol.h"

namespace {

using namespace tavirel;
using namespace tavirel::handover;

void checkRecords(std::uint64_t kind, const std::uint8_t* data, std::size_t size) {
    if (const auto run = checkRunRecord(kind, data, size)) {
        RunRecord record;
        record.operation = wireCode(run->operation);
        record.autoOff = run->autoOff ? 1 : 0;
        FUZZ_CHECK(kind == kCopyDataRun);
        FUZZ_CHECK(size == sizeof record && std::memcmp(&record, data, size) == 0);
        FUZZ_CHECK(operationFromWireCode(record.operation) == run->operation);
    }
    if (const auto version = checkStatusRecord(kind, data, size)) {
        StatusRecord record;
        record.version = *version;
        FUZZ_CHECK(kind == kCopyDataStatus);
        FUZZ_CHECK(size == sizeof record && std::memcmp(&record, data, size) == 0);
    }
    if (const auto shows = checkSignalsRecord(kind, data, size)) {
        const std::vector<std::uint8_t> again = signalsRecord(*shows);
        FUZZ_CHECK(kind == kCopyDataSignals);
        FUZZ_CHECK(again.size() == size && std::equal(again.begin(), again.end(), data));
    }
}

void checkReply(std::intptr_t reply) {
    if (const auto result = resultFromReply(reply)) FUZZ_CHECK(replyFor(*result) == reply);
    for (std::uint16_t version : {kRecordVersion, kStatusWithLightsVersion, kStatusWithSignalsVersion}) {
        if (const auto status = statusFromReply(version, reply)) {
            FUZZ_CHECK(status->lights.has_value() == (version >= kStatusWithLightsVersion));
            FUZZ_CHECK(statusReply(version, *status) == reply);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first eight bytes are a reply, and COPYDATASTRUCT::dwData for the
    // record in the rest.
    std::intptr_t reply = 0;
    std::memcpy(&reply, data, std::min(size, sizeof reply));
    checkReply(reply);
    std::uint64_t kind = 0;
    if (size < sizeof kind) return 0;
    std::memcpy(&kind, data, sizeof kind);
    checkRecords(kind, data + sizeof kind, size - sizeof kind);
    return 0;
}
