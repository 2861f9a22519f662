#include "lamp/lamp_record.h"

#include "lamp/drivers/driver_table.h"
#include "text/outside_text.h"

#include <map>
#include <optional>

namespace tavirel {

namespace {

// The ids of an interface the list gives none for, read from the opened
// interface; nullopt when it does not open or is no lamp.
std::optional<HidIdentity> openedIdentity(HidPlatform& platform, const std::string& path) {
    auto opened = platform.open(path);
    if (!opened.device || !drivers::recognise(*opened.device)) return std::nullopt;
    const auto attributes = opened.device->attributes();
    const auto capabilities = opened.device->capabilities();
    if (!attributes || !capabilities) return std::nullopt;
    HidIdentity identity;
    identity.attributes = *attributes;
    identity.capabilities = *capabilities;
    return identity;
}

// How many of the records carry each non-empty value of field.
template <class Field>
std::map<std::string, int> counts(const std::vector<LampRecord>& records, Field field) {
    std::map<std::string, int> seen;
    for (const LampRecord& record : records) {
        if (const std::string& value = record.*field; !value.empty()) ++seen[value];
    }
    return seen;
}

}  // namespace

std::string selectorOf(const LampRecord& record) {
    switch (record.idKind) {
        case LampIdKind::Serial: return "serial:" + record.id;
        case LampIdKind::Port: return "port:" + record.id;
        case LampIdKind::Path: break;
    }
    return record.path;
}

std::string readableName(const LampRecord& record) {
    std::string name = record.maker;
    if (!record.model.empty()) name += (name.empty() ? "" : " ") + record.model;
    if (name.empty()) name = "lamp";
    switch (record.idKind) {
        case LampIdKind::Serial: return text::shown(name) + " " + text::shown(record.serial);
        case LampIdKind::Port: return text::shown(name) + " at port " + text::shown(record.port);
        case LampIdKind::Path: break;
    }
    return text::shown(name) + " at " + text::shown(record.path);
}

void assignIds(std::vector<LampRecord>& records) {
    const auto serials = counts(records, &LampRecord::serial);
    const auto ports = counts(records, &LampRecord::port);
    for (LampRecord& record : records) {
        if (!record.serial.empty() && serials.at(record.serial) == 1) {
            record.id = record.serial;
            record.idKind = LampIdKind::Serial;
        } else if (!record.port.empty() && ports.at(record.port) == 1) {
            record.id = record.port;
            record.idKind = LampIdKind::Port;
        } else {
            record.id = record.path;
            record.idKind = LampIdKind::Path;
        }
    }
}

std::vector<LampRecord> lampRecords(HidPlatform& platform, HidInterfaceList& interfaces) {
    std::vector<LampRecord> records;
    // As a search goes: a failure to list the next interface ends the list,
    // one that could not be named is skipped.
    for (std::size_t index = 0;; ++index) {
        const auto path = interfaces.path(index);
        if (!path) break;
        if (path->empty()) continue;
        auto identity = interfaces.identity(index);
        if (!identity) identity = openedIdentity(platform, *path);
        if (!identity) continue;
        const drivers::Driver* driver = drivers::recognise(*identity);
        if (!driver) continue;
        LampRecord record;
        record.index = records.size();
        record.driver = driver;
        record.maker = std::string(driver->maker);
        record.model = std::string(driver->model);
        record.serial = identity->serial;
        record.port = identity->port;
        record.path = *path;
        record.identity = std::move(*identity);
        records.push_back(std::move(record));
    }
    assignIds(records);
    return records;
}

std::vector<LampRecord> lampRecords(HidPlatform& platform) {
    auto interfaces = platform.listInterfaces();
    if (!interfaces) return {};
    return lampRecords(platform, *interfaces);
}

LampRecord unlistedRecord(std::string path) {
    LampRecord record;
    record.id = path;
    record.path = std::move(path);
    return record;
}

}  // namespace tavirel
