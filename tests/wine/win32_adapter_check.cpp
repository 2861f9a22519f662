// win32_adapter_check [FAIL_NTH]
// The Win32 HID adapter in a program of its own, under Wine against emulated
// lamps: prints "found PATH" (or "found none") for the core's search, then
// "listed PATH" for every lamp the core lists.
//
// With FAIL_NTH, the FAIL_NTH-th fetch of an interface's device path (counted
// from 1 in each search, the sizing calls not counted) fails, as it can on
// Windows for an interface that goes away during the search. The adapter must
// skip that interface and go on with the next index. The failure is put in
// at link level: this program defines the import slot of
// SetupDiGetDeviceInterfaceDetailA, so the adapter, unchanged, calls the
// stand-in below, which calls the real function otherwise.
#include <windows.h>
#include <setupapi.h>

#include <cstdio>
#include <cstdlib>

#include "hid/win32/win32_hid_platform.h"
#include "lamp/lamp_device.h"

namespace {

unsigned long failNth = 0;
unsigned long fetches = 0;

using DetailFetch = BOOL(WINAPI*)(HDEVINFO, PSP_DEVICE_INTERFACE_DATA, PSP_DEVICE_INTERFACE_DETAIL_DATA_A,
                                  DWORD, PDWORD, PSP_DEVINFO_DATA);

BOOL WINAPI detailStandIn(HDEVINFO set, PSP_DEVICE_INTERFACE_DATA data,
                          PSP_DEVICE_INTERFACE_DETAIL_DATA_A detail, DWORD size, PDWORD required,
                          PSP_DEVINFO_DATA info) {
    if (detail && ++fetches == failNth) {
        ::SetLastError(ERROR_NO_SUCH_DEVINST);
        return FALSE;
    }
    static const auto real = reinterpret_cast<DetailFetch>(reinterpret_cast<void*>(
        ::GetProcAddress(::LoadLibraryA("setupapi.dll"), "SetupDiGetDeviceInterfaceDetailA")));
    return real(set, data, detail, size, required, info);
}

}  // namespace

// The import slot the adapter's calls go through (declared dllimport by
// setupapi.h); defined here, it wins over the import library's.
extern "C" DetailFetch __imp_SetupDiGetDeviceInterfaceDetailA;
DetailFetch __imp_SetupDiGetDeviceInterfaceDetailA = detailStandIn;

int main(int argc, char** argv) {
    if (argc > 1) failNth = std::strtoul(argv[1], nullptr, 10);
    tavirel::win32::Win32HidPlatform platform;
    tavirel::LampDevice lamp(platform);
    fetches = 0;
    std::printf("found %s\n", lamp.findLamp() ? lamp.path().c_str() : "none");
    lamp.closeLamp();
    fetches = 0;
    for (const auto& path : tavirel::listLamps(platform)) std::printf("listed %s\n", path.c_str());
    return 0;
}
