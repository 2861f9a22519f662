#include "shell/lamp_return_watch.h"

// mingw's HID header lacks the C++ guard the Windows SDK has.
extern "C" {
#include <hidsdi.h>
}

void LampReturnWatch::start(HWND window) {
    if (registration_) return;
    ::HidD_GetHidGuid(&hidClass_);
    DEV_BROADCAST_DEVICEINTERFACE_A filter{};
    filter.dbcc_size = sizeof filter;
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    filter.dbcc_classguid = hidClass_;
    registration_.reset(::RegisterDeviceNotificationA(window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE));
}

bool LampReturnWatch::concerns(WPARAM event, LPARAM data) const {
    if (!registration_ || (event != DBT_DEVICEARRIVAL && event != DBT_DEVICEREMOVECOMPLETE)) return false;
    const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(data);
    if (!header || header->dbch_devicetype != DBT_DEVTYP_DEVICEINTERFACE) return false;
    // The class is where the A and W forms of the record agree.
    const auto* device = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_A*>(header);
    return header->dbch_size >= sizeof(DEV_BROADCAST_HDR) + sizeof(GUID) &&
           ::IsEqualGUID(device->dbcc_classguid, hidClass_);
}
