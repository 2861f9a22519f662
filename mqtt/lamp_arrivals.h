// With --all, a lamp plugged in after start is one of the node's lamps too:
// each lamp attached that none of the node's lamps is gets a runner, and so a
// session, of its own, kept for the rest of the program's life (pulled out
// later, it stays one of the node's lamps, absent, as the lamps of the start
// do).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lamp/hid_platform.h"
#include "lamp/lamp_record.h"
#include "mqtt/lamp_runner.h"

namespace tavirel::mqtt {

class LampArrivals {
public:
    // drive: the platform the node's lamps are driven through, which must
    // outlive this. lister: one that lists every interface attached now
    // (not a kept list, whose searches go on past its end into a fresh one
    // and so name a lamp twice).
    LampArrivals(HidPlatform& drive, std::unique_ptr<HidPlatform> lister)
        : drive_(drive), lister_(std::move(lister)) {}

    struct Arrival {
        LampRecord record;
        LampRunner& runner;
    };

    // The lamps attached now that are none of these: a lamp is one of them
    // when its id, its serial or its port is one of their ids (a lamp plugged
    // back in, also one whose id became its port because a second lamp
    // shares its serial now). A lamp whose USB port the system does not name
    // yet is left for a later look.
    [[nodiscard]] std::vector<Arrival> look(std::vector<std::string> known);

private:
    HidPlatform& drive_;
    std::unique_ptr<HidPlatform> lister_;
    std::vector<std::unique_ptr<LampRunner>> runners_;
};

}  // namespace tavirel::mqtt
