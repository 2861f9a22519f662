// Whether a microphone or a camera is in use, as PipeWire sees it: a source
// node (qt/pipewire_registry.h says which media classes) that some stream is
// linked to. Only PipeWire's registry is read - which nodes and links exist,
// never a sample or a frame - and nothing is asked of it after the start: it
// tells of every new or removed node and link, and the program sleeps in
// between (the loop's fd sits in Qt's event loop).
//
// With no PipeWire to reach it says so once, reports nothing in use, and
// tries again when something appears in the runtime directory (a few times
// over a second, as the socket may exist a moment before it listens).
#pragma once

#include "lamp/on_air.h"

#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>

#include <array>
#include <memory>

namespace tavirel::qt {

class PipeWireWatch : public QObject {
    Q_OBJECT
public:
    explicit PipeWireWatch(QObject* parent = nullptr);
    ~PipeWireWatch() override;
    PipeWireWatch(const PipeWireWatch&) = delete;
    PipeWireWatch& operator=(const PipeWireWatch&) = delete;

    // Connects; false when there is no PipeWire now (said on stderr).
    bool start();

    [[nodiscard]] bool inUse(WatchedDevice device) const;

signals:
    void useChanged(tavirel::WatchedDevice device, bool inUse);

private:
    struct Connection;
    void connectNow();
    void lost();
    void retryWhenSocketAppears();
    void retryOnce();
    void update();

    std::unique_ptr<Connection> connection_;
    std::array<bool, 2> inUse_{};  // by WatchedDevice, as last told
    bool saidMissing_ = false;
    QFileSystemWatcher socketWatch_;  // the runtime directory, while there is no connection
    QTimer retry_;
    int retriesLeft_ = 0;
};

}  // namespace tavirel::qt
