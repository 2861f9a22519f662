#include "shell/on_air/on_air_watch.h"

namespace on_air {

namespace {

// A new app key (a program's first use) is a name change; a use starting or
// ending rewrites values.
constexpr DWORD kChanges = REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_LAST_SET;

}  // namespace

OnAirWatch::OnAirWatch(std::span<const tavirel::WatchedDevice> devices, HWND window, UINT message)
    : window_(window), message_(message), stop_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    for (const tavirel::WatchedDevice device : devices) {
        UniqueHandle changed(::CreateEventW(nullptr, FALSE, FALSE, nullptr));
        if (!changed) return;
        watched_.push_back({device, consentPath(device), nullptr, false, std::move(changed)});
    }
    if (!stop_ || watched_.empty()) return;
    thread_.reset(::CreateThread(nullptr, 0, &OnAirWatch::threadMain, this, 0, nullptr));
}

OnAirWatch::~OnAirWatch() {
    if (!thread_) return;
    ::SetEvent(stop_.get());
    ::WaitForSingleObject(thread_.get(), INFINITE);
}

DWORD WINAPI OnAirWatch::threadMain(void* self) {
    static_cast<OnAirWatch*>(self)->run();
    return 0;
}

// Before Windows 8 a notification is dropped when the thread that asked for
// it ends, so this thread, which lives as long as the watch, makes every
// request.
void OnAirWatch::run() {
    std::vector<HANDLE> handles{stop_.get()};
    for (Watched& watched : watched_) {
        handles.push_back(watched.changed.get());
        arm(watched);
        tell(watched);
    }
    for (;;) {
        const DWORD woke =
            ::WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE, INFINITE);
        const DWORD index = woke - WAIT_OBJECT_0;
        if (index == 0 || index >= handles.size()) return;
        Watched& watched = watched_[index - 1];
        // Armed before reading, so a change made while reading wakes the
        // wait at once instead of being missed.
        arm(watched);
        tell(watched);
    }
}

void OnAirWatch::tell(Watched& watched) {
    const bool inUse = deviceInUse(watched.device);
    if (inUse_[static_cast<std::size_t>(watched.device)].exchange(inUse) == inUse) return;
    ::PostMessageW(window_, message_, 0, 0);
}

void OnAirWatch::arm(Watched& watched) {
    const auto request = [&] {
        return watched.key && ::RegNotifyChangeKeyValue(watched.key.get(), TRUE, kChanges,
                                                        watched.changed.get(), TRUE) == ERROR_SUCCESS;
    };
    // While only a parent is watched, every change below it may have been the
    // record's key appearing: look again. A key deleted under the watch
    // refuses new requests: look again too.
    if (!watched.atPath || !request()) {
        NearestKey nearest = openNearestKey(watched.path);
        watched.key = std::move(nearest.key);
        watched.atPath = nearest.atPath;
        request();
    }
}

}  // namespace on_air
