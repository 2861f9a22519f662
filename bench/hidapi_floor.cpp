// The floor lampctl is measured against: the least a hidapi program does for
// "red on" - enumerate, open the first lamp interface, read its info report,
// send the four reports - with nothing else around it. With --all, the same
// for every lamp interface of the one enumeration, one after the other (the
// floor of lampctl --all red on).
#include <hidapi.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "lamp/drivers/signal_lamp.h"
#include "lamp/lamp_protocol.h"

namespace {

// False when the lamp did not open or a write failed.
bool redOn(const std::string& path) {
    using namespace tavirel;
    hid_device* lamp = hid_open_path(path.c_str());
    if (!lamp) return false;
    Report info{kReportInfo};
    const bool infoRead = hid_get_feature_report(lamp, info.data(), info.size()) >= 0;
    bool written = true;
    for (const LampPacket& packet : packets(Operation::RedOn, infoRead ? layoutWord(info) : 0, true)) {
        const Report report = encode(packet);
        if (hid_send_feature_report(lamp, report.data(), report.size()) < 0) written = false;
    }
    hid_close(lamp);
    return written;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace tavirel;
    const bool all = argc > 1 && std::string_view(argv[1]) == "--all";
    if (hid_init() != 0) return 1;
    std::vector<std::string> paths;
    hid_device_info* list = hid_enumerate(kLampVendorId, 0);
    for (const hid_device_info* info = list; info && (all || paths.empty()); info = info->next) {
        const bool product = std::find(kLampProductIds.begin(), kLampProductIds.end(), info->product_id) !=
                             kLampProductIds.end();
        if (product && info->usage_page == kLampUsagePage && info->usage == kLampUsage)
            paths.emplace_back(info->path);
    }
    hid_free_enumeration(list);
    int status = paths.empty() ? 1 : 0;
    for (const std::string& path : paths) {
        if (!redOn(path)) status = 1;
    }
    hid_exit();
    return status;
}
