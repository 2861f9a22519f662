// lampctl's --json output: one JSON object per run, for scripts. The members
// are documented in docs/lampctl.md (a path that is not UTF-8 is written with
// its stray bytes as \xNN, so the output is always valid JSON); kJsonSchema changes only when a member
// changes meaning or goes away, never when one is added.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "handover/protocol.h"
#include "lamp/hid_platform.h"
#include "lamp/lamp_protocol.h"
#include "lamp/lamp_record.h"

namespace tavirel::cli {

// 2: list's lamps are records (index, maker, model, serial, port, id).
inline constexpr int kJsonSchema = 2;

// What status found out about the lamp in use.
struct LampStatus {
    std::string path;
    std::optional<HidAttributes> attributes;
    std::uint16_t layout = 0;
    std::optional<LampInfo> info;  // empty when the info read failed
    // The lamp's record when it was chosen by --lamp, --all or --device.
    std::optional<LampRecord> record;
    const drivers::Driver* driver = nullptr;  // the row that recognised it
};

// What status found out about the tray program: not asked (--direct), or
// whether one runs and what it shows.
struct TrayReport {
    bool asked = false;
    std::optional<handover::TrayStatus> status;  // empty when none runs
};

// {"schema": 2, "lamp": {...} or null, "tray": {...}}; "tray" is left out
// when it was not asked. With no lamp, "no_access" names a lamp that is there
// but that this user may not open.
[[nodiscard]] nlohmann::json statusJson(const std::optional<LampStatus>& lamp, const TrayReport& tray = {},
                                        const std::optional<std::string>& noAccess = std::nullopt);

// The same for lamps chosen by selectors: "lamp" is the first that answered
// (null when none did) and "lamps" every one that did, in the list's order.
[[nodiscard]] nlohmann::json statusJson(const std::vector<LampStatus>& lamps,
                                        const std::optional<std::string>& noAccess = std::nullopt);

// {"schema": 2, "lamps": [{"index": 0, "maker": ..., "model": ..., "serial":
// ... or null, "port": ... or null, "path": ..., "id": ...}, ...]}, in
// discovery order; "no_access" as for statusJson.
[[nodiscard]] nlohmann::json listJson(const std::vector<LampRecord>& lamps,
                                      const std::optional<std::string>& noAccess = std::nullopt);

}  // namespace tavirel::cli
