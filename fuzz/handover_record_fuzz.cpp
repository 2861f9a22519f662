// What a Windows tray and its clients exchange through WM_COPYDATA
// (handover/protocol.h): the records a tray receives, and the replies a
// client receives. An accepted record is exactly the bytes its fields
// write; an accepted reply is exactly the number its meaning gives.
#include <cstring>

#include "fuzz/fuzz_check.h"
#include "handover/protocol.h"

namespace {

using namespace tavirel;
using namespace tavirel::handover;

void checkRecords(std::uint32_t kind, const std::uint8_t* data, std::size_t size) {
    if (const auto run = checkRunRecord(kind, data, size)) {
        RunRecord record;
        record.operation = wireCode(run->operation);
        record.autoOff = run->autoOff ? 1 : 0;
        FUZZ_CHECK(size == sizeof record && std::memcmp(&record, data, size) == 0);
        FUZZ_CHECK(operationFromWireCode(record.operation) == run->operation);
    }
    if (checkStatusRecord(kind, data, size)) {
        const StatusRecord record;
        FUZZ_CHECK(size == sizeof record && std::memcmp(&record, data, size) == 0);
    }
}

void checkReply(std::intptr_t reply) {
    if (const auto result = resultFromReply(reply)) FUZZ_CHECK(replyFor(*result) == reply);
    if (const auto status = statusFromReply(reply)) {
        FUZZ_CHECK(statusReply(status->indicator, status->autoOff) == reply);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first four bytes are COPYDATASTRUCT::dwData, the rest its data;
    // the first bytes read as a reply too.
    std::intptr_t reply = 0;
    std::memcpy(&reply, data, std::min(size, sizeof reply));
    checkReply(reply);
    if (size < sizeof(std::uint32_t)) return 0;
    std::uint32_t kind = 0;
    std::memcpy(&kind, data, sizeof kind);
    checkRecords(kind, data + sizeof kind, size - sizeof kind);
    return 0;
}
