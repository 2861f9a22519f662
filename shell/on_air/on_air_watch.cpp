#include "shell/on_air/on_air_watch.h"

namespace tavirel::on_air {

namespace {

// A new app key (a program's first use) is a name change; a use starting or
// ending rewrites values.
constexpr DWORD kRecordChanges = REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_LAST_SET;
// Keys deleted in a row (a whole store) can outrun the thread's new requests:
// a request on a key deleted meanwhile fails, and it starts again from what
// exists, this many times at most before it waits for the next change.
constexpr int kWatchAttempts = 8;

UniqueHandle newEvent() {
    return UniqueHandle(::CreateEventW(nullptr, FALSE, FALSE, nullptr));
}

}  // namespace

bool OnAirWatch::Notification::request(bool subtree, DWORD filter) const {
    return key && changed &&
           ::RegNotifyChangeKeyValue(key.get(), subtree ? TRUE : FALSE, filter, changed.get(), TRUE) ==
               ERROR_SUCCESS;
}

OnAirWatch::OnAirWatch(std::span<const tavirel::WatchedDevice> devices, HWND window, UINT message)
    : window_(window), message_(message), stop_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    for (const tavirel::WatchedDevice device : devices)
        watched_.push_back({device, consentPath(device), {}, {}});
    if (!stop_ || watched_.empty()) return;
    thread_.reset(::CreateThread(nullptr, 0, &OnAirWatch::threadMain, this, 0, nullptr));
}

OnAirWatch::~OnAirWatch() {
    if (!thread_) return;
    ::SetEvent(stop_.get());
    ::WaitForSingleObject(thread_.get(), INFINITE);
}

bool OnAirWatch::inUse(tavirel::WatchedDevice device) const {
    return inUse_[static_cast<std::size_t>(device)].load();
}

DWORD WINAPI OnAirWatch::threadMain(void* self) {
    static_cast<OnAirWatch*>(self)->run();
    return 0;
}

// Before Windows 8 a notification is dropped when the thread that asked for
// it ends, so this thread, which lives as long as the watch, makes every
// request.
void OnAirWatch::run() {
    for (Watched& watched : watched_) {
        if (!watchAfresh(watched)) return;
        tell(watched);
    }
    for (;;) {
        // Made afresh each time: a device's events change when its keys do.
        std::vector<HANDLE> handles{stop_.get()};
        for (const Watched& watched : watched_) {
            handles.push_back(watched.records.changed.get());
            handles.push_back(watched.siblings.changed.get());
        }
        const DWORD woke =
            ::WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE, INFINITE);
        const DWORD index = woke - WAIT_OBJECT_0;
        if (index == 0 || index >= handles.size()) return;
        // Watched afresh, from the keys that exist now, after every change:
        // a change among the parent's keys may be the key deleted (and
        // perhaps made again); one below a parent, the key appearing; and a
        // key deleted under a watch is not always refused by a new request
        // at once. Asked before reading, so a change made while reading wakes
        // the wait at once instead of being missed.
        Watched& watched = watched_[(index - 1) / 2];
        (void)watchAfresh(watched);
        tell(watched);
    }
}

bool OnAirWatch::watchAfresh(Watched& watched) {
    for (int attempt = 0; attempt < kWatchAttempts; ++attempt) {
        NearestKey nearest = openNearestKey(watched.path);
        // The parent first: should the key go before its own request is in,
        // the parent's request has seen it go.
        Notification siblings{newEvent(), nullptr};
        const bool topLevel = nearest.path.empty();
        if (!topLevel) {
            NearestKey parent = openNearestKey(parentPath(nearest.path));
            siblings.key = std::move(parent.key);
        }
        Notification records{newEvent(), std::move(nearest.key)};
        if (!records.changed || !siblings.changed) return false;
        const bool siblingsWatched = topLevel || siblings.request(false, REG_NOTIFY_CHANGE_NAME);
        // Keys made or deleted while these were asked for: start again. After
        // the last attempt the newest requests stay, on keys that existed a
        // moment ago, so the next change there looks again; the ones before
        // may be on keys deleted since, which would never wake the thread.
        const bool settled = siblingsWatched && records.request(true, kRecordChanges) &&
                             openNearestKey(watched.path).path == nearest.path;
        if (settled || attempt + 1 == kWatchAttempts) {
            watched.records = std::move(records);
            watched.siblings = std::move(siblings);
            return true;
        }
    }
    return true;
}

void OnAirWatch::tell(Watched& watched) {
    const bool inUse = deviceInUse(watched.device);
    if (inUse_[static_cast<std::size_t>(watched.device)].exchange(inUse) == inUse) return;
    ::PostMessageW(window_, message_, 0, 0);
}

}  // namespace tavirel::on_air
