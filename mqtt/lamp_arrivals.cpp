#include "mqtt/lamp_arrivals.h"

#include <algorithm>

namespace tavirel::mqtt {

std::vector<LampArrivals::Arrival> LampArrivals::look(std::vector<std::string> known) {
    auto isKnown = [&](const std::string& fact) {
        return !fact.empty() && std::find(known.begin(), known.end(), fact) != known.end();
    };
    std::vector<Arrival> arrivals;
    for (LampRecord& record : lampRecords(*lister_)) {
        // A node may come before the kernel's sysfs entry that names its
        // port: its id would be its path, which the next plugging-in does not
        // keep. The program looks again soon (hid/lamp_watch.h).
        if (record.port.empty()) continue;
        if (isKnown(record.id) || isKnown(record.serial) || isKnown(record.port)) continue;
        known.push_back(record.id);
        runners_.push_back(std::make_unique<LampRunner>(drive_, record));
        arrivals.push_back({std::move(record), *runners_.back()});
    }
    return arrivals;
}

}  // namespace tavirel::mqtt
