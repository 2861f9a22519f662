#include "shell/on_air/consent_store.h"

#include <array>
#include <cstdint>
#include <optional>

namespace tavirel::on_air {

namespace {

constexpr std::wstring_view kConsentStore =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\CapabilityAccessManager\\ConsentStore";

// The key names Windows gives the two devices, in the order of WatchedDevice.
constexpr std::array<std::wstring_view, 2> kCapabilityKeys{L"webcam", L"microphone"};

// Registry key names are at most 255 characters.
constexpr DWORD kMaxKeyName = 256;

// App keys sit right under the capability key, or one level further down
// under NonPackaged; nothing deeper is an app.
constexpr int kAppDepth = 2;

UniqueKey openKey(HKEY parent, const wchar_t* path, REGSAM access) {
    HKEY key = nullptr;
    // The 32-bit release on 64-bit Windows reads the one view Windows writes
    // (this part of HKCU is shared today; the flag keeps it so).
    if (::RegOpenKeyExW(parent, path, 0, access | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS) return nullptr;
    return UniqueKey(key);
}

std::optional<std::uint64_t> readQword(HKEY key, const wchar_t* name) {
    std::uint64_t value = 0;
    DWORD type = 0;
    DWORD size = sizeof value;
    if (::RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
            ERROR_SUCCESS ||
        type != REG_QWORD || size != sizeof value)
        return std::nullopt;
    return value;
}

// Windows writes Start as the app begins and sets Stop (0 meanwhile) when it
// lets go; an app that was never seen using the device has neither.
bool recordSaysInUse(HKEY app) {
    const auto start = readQword(app, L"LastUsedTimeStart");
    const auto stop = readQword(app, L"LastUsedTimeStop");
    return start.value_or(0) != 0 && stop.value_or(0) == 0;
}

bool anyAppInUse(HKEY key, int depth) {
    if (recordSaysInUse(key)) return true;
    if (depth == 0) return false;
    for (DWORD index = 0;; ++index) {
        std::array<wchar_t, kMaxKeyName> name{};
        DWORD length = name.size();
        const LSTATUS status =
            ::RegEnumKeyExW(key, index, name.data(), &length, nullptr, nullptr, nullptr, nullptr);
        // Any failure ends the look, as the end of the list does: a key
        // deleted while it is read answers ERROR_KEY_DELETED at every index,
        // holds no records any more, and its deletion wakes the watch again.
        if (status != ERROR_SUCCESS) return false;
        const UniqueKey child = openKey(key, name.data(), KEY_READ);
        if (child && anyAppInUse(child.get(), depth - 1)) return true;
    }
}

}  // namespace

std::wstring consentPath(tavirel::WatchedDevice device) {
    std::wstring path(kConsentStore);
    path += L'\\';
    path += kCapabilityKeys[static_cast<std::size_t>(device)];
    return path;
}

bool deviceInUse(tavirel::WatchedDevice device) {
    const UniqueKey key = openKey(HKEY_CURRENT_USER, consentPath(device).c_str(), KEY_READ);
    return key && recordsSayInUse(key.get());
}

bool recordsSayInUse(HKEY capability) {
    return anyAppInUse(capability, kAppDepth);
}

std::wstring parentPath(const std::wstring& path) {
    const auto cut = path.rfind(L'\\');
    return cut == std::wstring::npos ? std::wstring() : path.substr(0, cut);
}

NearestKey openNearestKey(const std::wstring& path) {
    for (std::wstring candidate = path; !candidate.empty(); candidate = parentPath(candidate)) {
        if (UniqueKey key = openKey(HKEY_CURRENT_USER, candidate.c_str(), KEY_NOTIFY))
            return {std::move(key), candidate};
    }
    // HKEY_CURRENT_USER itself always exists; a handle of its own keeps the
    // ownership uniform.
    return {openKey(HKEY_CURRENT_USER, nullptr, KEY_NOTIFY), std::wstring()};
}

}  // namespace tavirel::on_air
