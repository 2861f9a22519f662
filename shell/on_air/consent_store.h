// The per-user capability-access records Windows keeps for the camera and the
// microphone, read for one fact only: whether some program uses the device
// now. App names and times are looked at and forgotten.
//
// Under HKCU\Software\Microsoft\Windows\CurrentVersion\CapabilityAccessManager:
//   ConsentStore\<capability>\<app>                              store apps
//   ConsentStore\<capability>\NonPackaged\<C:#path#to#app.exe>   other programs
// Each app key holds LastUsedTimeStart and LastUsedTimeStop (REG_QWORD,
// FILETIME): while the app uses the device, Start is set and Stop is 0.
#pragma once

#include "lamp/on_air.h"

#include <windows.h>

#include <memory>
#include <string>
#include <type_traits>

namespace tavirel::on_air {

struct KeyCloser {
    void operator()(HKEY key) const { ::RegCloseKey(key); }
};
using UniqueKey = std::unique_ptr<std::remove_pointer_t<HKEY>, KeyCloser>;

// "Software\...\ConsentStore\webcam", under HKEY_CURRENT_USER.
[[nodiscard]] std::wstring consentPath(tavirel::WatchedDevice device);

// True while some app's record says it uses the device. A missing key is a
// device nobody has used: not in use.
[[nodiscard]] bool deviceInUse(tavirel::WatchedDevice device);

// The same, read through a capability's key opened for reading. A key deleted
// under the handle (while it is read, or before) holds no records: not in use.
[[nodiscard]] bool recordsSayInUse(HKEY capability);

// The key at path under HKEY_CURRENT_USER, or, when it does not exist (yet),
// its nearest existing parent, opened for change notification, with the path
// it has ("" for HKEY_CURRENT_USER itself). A key that appears later is
// created under that parent, so watching the parent's subtree sees it come.
struct NearestKey {
    UniqueKey key;
    std::wstring path;
};
[[nodiscard]] NearestKey openNearestKey(const std::wstring& path);

// The path one level up ("" above a top-level key); nothing above "".
[[nodiscard]] std::wstring parentPath(const std::wstring& path);

}  // namespace tavirel::on_air
