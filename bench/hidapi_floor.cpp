// The floor lampctl is measured against: the least a hidapi program does for
// "red on" - enumerate, open the first lamp interface, read its info report,
// send the four reports - with nothing else around it.
#include <hidapi.h>

#include <algorithm>
#include <string>

#include "lamp/lamp_device.h"
#include "lamp/lamp_protocol.h"

int main() {
    using namespace tavirel;
    if (hid_init() != 0) return 1;
    std::string path;
    hid_device_info* list = hid_enumerate(kLampVendorId, 0);
    for (const hid_device_info* info = list; info && path.empty(); info = info->next) {
        const bool product = std::find(kLampProductIds.begin(), kLampProductIds.end(), info->product_id) !=
                             kLampProductIds.end();
        if (product && info->usage_page == kLampUsagePage && info->usage == kLampUsage) path = info->path;
    }
    hid_free_enumeration(list);
    hid_device* lamp = path.empty() ? nullptr : hid_open_path(path.c_str());
    if (!lamp) return 1;
    Report info{kReportInfo};
    const bool infoRead = hid_get_feature_report(lamp, info.data(), info.size()) >= 0;
    int status = 0;
    for (const LampPacket& packet : packets(Operation::RedOn, infoRead ? layoutWord(info) : 0, true)) {
        const Report report = encode(packet);
        if (hid_send_feature_report(lamp, report.data(), report.size()) < 0) status = 1;
    }
    hid_close(lamp);
    hid_exit();
    return status;
}
