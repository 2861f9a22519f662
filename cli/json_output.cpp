#include "cli/json_output.h"

#include "lamp/duration.h"
#include "text/outside_text.h"

namespace tavirel::cli {

namespace {

nlohmann::json textOrNull(const std::string& text) {
    return text.empty() ? nlohmann::json() : nlohmann::json(text::utf8OrEscaped(text));
}

// What the list tells of a lamp, beside its path.
void addRecord(nlohmann::json& object, const LampRecord& record) {
    object["index"] = record.listed() ? nlohmann::json(record.index) : nlohmann::json();
    object["maker"] = textOrNull(record.maker);
    object["model"] = textOrNull(record.model);
    object["serial"] = textOrNull(record.serial);
    object["port"] = textOrNull(record.port);
    object["id"] = text::utf8OrEscaped(record.id);
}

nlohmann::json lampJson(const LampStatus& lamp) {
    nlohmann::json object = {{"path", text::utf8OrEscaped(lamp.path)}, {"layout", lamp.layout}};
    if (lamp.record) addRecord(object, *lamp.record);
    // Numbers, not hex text: scripts compare and mask them as they are.
    object["vendor_id"] = lamp.attributes ? nlohmann::json(lamp.attributes->vendorId) : nlohmann::json();
    object["product_id"] = lamp.attributes ? nlohmann::json(lamp.attributes->productId) : nlohmann::json();
    object["info"] = lamp.info ? nlohmann::json(*lamp.info) : nlohmann::json();
    return object;
}

nlohmann::json trayJson(const std::optional<handover::TrayStatus>& status) {
    if (!status) return {{"running", false}};
    nlohmann::json object = {
        {"running", true}, {"picture", pictureName(status->indicator)}, {"auto_off", status->autoOff}};
    if (status->lights) {
        nlohmann::json lights = nlohmann::json::object();
        for (Colour colour : kColours) {
            lights[std::string(colourName(colour))] = std::string(lightStateName(status->lights->of(colour)));
        }
        object["lights"] = std::move(lights);
    }
    if (status->active) {
        // As the webhook's state spells them.
        nlohmann::json signals = nlohmann::json::array();
        for (const handover::TraySignal& signal : *status->active) {
            signals.push_back(
                {{"name", signal.name},
                 {"command", signal.command},
                 {"priority", signal.priority},
                 {"ends_in", signal.secondsLeft
                                 ? nlohmann::json(formatDuration(std::chrono::seconds(*signal.secondsLeft)))
                                 : nlohmann::json()},
                 {"reason", text::utf8OrEscaped(signal.reason)}});
        }
        object["signals"] = std::move(signals);
        nlohmann::json notes = nlohmann::json::array();
        for (const std::string& note : status->notes) notes.push_back(text::utf8OrEscaped(note));
        object["notes"] = std::move(notes);
    }
    return object;
}

}  // namespace

nlohmann::json statusJson(const std::optional<LampStatus>& lamp, const TrayReport& tray,
                          const std::optional<std::string>& noAccess) {
    nlohmann::json object = {{"schema", kJsonSchema}, {"lamp", lamp ? lampJson(*lamp) : nlohmann::json()}};
    if (tray.asked) object["tray"] = trayJson(tray.status);
    if (noAccess) object["no_access"] = text::utf8OrEscaped(*noAccess);
    return object;
}

nlohmann::json statusJson(const std::vector<LampStatus>& lamps, const std::optional<std::string>& noAccess) {
    nlohmann::json all = nlohmann::json::array();
    for (const LampStatus& lamp : lamps) all.push_back(lampJson(lamp));
    nlohmann::json object = {{"schema", kJsonSchema},
                             {"lamp", lamps.empty() ? nlohmann::json() : all.front()},
                             {"lamps", std::move(all)}};
    if (noAccess) object["no_access"] = text::utf8OrEscaped(*noAccess);
    return object;
}

nlohmann::json listJson(const std::vector<LampRecord>& records, const std::optional<std::string>& noAccess) {
    nlohmann::json lamps = nlohmann::json::array();
    for (const LampRecord& record : records) {
        nlohmann::json lamp = {{"path", text::utf8OrEscaped(record.path)}};
        addRecord(lamp, record);
        lamps.push_back(std::move(lamp));
    }
    nlohmann::json object = {{"schema", kJsonSchema}, {"lamps", std::move(lamps)}};
    if (noAccess) object["no_access"] = text::utf8OrEscaped(*noAccess);
    return object;
}

}  // namespace tavirel::cli
