#include "qt/device_node_watch.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tavirel::qt {

namespace {

// Long enough for a probe (a browser listing cameras, udev's v4l_id: open,
// ask, close, well within 100 ms) to have closed the node again; short beside
// the time a call takes to start.
constexpr int kSettleMs = 110;

constexpr std::uint32_t kNodeEvents = IN_OPEN | IN_CLOSE_WRITE | IN_CLOSE_NOWRITE;
// A node made, moved in, or opened up (udev sets its mode, owner and ACL a
// moment after the kernel makes it, root-only until then); the directory
// itself going.
constexpr std::uint32_t kDirectoryEvents =
    IN_CREATE | IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
constexpr std::uint32_t kParentEvents = IN_CREATE | IN_MOVED_TO | IN_ONLYDIR;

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

std::string parentOf(std::string_view path) {
    const auto cut = path.rfind('/');
    return cut == 0 || cut == std::string_view::npos ? std::string("/") : std::string(path.substr(0, cut));
}

std::string_view baseNameOf(std::string_view path) {
    return path.substr(path.rfind('/') + 1);
}

// Calls seeing each path that a process this user may look at holds open.
// False when some process's descriptors could not be read (another user's).
template <typename Seen>
bool forEachHeldFile(Seen seen) {
    const DirHandle proc(opendir("/proc"));
    if (!proc) return false;
    bool everyProcess = true;
    while (const dirent* process = readdir(proc.get())) {
        if (!isNumber(process->d_name)) continue;
        const std::string fdPath = std::string(process->d_name) + "/fd";
        posix::UniqueFd fdDirectory(
            openat(dirfd(proc.get()), fdPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!fdDirectory) {
            if (errno != ENOENT) everyProcess = false;  // another user's; ENOENT: gone meanwhile
            continue;
        }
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
            seen(held);
        }
    }
    return everyProcess;
}

void sayCannotWatch(const char* devices, const std::string& path) {
    std::fprintf(stderr, "tavirel: cannot watch %s (%s): %s\n", devices, path.c_str(), std::strerror(errno));
}

}  // namespace

DeviceNodeWatch::DeviceNodeWatch(const NodeKind& kind, QObject* parent) : QObject(parent), kind_(kind) {}

DeviceNodeWatch::~DeviceNodeWatch() = default;

bool DeviceNodeWatch::start() {
    inotify_ = posix::UniqueFd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!inotify_) {
        std::fprintf(stderr, "tavirel: cannot watch the %s: %s\n", kind_.devices, std::strerror(errno));
        return false;
    }
    watchDirectory();
    notifier_ = std::make_unique<QSocketNotifier>(inotify_.get(), QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &DeviceNodeWatch::readEvents);
    // A node already open at the start counts from the start.
    lookAgainAtEverything();
    return true;
}

std::string DeviceNodeWatch::pathOf(std::string_view name) const {
    std::string path(kind_.directory);
    path += '/';
    path += name;
    return path;
}

void DeviceNodeWatch::watchDirectory() {
    const std::string parent = parentOf(kind_.directory);
    // Twice at most: the directory may be made between failing to watch it
    // and watching its parent for it.
    for (int attempt = 0; attempt < 2 && directoryWatch_ < 0; ++attempt) {
        directoryWatch_ = inotify_add_watch(inotify_.get(), kind_.directory, kDirectoryEvents);
        if (directoryWatch_ >= 0) break;
        if (errno != ENOENT) {
            sayCannotWatch(kind_.devices, kind_.directory);
            return;
        }
        // Not there (yet: no sound card until its driver loads): the parent
        // tells when it is made.
        if (parentWatch_ >= 0) return;
        parentWatch_ = inotify_add_watch(inotify_.get(), parent.c_str(), kParentEvents);
        if (parentWatch_ < 0) {
            sayCannotWatch(kind_.devices, parent);
            return;
        }
    }
    if (directoryWatch_ < 0) return;
    if (parentWatch_ >= 0) {
        (void)inotify_rm_watch(inotify_.get(), parentWatch_);  // only fails when it is gone already
        parentWatch_ = -1;
    }
    const DirHandle directory(opendir(kind_.directory));
    if (!directory) return;
    while (const dirent* entry = readdir(directory.get())) watchNode(entry->d_name);
}

void DeviceNodeWatch::watchNode(const std::string& name) {
    if (!kind_.matches(name)) return;
    const std::string path = pathOf(name);
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return;
    // Watching needs read access, as opening does. A node not (yet) open to
    // this user is tried again when its permissions change.
    const int watch = inotify_add_watch(inotify_.get(), path.c_str(), kNodeEvents);
    if (watch < 0) {
        if (errno != EACCES && errno != EPERM && errno != ENOENT) sayCannotWatch(kind_.devices, path);
        return;
    }
    watchByName_[name] = watch;
    if (nodes_.contains(watch)) return;  // the same node, already watched
    Node& node = nodes_[watch];
    node.name = name;
    node.device = st.st_dev;
    node.inode = st.st_ino;
    node.rdev = st.st_rdev;
    node.characterDevice = S_ISCHR(st.st_mode);
    node.settle = std::make_unique<QTimer>();
    node.settle->setSingleShot(true);
    node.settle->setInterval(kSettleMs);
    // Qt lets a coarse timer fire up to 5% early or late; the settle is the
    // line between a probe and a use, so it is kept to the millisecond.
    node.settle->setTimerType(Qt::PreciseTimer);
    connect(node.settle.get(), &QTimer::timeout, this, [this, watch] {
        // What the kernel said meanwhile comes first: a close read late
        // must not make a probe look like a use.
        readEvents();
        const auto settled = nodes_.find(watch);
        if (settled != nodes_.end() && !settled->second.settle->isActive()) look({&settled->second});
    });
    // A node that appears may be held already (opened before it could be
    // watched): looked at once it settles.
    node.settle->start();
}

void DeviceNodeWatch::forgetNode(int watch) {
    const auto node = nodes_.find(watch);
    if (node == nodes_.end()) return;
    const auto named = watchByName_.find(node->second.name);
    if (named != watchByName_.end() && named->second == watch) watchByName_.erase(named);
    // Its timer may be the one whose timeout is running now.
    QTimer* settle = node->second.settle.release();
    settle->stop();
    settle->deleteLater();
    nodes_.erase(node);
}

void DeviceNodeWatch::readEvents() {
    alignas(inotify_event) std::array<char, 4096> buffer;
    bool overflowed = false;
    for (;;) {
        const ssize_t length = read(inotify_.get(), buffer.data(), buffer.size());
        if (length < 0 && errno == EINTR) continue;
        if (length < 0 && errno != EAGAIN) {
            std::fprintf(stderr, "tavirel: watching the %s: %s\n", kind_.devices, std::strerror(errno));
            overflowed = true;  // what was lost is looked at afresh
        }
        if (length <= 0) break;  // EAGAIN: all read
        for (ssize_t offset = 0; offset < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + offset);
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            const std::string_view name = event->len > 0 ? std::string_view(event->name) : std::string_view();
            if (event->mask & IN_Q_OVERFLOW) {
                overflowed = true;
            } else if (event->wd == directoryWatch_) {
                directoryEvent(event->mask, name);
            } else if (event->wd == parentWatch_) {
                if (name == baseNameOf(kind_.directory)) watchDirectory();
            } else {
                nodeEvent(event->wd, event->mask);
            }
        }
    }
    // Events were lost: the counts of opens may be wrong, nodes may have come
    // or gone. Start again from what is there.
    if (overflowed) lookAgainAtEverything();
}

void DeviceNodeWatch::directoryEvent(std::uint32_t mask, std::string_view name) {
    if (mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) {
        if (!(mask & IN_IGNORED)) (void)inotify_rm_watch(inotify_.get(), directoryWatch_);
        directoryWatch_ = -1;
        watchDirectory();
        return;
    }
    if (name.empty()) return;
    const std::string node(name);
    // A change of permissions matters only to a node not watched yet.
    if ((mask & IN_ATTRIB) && watchByName_.contains(node)) return;
    watchNode(node);
}

void DeviceNodeWatch::nodeEvent(int watch, std::uint32_t mask) {
    const auto found = nodes_.find(watch);
    if (found == nodes_.end()) return;
    Node& node = found->second;
    if (mask & IN_IGNORED) {  // the node is gone (a camera unplugged)
        forgetNode(watch);
        tell();
        return;
    }
    if (mask & IN_OPEN) ++node.opens;
    // Opened before the watch began: no count of it to take back.
    if (mask & (IN_CLOSE_WRITE | IN_CLOSE_NOWRITE)) node.opens = std::max(0, node.opens - 1);
    node.openedLast = (mask & IN_OPEN) && !(mask & (IN_CLOSE_WRITE | IN_CLOSE_NOWRITE));
    node.settle->start();
}

void DeviceNodeWatch::lookAgainAtEverything() {
    if (directoryWatch_ < 0) watchDirectory();
    // A node replaced or gone while its events were lost.
    std::vector<int> gone;
    for (auto& [watch, node] : nodes_) {
        struct stat st {};
        if (stat(pathOf(node.name).c_str(), &st) != 0 || st.st_dev != node.device ||
            st.st_ino != node.inode) {
            gone.push_back(watch);
        }
        node.opens = 0;  // only /proc can say now
        node.openedLast = false;
    }
    for (const int watch : gone) {
        (void)inotify_rm_watch(inotify_.get(), watch);  // fails only when the kernel dropped it already
        forgetNode(watch);
    }
    if (directoryWatch_ >= 0) {
        const DirHandle directory(opendir(kind_.directory));
        if (directory) {
            while (const dirent* entry = readdir(directory.get())) watchNode(entry->d_name);
        }
    }
    std::vector<Node*> all;
    for (auto& [watch, node] : nodes_) {
        node.settle->stop();
        all.push_back(&node);
    }
    look(all);
}

void DeviceNodeWatch::look(const std::vector<Node*>& nodes) {
    // Opened and not closed since (a close would be an event of its own):
    // held, with no look at /proc. After a close the count may say more than
    // is true: the kernel merges an event into the one before it while both
    // are unread and alike, so two holders letting go at once are one close.
    // Then the count alone says "held" only where /proc cannot show every
    // holder; where it can, what it shows is the truth, and the count is
    // mended to it.
    std::vector<Node*> unknown;
    for (Node* node : nodes) {
        node->held = node->openedLast || (node->opens > 0 && !everyProcessSeen_);
        if (!node->held) unknown.push_back(node);
    }
    if (!unknown.empty()) {
        everyProcessSeen_ = forEachHeldFile([&](const struct stat& held) {
            for (Node* node : unknown) {
                if (held.st_dev == node->device && held.st_ino == node->inode) node->held = true;
                // Another node for the same device, as a container's own /dev has.
                if (node->characterDevice && S_ISCHR(held.st_mode) && major(node->rdev) == kind_.major &&
                    held.st_rdev == node->rdev) {
                    node->held = true;
                }
            }
        });
        for (Node* node : unknown) {
            if (everyProcessSeen_ && !node->held) node->opens = 0;
            // Holders this user cannot see, by the kernel's count.
            if (!everyProcessSeen_ && node->opens > 0) node->held = true;
        }
    }
    tell();
}

void DeviceNodeWatch::tell() {
    const bool now =
        std::any_of(nodes_.begin(), nodes_.end(), [](const auto& entry) { return entry.second.held; });
    if (now == inUse_) return;
    inUse_ = now;
    emit useChanged(now);
}

}  // namespace tavirel::qt
