#include "mqtt/topics.h"

#include <nlohmann/json.hpp>

#include "lamp/maker.h"
#include "mqtt/messages.h"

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

Topics::Topics(const Options& options)
    : base_(options.prefix + "/" + options.node + "/"),
      node_(options.node),
      discoveryPrefix_(options.discoveryPrefix) {
    bases_.push_back(base_);
    for (const std::string& group : options.groups)
        bases_.push_back(options.prefix + "/group/" + group + "/");
}

std::string Topics::state(Colour colour) const {
    return base_ + std::string(colourName(colour)) + "/state";
}

std::vector<std::string> Topics::retained() const {
    std::vector<std::string> topics{availability(), lamp()};
    for (Colour colour : kColours) topics.push_back(state(colour));
    topics.push_back(signals());
    return topics;
}

std::vector<std::string> Topics::subscriptions() const {
    std::vector<std::string> topics;
    for (const std::string& base : bases_) {
        for (const std::string& suffix : commandSuffixes()) topics.push_back(base + suffix);
    }
    return topics;
}

std::optional<std::string> Topics::commandOf(std::string_view topic) const {
    for (const std::string& base : bases_) {
        if (!topic.starts_with(base)) continue;
        const std::string_view suffix = topic.substr(base.size());
        for (const std::string& known : commandSuffixes()) {
            if (suffix == known) return known;
        }
    }
    return std::nullopt;
}

std::vector<Message> Topics::discoveryConfigs(std::string_view version) const {
    const std::string id = "tavirel_" + node_;
    const Json device = {
        {"identifiers", Json::array({id})}, {"name", "Tavirel " + node_}, {"manufacturer", MAKER_NAME},
        {"model", "USB signal lamp"},       {"sw_version", version},
    };
    // Which program published the config, for Home Assistant's log and its
    // MQTT device page.
    const Json origin = {
        {"name", "tavirel-mqtt"}, {"sw_version", version}, {"support_url", MAKER_WEB_ADDRESS}};
    // default_entity_id is the whole entity id, its component included;
    // Home Assistant no longer reads the older object_id. Commands are asked
    // for at QoS 1, the level this program subscribes with, so that none is
    // lost while the connection is being restored.
    auto common = [&](std::string_view component, const std::string& object, const std::string& name) {
        return Json{
            {"name", name},
            {"unique_id", id + "_" + object},
            {"default_entity_id", std::string(component) + "." + entitySlug(id + "_" + object)},
            {"availability_topic", availability()},
            {"qos", kQos},
            {"device", device},
            {"origin", origin},
        };
    };
    auto topicOf = [&](std::string_view component, const std::string& object) {
        return discoveryPrefix_ + "/" + std::string(component) + "/" + node_ + "/" + object + "/config";
    };

    std::vector<Message> configs;
    for (Colour colour : kColours) {
        const std::string name(colourName(colour));
        Json light = common("light", name, capitalised(name));
        light["schema"] = "json";
        light["command_topic"] = base_ + name + "/set";
        light["state_topic"] = state(colour);
        // What the light can do, said outright: Home Assistant assumes flash
        // and transition where a config is silent.
        light["supported_color_modes"] = Json::array({"onoff"});
        light["effect"] = true;
        light["effect_list"] = Json::array({kNoEffect, kBlinkEffect});
        light["flash"] = false;
        light["transition"] = false;
        configs.push_back({topicOf("light", name), light.dump()});
    }
    Json button = common("button", "all_off", "All Off");
    button["command_topic"] = base_ + "all_off/set";
    button["payload_press"] = "PRESS";
    configs.push_back({topicOf("button", "all_off"), button.dump()});

    Json presence = common("binary_sensor", "lamp", "Lamp");
    presence["state_topic"] = lamp();
    presence["payload_on"] = "present";
    presence["payload_off"] = "absent";
    presence["device_class"] = "plug";
    configs.push_back({topicOf("binary_sensor", "lamp"), presence.dump()});

    // Which signal holds the lamp ("timed", "on-air", "feed:ci"), "none"
    // when none does; every active signal as its attributes.
    Json holder = common("sensor", "signal", "Signal");
    holder["state_topic"] = signals();
    holder["value_template"] = "{{ value_json.showing.signal if value_json.showing else 'none' }}";
    holder["json_attributes_topic"] = signals();
    holder["icon"] = "mdi:traffic-light";
    configs.push_back({topicOf("sensor", "signal"), holder.dump()});
    return configs;
}

}  // namespace tavirel::mqtt
