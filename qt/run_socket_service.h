// The tray's end of the run socket (handover/run_socket.h): each
// connection's one command goes into the session as the bus's Run does, and
// is answered once it has run.
#pragma once

#include "handover/run_socket.h"

#include <QObject>
#include <QSocketNotifier>

#include <cstdint>
#include <map>
#include <memory>

namespace tavirel::qt {

class TrayWindow;

class RunSocketService : public QObject {
    Q_OBJECT
public:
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
    void readRequest(std::uint64_t id);
    void finish(std::uint64_t id);

    handover::RunSocket socket_;
    QSocketNotifier listening_;
    TrayWindow* window_ = nullptr;
    // By a number of their own, never reused, so that an answer that comes
    // after its connection was dropped finds nothing.
    std::map<std::uint64_t, std::unique_ptr<Connection>> connections_;
    std::uint64_t nextId_ = 0;
};

}  // namespace tavirel::qt
