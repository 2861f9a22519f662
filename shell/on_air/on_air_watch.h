// Watches the capability-access records of the chosen devices and tells a
// window whenever one of them comes into use or is idle again:
// PostMessage(window, message, 0, 0), after which inUse() says which. Nothing polls: a worker thread sleeps
// in WaitForMultipleObjects on one change notification per device (RegNotifyChangeKeyValue, re-armed after
// every change) and on the event that ends it.
#pragma once

#include "lamp/session/on_air_source.h"
#include "shell/on_air/consent_store.h"

#include <windows.h>

#include <array>
#include <atomic>
#include <memory>
#include <span>
#include <type_traits>
#include <vector>

namespace on_air {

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

    // As the records said last; read from the window's thread.
    [[nodiscard]] bool inUse(tavirel::WatchedDevice device) const override {
        return inUse_[static_cast<std::size_t>(device)].load();
    }

private:
    struct Watched {
        tavirel::WatchedDevice device;
        std::wstring path;
        UniqueKey key;  // the records' key, or its nearest existing parent
        bool atPath = false;
        UniqueHandle changed;
    };

    static DWORD WINAPI threadMain(void* self);
    void run();
    void arm(Watched& watched);
    void tell(Watched& watched);

    std::vector<Watched> watched_;
    std::array<std::atomic<bool>, 2> inUse_{};  // by WatchedDevice
    HWND window_;
    UINT message_;
    UniqueHandle stop_;
    UniqueHandle thread_;
};

}  // namespace on_air
