// The topics of one node: what it publishes under PREFIX/NODE/, what it obeys
// there and under PREFIX/group/GROUP/, and its Home Assistant discovery
// configs.
//
// Two layouts. A node that drives one lamp (no selector, --device, or a
// --lamp that chose one) is that lamp: its topics are PREFIX/NODE/... and its
// Home Assistant device is the node's, as they have always been. A node that
// drives every lamp (--all, or selectors that chose several) gives each lamp
// PREFIX/NODE/lamps/SLUG/... and a device of its own, through the node's
// device; the node's own command topics then drive every lamp, and what the
// one-lamp layout kept retained is cleared (obsolete()).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lamp/drivers/driver.h"
#include "lamp/lamp_protocol.h"
#include "mqtt/options.h"

namespace tavirel::mqtt {

// The QoS of every subscription and publication, and the one the discovery
// configs ask Home Assistant to send commands with.
inline constexpr int kQos = 1;

struct Message {
    std::string topic;
    std::string payload;
};

// One lamp of a node that drives several, as its topics and its Home
// Assistant device name it.
struct LampPlace {
    std::string id;  // the lamp's id (lamp/lamp_record.h): its serial, port or path
    std::string maker;
    std::string model;
    std::string serial;  // empty when it has none
    // The lights Home Assistant is given: three lights, or one of any
    // colour (kRgbLightSuffix).
    drivers::LightSet lights = drivers::LightSet::ThreeLeds;
};

// A command topic's command, and whose it is.
struct Command {
    std::string suffix;               // "red/set", "command", ...
    std::optional<std::size_t> lamp;  // nullopt: every lamp of the node (its own or a group's topic)

    bool operator==(const Command&) const = default;
};

// A lamp id as one topic level and discovery id: lower-case a-z, 0-9, _ and
// -, every other character (and any run of them) one '_', at most 64 bytes:
// "3-1.4" is 3-1_4, "/dev/hidraw0" dev_hidraw0.
[[nodiscard]] std::string lampSlug(std::string_view id);

class Topics {
public:
    // The one-lamp layout. chosen: the lamp chosen, when one was: the
    // node's device is its maker's and model, and Home Assistant gets the
    // lights it has. Without a choice the lamp found may change from one
    // command to the next, so the device is our own lamp's, of three lights
    // (which every lamp can show).
    explicit Topics(const Options& options, std::optional<LampPlace> chosen = std::nullopt);
    // The layout of every lamp: one place each, in the node's order. Two ids
    // that make the same slug are told apart by their place ("_2", "_3").
    Topics(const Options& options, std::vector<LampPlace> lamps);

    [[nodiscard]] bool perLamp() const { return !places_.empty(); }
    [[nodiscard]] std::size_t lampCount() const { return perLamp() ? places_.size() : 1; }

    [[nodiscard]] std::string availability() const { return base_ + "availability"; }
    // Where lamp i's topics are: PREFIX/NODE/, or PREFIX/NODE/lamps/SLUG/.
    [[nodiscard]] std::string lampBase(std::size_t i) const { return perLamp() ? places_[i].base : base_; }
    // Lamp i's topics (0 in the one-lamp layout).
    [[nodiscard]] std::string lamp(std::size_t i = 0) const { return lampBase(i) + "lamp"; }
    [[nodiscard]] std::string state(Colour colour, std::size_t i = 0) const;
    // Lamp i's lights, and the state topic of its one light when it has one.
    [[nodiscard]] drivers::LightSet lights(std::size_t i = 0) const {
        if (perLamp()) return places_[i].lamp.lights;
        return chosen_ ? chosen_->lights : drivers::LightSet::ThreeLeds;
    }
    [[nodiscard]] bool oneLight(std::size_t i = 0) const { return lights(i) == drivers::LightSet::OneRgb; }
    [[nodiscard]] std::string lightState(std::size_t i = 0) const;
    [[nodiscard]] std::string signals(std::size_t i = 0) const { return lampBase(i) + "signals"; }
    // Every lamp: lamp i's id and slug.
    [[nodiscard]] const std::string& lampId(std::size_t i) const { return places_[i].lamp.id; }
    [[nodiscard]] const std::string& slug(std::size_t i) const { return places_[i].slug; }

    // Every topic this node publishes retained, but its discovery configs.
    [[nodiscard]] std::vector<std::string> retained() const;

    // What an earlier layout kept retained that this one does not publish,
    // to be cleared so that Home Assistant is left with no dead entity.
    // Every lamp: the one-lamp layout's state, lamp and signals topics and
    // the discovery configs of its lights and sensors. A lamp of one light:
    // the three lights' configs and state topics it had before it was given
    // its own. Empty in the one-lamp layout of three lights.
    [[nodiscard]] std::vector<std::string> obsolete() const;

    // Every command topic of the node, of its lamps and of its groups.
    [[nodiscard]] std::vector<std::string> subscriptions() const;
    // Every lamp: lamp i's own command topics.
    [[nodiscard]] std::vector<std::string> subscriptions(std::size_t i) const;

    // Every lamp: one more, after those there are (a lamp plugged in after
    // start); its index. Its slug is told apart from theirs as above.
    [[nodiscard]] std::size_t addLamp(LampPlace lamp);

    // The command of a command topic, or nullopt for any other topic.
    [[nodiscard]] std::optional<Command> commandOf(std::string_view topic) const;

    // Home Assistant's discovery configs. One lamp: its lights (three, or
    // one of any colour), the All Off button, the lamp's presence and the
    // signal that holds it, on the node's device. Every lamp: the node's All
    // Off button on the node's device, and each lamp's on its own device,
    // through the node's.
    [[nodiscard]] std::vector<Message> discoveryConfigs(std::string_view version) const;

private:
    struct Placed {
        LampPlace lamp;
        std::string slug;
        std::string base;  // PREFIX/NODE/lamps/SLUG/
    };

    std::string base_;                // PREFIX/NODE/
    std::vector<std::string> bases_;  // base_ and PREFIX/group/GROUP/ for each group
    std::string node_;
    std::string discoveryPrefix_;
    std::vector<Placed> places_;       // empty: the one-lamp layout
    std::optional<LampPlace> chosen_;  // the one-lamp layout's lamp, when chosen
};

}  // namespace tavirel::mqtt
