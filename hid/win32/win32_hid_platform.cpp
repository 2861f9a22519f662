#include "hid/win32/win32_hid_platform.h"

#include <windows.h>
#include <setupapi.h>
#include <cfgmgr32.h>

// mingw's HID headers lack the C++ guard the Windows SDK has.
extern "C" {
#include <hidsdi.h>
#include <hidpi.h>
}

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

namespace tavirel::win32 {
namespace {

// SetupAPI checks the detail record's size field against the size of its
// fixed part for the running target.
static_assert(sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A) == (sizeof(void*) == 4 ? 5 : 8));

class Win32HidDevice : public HidDevice {
public:
    explicit Win32HidDevice(HANDLE handle) : handle_(handle) {}
    ~Win32HidDevice() override { CloseHandle(handle_); }
    Win32HidDevice(const Win32HidDevice&) = delete;
    Win32HidDevice& operator=(const Win32HidDevice&) = delete;

    std::optional<HidAttributes> attributes() override {
        HIDD_ATTRIBUTES attributes{};
        attributes.Size = sizeof attributes;  // 12
        if (!HidD_GetAttributes(handle_, &attributes)) return std::nullopt;
        return HidAttributes{attributes.VendorID, attributes.ProductID};
    }

    std::optional<HidCapabilities> capabilities() override {
        const auto caps = readCaps();
        if (!caps) return std::nullopt;
        return HidCapabilities{caps->UsagePage, caps->Usage};
    }

    // HidD_GetFeature and HidD_SetFeature want a buffer of the device's
    // whole feature length, report id byte included: a shorter report is
    // padded with zeros, and a read gives back only the report's own bytes.
    bool getFeature(std::span<std::uint8_t> report) override {
        std::vector<std::uint8_t> buffer = padded(report, lengths().feature);
        if (!HidD_GetFeature(handle_, buffer.data(), static_cast<ULONG>(buffer.size()))) return false;
        std::copy_n(buffer.begin(), report.size(), report.begin());
        return true;
    }

    bool setFeature(std::span<const std::uint8_t> report) override {
        // HidD_SetFeature takes a non-const buffer but does not write to it.
        std::vector<std::uint8_t> buffer = padded(report, lengths().feature);
        return HidD_SetFeature(handle_, buffer.data(), static_cast<ULONG>(buffer.size()));
    }

    // WriteFile takes exactly the device's output length, the report id byte
    // in front included (0 for unnumbered reports), and counts that byte in
    // what it wrote; the HID class driver turns it into a SET_REPORT request
    // where the interface has no OUT endpoint.
    bool writeOutput(std::span<const std::uint8_t> report) override {
        const std::vector<std::uint8_t> buffer = padded(report, lengths().output);
        DWORD written = 0;
        return WriteFile(handle_, buffer.data(), static_cast<DWORD>(buffer.size()), &written, nullptr) &&
               written >= report.size();
    }

private:
    struct ReportLengths {
        std::size_t feature = 0;
        std::size_t output = 0;
    };

    // The top-level collection's capabilities; the preparsed data goes back
    // at once. Their report lengths are kept, so a command's transfers cost
    // no parse beyond the one that recognised the lamp.
    std::optional<HIDP_CAPS> readCaps() {
        PHIDP_PREPARSED_DATA preparsed = nullptr;
        if (!HidD_GetPreparsedData(handle_, &preparsed)) return std::nullopt;
        HIDP_CAPS caps{};
        const NTSTATUS status = HidP_GetCaps(preparsed, &caps);
        HidD_FreePreparsedData(preparsed);
        if (status != HIDP_STATUS_SUCCESS) return std::nullopt;
        lengths_ = ReportLengths{caps.FeatureReportByteLength, caps.OutputReportByteLength};
        return caps;
    }

    // Unknown lengths (the capabilities could not be read) are taken as the
    // report's own, and the platform says whether that does.
    const ReportLengths& lengths() {
        if (!lengths_) readCaps();
        if (!lengths_) lengths_ = ReportLengths{};
        return *lengths_;
    }

    static std::vector<std::uint8_t> padded(std::span<const std::uint8_t> report, std::size_t length) {
        std::vector<std::uint8_t> buffer(std::max(report.size(), length), 0);
        std::copy(report.begin(), report.end(), buffer.begin());
        return buffer;
    }

    HANDLE handle_;
    std::optional<ReportLengths> lengths_;
};

// A HID string (wide, as the HID API gives it) in UTF-8.
std::string utf8(const wchar_t* text) {
    const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 1) return {};
    std::string out(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), length, nullptr, nullptr);
    out.resize(static_cast<std::size_t>(length - 1));
    return out;
}

// One of the device's strings through a HidD_Get...String call; empty when
// it has none. A USB string descriptor holds at most 126 characters; the
// HID API wants the buffer's size in bytes and may fill it without a
// terminator.
template <class Get>
std::string hidString(HANDLE handle, Get get) {
    std::array<wchar_t, 128> text{};
    if (!get(handle, text.data(), static_cast<ULONG>((text.size() - 1) * sizeof(wchar_t)))) return {};
    return utf8(text.data());
}

// Where the device is plugged in, as SetupAPI words it ("Port_#0004.Hub_#0003"):
// the HID device node has no place of its own, so its parents are asked,
// the USB interface and then the USB device.
std::string location(DEVINST node) {
    for (int up = 0; up < 3; ++up) {
        std::array<char, 256> text{};
        ULONG size = static_cast<ULONG>(text.size() - 1);
        if (CM_Get_DevNode_Registry_PropertyA(node, CM_DRP_LOCATION_INFORMATION, nullptr, text.data(), &size,
                                              0) == CR_SUCCESS &&
            text[0] != '\0')
            return text.data();
        DEVINST parent = 0;
        if (CM_Get_Parent(&parent, node, 0) != CR_SUCCESS) return {};
        node = parent;
    }
    return {};
}

class Win32InterfaceList : public HidInterfaceList {
public:
    Win32InterfaceList(HDEVINFO set, GUID hidClass) : set_(set), hidClass_(hidClass) {}
    ~Win32InterfaceList() override { SetupDiDestroyDeviceInfoList(set_); }
    Win32InterfaceList(const Win32InterfaceList&) = delete;
    Win32InterfaceList& operator=(const Win32InterfaceList&) = delete;

    std::optional<std::string> path(std::size_t index) override {
        SP_DEVICE_INTERFACE_DATA interfaceData{};
        interfaceData.cbSize = sizeof interfaceData;  // 28 on 32-bit
        if (!SetupDiEnumDeviceInterfaces(set_, nullptr, &hidClass_, static_cast<DWORD>(index),
                                         &interfaceData))
            return std::nullopt;
        // Only a failed enumeration ends the search: an interface whose path
        // cannot be fetched is skipped, as one that cannot be opened is.
        DWORD required = 0;
        SetupDiGetDeviceInterfaceDetailA(set_, &interfaceData, nullptr, 0, &required, nullptr);
        if (required < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A)) return std::string();
        // The size field is that of the fixed part: 5 on 32-bit, 8 on 64-bit
        // (where 5 is refused).
        std::vector<char> buffer(required);
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(buffer.data());
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
        if (!SetupDiGetDeviceInterfaceDetailA(set_, &interfaceData, detail, required, nullptr, nullptr))
            return std::string();
        return std::string(detail->DevicePath);
    }

    // Read through a handle opened for neither reading nor writing, which
    // the HID class driver grants even for an interface another program
    // holds (a keyboard): the ids, the top-level collection's usage, the
    // device's strings; the place from the device tree. Asked only by a
    // caller that wants the lamps' records, never by a plain search.
    std::optional<HidIdentity> identity(std::size_t index) override {
        SP_DEVICE_INTERFACE_DATA interfaceData{};
        interfaceData.cbSize = sizeof interfaceData;
        if (!SetupDiEnumDeviceInterfaces(set_, nullptr, &hidClass_, static_cast<DWORD>(index),
                                         &interfaceData))
            return std::nullopt;
        DWORD required = 0;
        SetupDiGetDeviceInterfaceDetailA(set_, &interfaceData, nullptr, 0, &required, nullptr);
        if (required < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A)) return std::nullopt;
        std::vector<char> buffer(required);
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(buffer.data());
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
        SP_DEVINFO_DATA node{};
        node.cbSize = sizeof node;
        if (!SetupDiGetDeviceInterfaceDetailA(set_, &interfaceData, detail, required, nullptr, &node))
            return std::nullopt;
        HANDLE handle = CreateFileA(detail->DevicePath, 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
        if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
        Win32HidDevice device(handle);
        const auto attributes = device.attributes();
        const auto capabilities = device.capabilities();
        if (!attributes || !capabilities) return std::nullopt;
        HidIdentity identity;
        identity.attributes = *attributes;
        identity.capabilities = *capabilities;
        identity.serial = hidString(handle, HidD_GetSerialNumberString);
        identity.manufacturer = hidString(handle, HidD_GetManufacturerString);
        identity.product = hidString(handle, HidD_GetProductString);
        identity.port = location(node.DevInst);
        return identity;
    }

private:
    HDEVINFO set_;
    GUID hidClass_;
};

// HID interfaces are named \\?\hid#... by SetupAPI, the only source of
// paths besides a user's --device. CreateFile on anything else could open a
// file, a pipe, a serial port or a share on another machine.
bool isHidInterfacePath(std::string_view path) {
    constexpr std::string_view kPrefix = "\\\\?\\hid#";
    if (path.size() <= kPrefix.size()) return false;
    return std::equal(kPrefix.begin(), kPrefix.end(), path.begin(), [](char expected, char actual) {
        return expected == (actual >= 'A' && actual <= 'Z' ? static_cast<char>(actual - 'A' + 'a') : actual);
    });
}

}  // namespace

std::unique_ptr<HidInterfaceList> Win32HidPlatform::listInterfaces() {
    GUID hidClass;
    HidD_GetHidGuid(&hidClass);
    HDEVINFO set = SetupDiGetClassDevsA(&hidClass, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (set == INVALID_HANDLE_VALUE) return nullptr;
    return std::make_unique<Win32InterfaceList>(set, hidClass);
}

HidOpenResult Win32HidPlatform::open(const std::string& path) {
    if (!isHidInterfacePath(path)) return {nullptr, OpenFailure::NotHid};
    HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        // Access denied here means another program holds the interface (a
        // keyboard, a mouse), not a permission the user could grant: never
        // NoAccess.
        const DWORD error = GetLastError();
        const bool missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
        return {nullptr, missing ? OpenFailure::Missing : OpenFailure::Failed};
    }
    return {std::make_unique<Win32HidDevice>(handle), OpenFailure::None};
}

}  // namespace tavirel::win32
