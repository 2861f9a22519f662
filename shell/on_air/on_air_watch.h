// Watches the capability-access records of the chosen devices and tells a
// window whenever one of them comes into use or is idle again:
// PostMessage(window, message, 0, 0), after which inUse() says which (from
// any thread). Nothing polls: a worker thread sleeps in
// WaitForMultipleObjects on the event that ends it and, per device, on two
// change notifications (RegNotifyChangeKeyValue, asked again after every
// change): the records' key, or its nearest existing parent while it does not
// exist; and the names right under that key's parent, which change when the
// watched key is deleted. Windows signals a watch on a key that is deleted,
// Wine does not: the parent's watch makes the recovery depend on neither.
#pragma once

#include "lamp/session/on_air_source.h"
#include "shell/on_air/consent_store.h"

#include <windows.h>

#include <array>
#include <atomic>
#include <memory>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

namespace tavirel::on_air {

struct HandleCloser {
    void operator()(HANDLE handle) const { ::CloseHandle(handle); }
};
using UniqueHandle = std::unique_ptr<std::remove_pointer_t<HANDLE>, HandleCloser>;

class OnAirWatch : public tavirel::DeviceUse {
public:
    // Starts watching at once; for a device in use already, the first
    // message follows straight away. Ends with the object.
    OnAirWatch(std::span<const tavirel::WatchedDevice> devices, HWND window, UINT message);
    ~OnAirWatch() override;
    OnAirWatch(const OnAirWatch&) = delete;
    OnAirWatch& operator=(const OnAirWatch&) = delete;

    // False when the thread or an event could not be made; then nothing is
    // watched.
    [[nodiscard]] bool running() const { return thread_ != nullptr; }

    // Whether the device was in use when last looked at (false for one not
    // watched); safe from any thread.
    [[nodiscard]] bool inUse(tavirel::WatchedDevice device) const override;

private:
    // One change notification: a key and the event it signals, made and
    // dropped together. Closing a key signals its pending notification, so
    // the event goes with the key and no stale signal wakes the thread.
    struct Notification {
        UniqueHandle changed;  // declared first: the key is closed before its event
        UniqueKey key;
        [[nodiscard]] bool request(bool subtree, DWORD filter) const;
    };
    struct Watched {
        tavirel::WatchedDevice device;
        std::wstring path;
        Notification records;   // the key's subtree: records written, apps added
        Notification siblings;  // the names under its parent: the key deleted
    };

    static DWORD WINAPI threadMain(void* self);
    void run();
    [[nodiscard]] bool watchAfresh(Watched& watched);
    void tell(Watched& watched);

    std::vector<Watched> watched_;
    std::array<std::atomic<bool>, 2> inUse_{};  // by WatchedDevice, as last told
    HWND window_;
    UINT message_;
    UniqueHandle stop_;
    UniqueHandle thread_;
};

}  // namespace tavirel::on_air
