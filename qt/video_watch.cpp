#include "qt/video_watch.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

namespace tavirel::qt {

namespace {

constexpr const char* kDevDirectory = "/dev";
constexpr std::string_view kVideoPrefix = "video";
// Long enough for a probe (a browser listing cameras, udev's v4l_id) to have
// closed the node again; short beside the time a call takes to start.
constexpr int kSettleMs = 250;
// Video4Linux's character major (the kernel's devices.txt).
constexpr unsigned kVideoMajor = 81;

constexpr std::uint32_t kNodeEvents = IN_OPEN | IN_CLOSE_WRITE | IN_CLOSE_NOWRITE;
constexpr std::uint32_t kDirectoryEvents = IN_CREATE | IN_MOVED_TO;

struct DirClose {
    void operator()(DIR* dir) const { closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirClose>;

bool isNumber(const char* name) {
    if (!*name) return false;
    for (; *name; ++name) {
        if (*name < '0' || *name > '9') return false;
    }
    return true;
}

template <typename Node>
bool sameNode(const Node& node, const struct stat& held) {
    if (held.st_dev == node.device && held.st_ino == node.inode) return true;
    // Another node for the same camera, as a container's own /dev has.
    return node.characterDevice && S_ISCHR(held.st_mode) && major(node.rdev) == kVideoMajor &&
           held.st_rdev == node.rdev;
}

// Whether any process this user may look at holds one of the nodes open.
template <typename Nodes>
bool anyHeld(const Nodes& nodes) {
    if (nodes.empty()) return false;
    const DirHandle proc(opendir("/proc"));
    if (!proc) return false;
    while (const dirent* process = readdir(proc.get())) {
        if (!isNumber(process->d_name)) continue;
        const std::string fdPath = std::string(process->d_name) + "/fd";
        UniqueFd fdDirectory(openat(dirfd(proc.get()), fdPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!fdDirectory) continue;  // another user's, or gone meanwhile
        const DirHandle fds(fdopendir(fdDirectory.get()));
        if (!fds) continue;
        (void)fdDirectory.release();  // the listing owns it now
        while (const dirent* fd = readdir(fds.get())) {
            // Sockets, pipes and the like read "socket:[...]": only a file
            // with a path can be a node. A stat follows the link to the
            // held file itself, which a path might not name any more.
            std::array<char, 8> start{};
            if (readlinkat(dirfd(fds.get()), fd->d_name, start.data(), start.size()) < 1 || start[0] != '/') {
                continue;
            }
            struct stat held {};
            if (fstatat(dirfd(fds.get()), fd->d_name, &held, 0) != 0) continue;
            for (const auto& [watch, node] : nodes) {
                if (sameNode(node, held)) return true;
            }
        }
    }
    return false;
}

}  // namespace

VideoWatch::VideoWatch(QObject* parent) : QObject(parent) {
    settle_.setSingleShot(true);
    settle_.setInterval(kSettleMs);
    connect(&settle_, &QTimer::timeout, this, &VideoWatch::look);
}

VideoWatch::~VideoWatch() = default;

bool VideoWatch::start() {
    inotify_ = UniqueFd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!inotify_) {
        std::fprintf(stderr, "tavirel: cannot watch the cameras: %s\n", std::strerror(errno));
        return false;
    }
    devWatch_ = inotify_add_watch(inotify_.get(), kDevDirectory, kDirectoryEvents);
    const DirHandle dev(opendir(kDevDirectory));
    if (dev) {
        while (const dirent* entry = readdir(dev.get())) watchNode(entry->d_name);
    }
    notifier_ = std::make_unique<QSocketNotifier>(inotify_.get(), QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &VideoWatch::readEvents);
    // A camera already open at the start counts from the start.
    look();
    return true;
}

void VideoWatch::watchNode(const std::string& name) {
    if (!name.starts_with(kVideoPrefix)) return;
    Node node;
    node.path = std::string(kDevDirectory) + "/" + name;
    struct stat st {};
    if (stat(node.path.c_str(), &st) != 0) return;
    // Watching needs read access, as opening does: a camera this user may
    // not open is one no program of theirs uses.
    const int watch = inotify_add_watch(inotify_.get(), node.path.c_str(), kNodeEvents);
    if (watch < 0) return;
    node.device = st.st_dev;
    node.inode = st.st_ino;
    node.rdev = st.st_rdev;
    node.characterDevice = S_ISCHR(st.st_mode);
    nodes_[watch] = node;
}

void VideoWatch::readEvents() {
    alignas(inotify_event) std::array<char, 4096> buffer;
    bool changed = false;
    for (;;) {
        const ssize_t length = read(inotify_.get(), buffer.data(), buffer.size());
        if (length <= 0) break;  // EAGAIN: all read
        for (ssize_t offset = 0; offset < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + offset);
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if (event->wd == devWatch_) {
                if (event->len > 0 && std::string_view(event->name).starts_with(kVideoPrefix)) {
                    watchNode(event->name);
                    changed = true;
                }
            } else if (event->mask & IN_IGNORED) {
                nodes_.erase(event->wd);  // the node is gone (a camera unplugged)
                changed = true;
            } else if (event->mask & kNodeEvents) {
                changed = true;
            }
        }
    }
    if (changed) settle_.start();
}

void VideoWatch::look() {
    const bool now = anyHeld(nodes_);
    if (now == inUse_) return;
    inUse_ = now;
    emit useChanged(now);
}

}  // namespace tavirel::qt
