// Whether a program holds a camera open directly (V4L2, /dev/video*), as most
// programs that do not go through PipeWire do. Nothing is polled: the kernel
// tells (inotify) when a node is opened or closed, or when one appears; only
// then does the watch look which processes hold one (their /proc/PID/fd,
// those of this user). The frames are never touched; the watch opens no node.
//
// A burst of opens and closes - a browser or udev probing every camera for
// its formats - is one look, a moment after the last of them, so a probe does
// not flash the lamp.
#pragma once

#include "qt/unique_fd.h"

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <sys/types.h>

#include <map>
#include <memory>
#include <string>

namespace tavirel::qt {

class VideoWatch : public QObject {
    Q_OBJECT
public:
    explicit VideoWatch(QObject* parent = nullptr);
    ~VideoWatch() override;
    VideoWatch(const VideoWatch&) = delete;
    VideoWatch& operator=(const VideoWatch&) = delete;

    // Starts watching /dev; false when the kernel refuses (said on stderr).
    bool start();

    [[nodiscard]] bool inUse() const { return inUse_; }

signals:
    void useChanged(bool inUse);

private:
    struct Node {
        std::string path;
        dev_t device = 0;  // of the file system the node lives on
        ino_t inode = 0;
        dev_t rdev = 0;  // the device it stands for
        bool characterDevice = false;
    };

    void watchNode(const std::string& name);
    void readEvents();
    void look();

    UniqueFd inotify_;
    int devWatch_ = -1;
    std::map<int, Node> nodes_;  // by inotify watch descriptor
    std::unique_ptr<QSocketNotifier> notifier_;
    QTimer settle_;
    bool inUse_ = false;
};

}  // namespace tavirel::qt
