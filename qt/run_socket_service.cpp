#include "qt/run_socket_service.h"

#include "posix/unique_fd.h"
#include "qt/tray_window.h"

#include <algorithm>

namespace tavirel::qt {

namespace {

// A connection's notifier may be the one whose signal is being handled when
// the connection goes: Qt deletes it once that is over.
struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};

}  // namespace

struct RunSocketService::Connection {
    explicit Connection(int descriptor)
        : fd(descriptor), readable(new QSocketNotifier(descriptor, QSocketNotifier::Read)), wait(new QTimer) {
        wait->setSingleShot(true);
    }
    // The notifier and the timer are stopped before the descriptor closes;
    // they go later.
    ~Connection() {
        readable->setEnabled(false);
        wait->stop();
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    posix::UniqueFd fd;  // closed after the notifier below is gone
    std::unique_ptr<QSocketNotifier, DeleteLater> readable;
    std::unique_ptr<QTimer, DeleteLater> wait;  // for its command
    bool running = false;                       // its command went into the session
};

RunSocketService::RunSocketService(handover::RunSocket socket)
    : socket_(std::move(socket)), listening_(socket_.fd(), QSocketNotifier::Read) {
    listening_.setEnabled(false);
    connect(&listening_, &QSocketNotifier::activated, this, &RunSocketService::acceptWaiting);
    rest_.setSingleShot(true);
    rest_.setInterval(kRestAfterNoDescriptor);
    connect(&rest_, &QTimer::timeout, this, &RunSocketService::resume);
}

RunSocketService::~RunSocketService() = default;

void RunSocketService::serve(TrayWindow& window) {
    window_ = &window;
    resume();
}

void RunSocketService::resume() {
    if (window_ != nullptr && !rest_.isActive()) listening_.setEnabled(true);
}

void RunSocketService::acceptWaiting() {
    // Bounded: a flood of connections cannot hold the tray here.
    for (std::size_t taken = 0; taken < kConnectionLimit; ++taken) {
        const bool full = connections_.size() >= kConnectionLimit;
        const bool anyWaiting =
            std::ranges::any_of(connections_, [](const auto& open) { return !open.second->running; });
        if (full && !anyWaiting) {
            // Every slot has a command running: the newcomers wait in the
            // socket's queue until one is answered (finish listens again).
            listening_.setEnabled(false);
            return;
        }
        const handover::RunSocket::Accepted accepted = socket_.accept();
        if (accepted.fd < 0) {
            if (accepted.outOfDescriptors) {
                listening_.setEnabled(false);
                rest_.start();
            }
            return;
        }
        if (full) (void)makeRoom();
        const std::uint64_t id = nextId_++;
        auto connection = std::make_unique<Connection>(accepted.fd);
        connect(connection->readable.get(), &QSocketNotifier::activated, this,
                [this, id] { readRequest(id); });
        connect(connection->wait.get(), &QTimer::timeout, this, [this, id] { finish(id); });
        connection->wait->start(kRequestWait);
        connections_.emplace(id, std::move(connection));
    }
}

bool RunSocketService::makeRoom() {
    // Numbers grow with time: the first waiting one is the oldest.
    const auto oldest =
        std::ranges::find_if(connections_, [](const auto& open) { return !open.second->running; });
    if (oldest == connections_.end()) return false;
    connections_.erase(oldest);
    return true;
}

void RunSocketService::readRequest(std::uint64_t id) {
    const auto it = connections_.find(id);
    if (it == connections_.end()) return;
    Connection& connection = *it->second;
    // One request per connection.
    connection.readable->setEnabled(false);
    connection.wait->stop();
    const auto request = handover::readRunRequest(connection.fd.get());
    if (!request) {
        handover::refuseRun(connection.fd.get(), "not a run record");
        finish(id);
        return;
    }
    const int fd = connection.fd.get();
    connection.running = true;
    (void)window_->session().handOver({request->operation, request->autoOff},
                                      [this, id, fd](const Session::Outcome& outcome) {
                                          if (!connections_.contains(id)) return;
                                          if (outcome.result) {
                                              handover::answerRun(fd, *outcome.result);
                                          } else {
                                              handover::refuseRun(fd, outcome.refusal);
                                          }
                                          finish(id);
                                      });
}

void RunSocketService::finish(std::uint64_t id) {
    if (connections_.erase(id) != 0) resume();
}

}  // namespace tavirel::qt
