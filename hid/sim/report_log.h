// Lets a test outside the process see what a simulated lamp received: a report
// hook that appends every accepted report to a file as one line,
// "report-id command low-mask high-mask length", in decimal.
#pragma once

#include "hid/sim/simulated_bus.h"

#include <functional>
#include <string>

namespace tavirel::sim {

[[nodiscard]] std::function<void(const SimDevice&, const ReceivedReport&)> appendReportsTo(std::string path);

}  // namespace tavirel::sim
