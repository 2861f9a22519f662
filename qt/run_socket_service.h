// The tray's end of the run socket (handover/run_socket.h): each
// connection's one command goes into the session as the bus's Run does, and
// is answered once it has run.
//
// Its clients send their command as soon as they connect, so the service
// keeps few connections and none for long: at most kConnectionLimit at once,
// each closed unanswered when its command has not come kRequestWait after it
// was taken; when every slot is held, the oldest still waiting for its
// command gives way to the newcomer, and when every one has a command
// running, new ones wait in the socket's queue until one is answered. When
// the process or the system has no descriptor to spare, the socket is left
// alone for kRestAfterNoDescriptor rather than asked again at once, which
// would keep a core busy for as long as the shortage lasts.
#pragma once

#include "handover/run_socket.h"

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>

namespace tavirel::qt {

class TrayWindow;

class RunSocketService : public QObject {
    Q_OBJECT
public:
    static constexpr std::size_t kConnectionLimit = 8;
    static constexpr std::chrono::milliseconds kRequestWait{2000};
    static constexpr std::chrono::milliseconds kRestAfterNoDescriptor{500};

    // Made before the window, as the bus service is: the session's refusals
    // at its end come while this still lives.
    explicit RunSocketService(handover::RunSocket socket);
    ~RunSocketService() override;
    RunSocketService(const RunSocketService&) = delete;
    RunSocketService& operator=(const RunSocketService&) = delete;

    // From here on, connections are taken and their commands go into
    // window's session.
    void serve(TrayWindow& window);

private:
    struct Connection;
    void acceptWaiting();
    // Closes the oldest connection still waiting for its command; false when
    // every one has a command running.
    bool makeRoom();
    void readRequest(std::uint64_t id);
    void finish(std::uint64_t id);
    // Listens again, unless the service rests or is not serving yet.
    void resume();

    handover::RunSocket socket_;
    QSocketNotifier listening_;
    QTimer rest_;  // running while no descriptor was to be had
    TrayWindow* window_ = nullptr;
    // By a number of their own, never reused, so that an answer that comes
    // after its connection was dropped finds nothing.
    std::map<std::uint64_t, std::unique_ptr<Connection>> connections_;
    std::uint64_t nextId_ = 0;
};

}  // namespace tavirel::qt
