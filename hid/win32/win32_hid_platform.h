// The core's HID platform on Windows: SetupAPI enumeration of the HID
// interface class, CreateFileA, and HidD_* / HidP_* for the transfers.
#pragma once

#include "lamp/hid_platform.h"

namespace tavirel::win32 {

class Win32HidPlatform : public HidPlatform {
public:
    std::unique_ptr<HidInterfaceList> listInterfaces() override;
    HidOpenResult open(const std::string& path) override;
};

}  // namespace tavirel::win32
