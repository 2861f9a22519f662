// Whether a program holds a device node of one kind open - cameras
// (/dev/video*), raw ALSA capture (/dev/snd/pcmC*D*c) - as programs that do not
// go through PipeWire do. Nothing is polled: the kernel tells (inotify) when a
// node is opened or closed, appears, or has its permissions changed, and the
// program sleeps in between. The frames and samples are never touched; the
// watch opens no node.
//
// A node counts as held while a process this user may look at holds it in
// /proc/PID/fd (which also finds what was opened before the watch began), or,
// where some processes' descriptors cannot be read (another user's), while
// the opens the kernel reported outnumber the closes.
//
// A burst of opens and closes - a browser or udev probing every camera for
// its formats - is one look at that node, a moment after the last of them, so
// a probe does not flash the lamp. Each node settles on its own: a busy
// neighbour does not hold back a node that is in use.
#pragma once

#include "posix/unique_fd.h"

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <sys/types.h>

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tavirel::qt {

// What a watch looks for: where such nodes live, which names are theirs, and
// the kernel's character major for them (devices.txt).
struct NodeKind {
    const char* directory;  // absolute, e.g. "/dev/snd"
    bool (*matches)(std::string_view name);
    unsigned major;
    const char* devices;  // for messages: "cameras", "microphones"
};

class DeviceNodeWatch : public QObject {
    Q_OBJECT
public:
    explicit DeviceNodeWatch(const NodeKind& kind, QObject* parent = nullptr);
    ~DeviceNodeWatch() override;
    DeviceNodeWatch(const DeviceNodeWatch&) = delete;
    DeviceNodeWatch& operator=(const DeviceNodeWatch&) = delete;

    // Starts watching; false when the kernel refuses (said on stderr).
    bool start();

    [[nodiscard]] bool inUse() const { return inUse_; }

signals:
    void useChanged(bool inUse);

private:
    struct Node {
        std::string name;
        dev_t device = 0;  // of the file system the node lives on
        ino_t inode = 0;
        dev_t rdev = 0;  // the device it stands for
        bool characterDevice = false;
        int opens = 0;            // opens reported and not yet closed
        bool openedLast = false;  // the last event read was an open
        bool held = false;
        std::unique_ptr<QTimer> settle;
    };

    void watchDirectory();
    void watchNode(const std::string& name);
    void forgetNode(int watch);
    void readEvents();
    void directoryEvent(std::uint32_t mask, std::string_view name);
    void nodeEvent(int watch, std::uint32_t mask);
    void lookAgainAtEverything();
    void look(const std::vector<Node*>& nodes);
    void tell();
    [[nodiscard]] std::string pathOf(std::string_view name) const;

    const NodeKind& kind_;
    posix::UniqueFd inotify_;
    int directoryWatch_ = -1;
    int parentWatch_ = -1;       // while the directory itself does not exist
    std::map<int, Node> nodes_;  // by inotify watch descriptor
    std::map<std::string, int> watchByName_;
    std::unique_ptr<QSocketNotifier> notifier_;
    // Whether the last look at /proc could read every process's descriptors
    // (true until a look says otherwise, so the first looks do look).
    bool everyProcessSeen_ = true;
    bool inUse_ = false;
};

}  // namespace tavirel::qt
