#include "mqtt/topics.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <span>

#include "lamp/drivers/signal_lamp.h"
#include "lamp/maker.h"
#include "mqtt/messages.h"
#include "text/outside_text.h"

namespace tavirel::mqtt {

namespace {

// Key order kept as written, so configs read well in a broker browser.
using Json = nlohmann::ordered_json;

std::string capitalised(std::string word) {
    if (!word.empty() && word[0] >= 'a' && word[0] <= 'z') word[0] = static_cast<char>(word[0] - 'a' + 'A');
    return word;
}

// An entity id's object part as Home Assistant takes it: a-z, 0-9 and single
// underscores inside, so a node's '-' and '_' runs become one '_'.
std::string entitySlug(std::string_view words) {
    std::string slug;
    for (char c : words) {
        if (c == '-' || c == '_') {
            if (!slug.empty() && slug.back() != '_') slug += '_';
        } else {
            slug += c;
        }
    }
    while (!slug.empty() && slug.back() == '_') slug.pop_back();
    return slug;
}

}  // namespace

std::string lampSlug(std::string_view id) {
    constexpr std::size_t kMaxSlugBytes = 64;
    std::string slug;
    for (char c : id) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        const bool kept = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
        if (kept) {
            slug += c;
        } else if (!slug.empty() && slug.back() != '_') {
            slug += '_';
        }
    }
    while (!slug.empty() && slug.back() == '_') slug.pop_back();
    if (slug.size() > kMaxSlugBytes) slug.resize(kMaxSlugBytes);
    return slug.empty() ? std::string("lamp") : slug;
}

Topics::Topics(const Options& options, std::optional<LampPlace> chosen)
    : base_(options.prefix + "/" + options.node + "/"),
      node_(options.node),
      discoveryPrefix_(options.discoveryPrefix),
      chosen_(std::move(chosen)) {
    bases_.push_back(base_);
    for (const std::string& group : options.groups)
        bases_.push_back(options.prefix + "/group/" + group + "/");
}

Topics::Topics(const Options& options, std::vector<LampPlace> lamps) : Topics(options) {
    for (LampPlace& lamp : lamps) (void)addLamp(std::move(lamp));
}

std::size_t Topics::addLamp(LampPlace lamp) {
    std::string slug = lampSlug(lamp.id);
    const std::string first = slug;
    for (int n = 2;
         std::any_of(places_.begin(), places_.end(), [&](const Placed& p) { return p.slug == slug; }); ++n) {
        slug = first + "_" + std::to_string(n);
    }
    std::string base = base_ + "lamps/" + slug + "/";
    places_.push_back({std::move(lamp), std::move(slug), std::move(base)});
    return places_.size() - 1;
}

std::string Topics::state(Colour colour, std::size_t i) const {
    return lampBase(i) + std::string(colourName(colour)) + "/state";
}

std::string Topics::lightState(std::size_t i) const {
    return lampBase(i) + std::string(kRgbLightName) + "/state";
}

std::vector<std::string> Topics::retained() const {
    std::vector<std::string> topics{availability()};
    for (std::size_t i = 0; i < lampCount(); ++i) {
        topics.push_back(lamp(i));
        if (oneLight(i)) {
            topics.push_back(lightState(i));
        } else {
            for (Colour colour : kColours) topics.push_back(state(colour, i));
        }
        topics.push_back(signals(i));
    }
    return topics;
}

std::vector<std::string> Topics::subscriptions() const {
    std::vector<std::string> topics;
    std::vector<std::string> bases = bases_;
    for (const Placed& place : places_) bases.push_back(place.base);
    for (const std::string& base : bases) {
        for (const std::string& suffix : commandSuffixes()) topics.push_back(base + suffix);
    }
    // A light of any colour answers on its lamp's own topics only.
    for (std::size_t i = 0; i < lampCount(); ++i) {
        if (oneLight(i)) topics.push_back(lampBase(i) + std::string(kRgbLightSuffix));
    }
    return topics;
}

std::vector<std::string> Topics::subscriptions(std::size_t i) const {
    std::vector<std::string> topics;
    for (const std::string& suffix : commandSuffixes()) topics.push_back(lampBase(i) + suffix);
    if (oneLight(i)) topics.push_back(lampBase(i) + std::string(kRgbLightSuffix));
    return topics;
}

std::optional<Command> Topics::commandOf(std::string_view topic) const {
    auto suffixOf = [&](const std::string& base, bool oneLightThere) -> std::optional<std::string> {
        if (!topic.starts_with(base)) return std::nullopt;
        const std::string_view suffix = topic.substr(base.size());
        for (const std::string& known : commandSuffixes()) {
            if (suffix == known) return known;
        }
        if (oneLightThere && suffix == kRgbLightSuffix) return std::string(kRgbLightSuffix);
        return std::nullopt;
    };
    for (std::size_t i = 0; i < places_.size(); ++i) {
        if (auto suffix = suffixOf(places_[i].base, oneLight(i))) return Command{std::move(*suffix), i};
    }
    for (const std::string& base : bases_) {
        // The one-lamp layout's light of any colour is its lamp's.
        const bool ownLight = !perLamp() && base == base_ && oneLight();
        if (auto suffix = suffixOf(base, ownLight)) {
            const bool itsLight = *suffix == kRgbLightSuffix;
            return Command{std::move(*suffix), itsLight ? std::optional<std::size_t>(0) : std::nullopt};
        }
    }
    return std::nullopt;
}

namespace {

// The configs of one lamp's entities, on device: its three lights, its All
// Off button, its presence and the signal that holds it.
struct Entities {
    std::string idPrefix;     // unique ids and entity ids: "tavirel_NODE" or "tavirel_NODE_SLUG"
    std::string topicPrefix;  // DISCOVERY/COMPONENT/NODE/ then this, then the object: "" or "SLUG_"
    std::string base;         // PREFIX/NODE/ or PREFIX/NODE/lamps/SLUG/
};

}  // namespace

std::vector<Message> Topics::discoveryConfigs(std::string_view version) const {
    const std::string nodeId = "tavirel_" + node_;
    // Which program published the config, for Home Assistant's log and its
    // MQTT device page.
    const Json origin = {
        {"name", "tavirel-mqtt"}, {"sw_version", version}, {"support_url", MAKER_WEB_ADDRESS}};
    // default_entity_id is the whole entity id, its component included;
    // Home Assistant no longer reads the older object_id. Commands are asked
    // for at QoS 1, the level this program subscribes with, so that none is
    // lost while the connection is being restored.
    auto common = [&](const Entities& on, const Json& device, std::string_view component,
                      const std::string& object, const std::string& name) {
        const std::string id = on.idPrefix + "_" + object;
        return Json{
            {"name", name},
            {"unique_id", id},
            {"default_entity_id", std::string(component) + "." + entitySlug(id)},
            {"availability_topic", availability()},
            {"qos", kQos},
            {"device", device},
            {"origin", origin},
        };
    };
    auto topicOf = [&](const Entities& on, std::string_view component, const std::string& object) {
        return discoveryPrefix_ + "/" + std::string(component) + "/" + node_ + "/" + on.topicPrefix + object +
               "/config";
    };
    std::vector<Message> configs;
    auto allOff = [&](const Entities& on, const Json& device) {
        Json button = common(on, device, "button", "all_off", "All Off");
        button["command_topic"] = on.base + "all_off/set";
        button["payload_press"] = "PRESS";
        configs.push_back({topicOf(on, "button", "all_off"), button.dump()});
    };
    // The light of a lamp of one light of any colour: Home Assistant's rgb
    // colour mode, with no brightness of its own (Home Assistant then
    // scales the colour it sends, and the lamp takes the nearest of its
    // colours); blinking as the effect, as on the three lights.
    auto oneLightEntity = [&](const Entities& on, const Json& device, std::size_t i) {
        const std::string name(kRgbLightName);
        Json light = common(on, device, "light", name, capitalised(name));
        light["schema"] = "json";
        light["command_topic"] = on.base + std::string(kRgbLightSuffix);
        light["state_topic"] = lightState(i);
        light["supported_color_modes"] = Json::array({"rgb"});
        light["brightness"] = false;
        light["effect"] = true;
        light["effect_list"] = Json::array({kNoEffect, kBlinkEffect});
        light["flash"] = false;
        light["transition"] = false;
        configs.push_back({topicOf(on, "light", name), light.dump()});
    };
    auto lampEntities = [&](const Entities& on, const Json& device, std::size_t i) {
        if (oneLight(i)) oneLightEntity(on, device, i);
        for (Colour colour : oneLight(i) ? std::span<const Colour>() : std::span<const Colour>(kColours)) {
            const std::string name(colourName(colour));
            Json light = common(on, device, "light", name, capitalised(name));
            light["schema"] = "json";
            light["command_topic"] = on.base + name + "/set";
            light["state_topic"] = state(colour, i);
            // What the light can do, said outright: Home Assistant assumes
            // flash and transition where a config is silent.
            light["supported_color_modes"] = Json::array({"onoff"});
            light["effect"] = true;
            light["effect_list"] = Json::array({kNoEffect, kBlinkEffect});
            light["flash"] = false;
            light["transition"] = false;
            configs.push_back({topicOf(on, "light", name), light.dump()});
        }
        allOff(on, device);

        Json presence = common(on, device, "binary_sensor", "lamp", "Lamp");
        presence["state_topic"] = lamp(i);
        presence["payload_on"] = "present";
        presence["payload_off"] = "absent";
        presence["device_class"] = "plug";
        configs.push_back({topicOf(on, "binary_sensor", "lamp"), presence.dump()});

        // Which signal holds the lamp ("timed", "on-air", "feed:ci"), "none"
        // when none does; every active signal as its attributes.
        Json holder = common(on, device, "sensor", "signal", "Signal");
        holder["state_topic"] = signals(i);
        holder["value_template"] = "{{ value_json.showing.signal if value_json.showing else 'none' }}";
        holder["json_attributes_topic"] = signals(i);
        holder["icon"] = "mdi:traffic-light";
        configs.push_back({topicOf(on, "sensor", "signal"), holder.dump()});
    };

    const Entities node{nodeId, "", base_};
    if (!perLamp()) {
        const Json device = {
            {"identifiers", Json::array({nodeId})},
            {"name", "Tavirel " + node_},
            {"manufacturer", chosen_ ? text::shown(chosen_->maker) : std::string(MAKER_NAME)},
            {"model", chosen_ ? text::shown(chosen_->model) : std::string(drivers::kSignalLamp.model)},
            {"sw_version", version},
        };
        lampEntities(node, device, 0);
        return configs;
    }
    // The node's device: its All Off (the one the one-lamp layout had, so
    // Home Assistant keeps it), and the way to every lamp's device.
    const Json hub = {
        {"identifiers", Json::array({nodeId})}, {"name", "Tavirel " + node_}, {"manufacturer", MAKER_NAME},
        {"model", "tavirel-mqtt node"},         {"sw_version", version},
    };
    allOff(node, hub);
    for (std::size_t i = 0; i < places_.size(); ++i) {
        const Placed& place = places_[i];
        const Entities on{nodeId + "_" + place.slug, place.slug + "_", place.base};
        // The id, serial and names come from the device: shown as a person
        // reads them, and always text the JSON writer takes.
        Json device = {
            {"identifiers", Json::array({on.idPrefix})},
            {"name", "Tavirel " + node_ + " " + text::shown(place.lamp.id)},
            {"manufacturer", text::shown(place.lamp.maker)},
            {"model", text::shown(place.lamp.model)},
        };
        if (!place.lamp.serial.empty()) device["serial_number"] = text::shown(place.lamp.serial);
        device["sw_version"] = version;
        device["via_device"] = nodeId;
        lampEntities(on, device, i);
    }
    return configs;
}

std::vector<std::string> Topics::obsolete() const {
    std::vector<std::string> topics;
    auto config = [&](std::string_view component, std::string_view object) {
        return discoveryPrefix_ + "/" + std::string(component) + "/" + node_ + "/" + std::string(object) +
               "/config";
    };
    // A lamp of one light that had three before it was given its own.
    auto threeLights = [&](const std::string& base, const std::string& objectPrefix) {
        for (Colour colour : kColours) {
            topics.push_back(base + std::string(colourName(colour)) + "/state");
            topics.push_back(config("light", objectPrefix + std::string(colourName(colour))));
        }
    };
    if (!perLamp()) {
        if (oneLight()) threeLights(base_, "");
        return topics;
    }
    topics.push_back(base_ + "lamp");
    for (Colour colour : kColours) topics.push_back(base_ + std::string(colourName(colour)) + "/state");
    topics.push_back(base_ + "signals");
    for (Colour colour : kColours) topics.push_back(config("light", colourName(colour)));
    topics.push_back(config("binary_sensor", "lamp"));
    topics.push_back(config("sensor", "signal"));
    for (std::size_t i = 0; i < places_.size(); ++i) {
        if (oneLight(i)) threeLights(places_[i].base, places_[i].slug + "_");
    }
    return topics;
}

}  // namespace tavirel::mqtt
