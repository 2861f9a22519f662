#include "qt/run_socket_service.h"

#include "posix/unique_fd.h"
#include "qt/tray_window.h"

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
        : fd(descriptor), readable(new QSocketNotifier(descriptor, QSocketNotifier::Read)) {}
    // The notifier is disabled before its descriptor closes; it goes later.
    ~Connection() { readable->setEnabled(false); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    posix::UniqueFd fd;  // closed after the notifier below is gone
    std::unique_ptr<QSocketNotifier, DeleteLater> readable;
};

RunSocketService::RunSocketService(handover::RunSocket socket)
    : socket_(std::move(socket)), listening_(socket_.fd(), QSocketNotifier::Read) {
    listening_.setEnabled(false);
    connect(&listening_, &QSocketNotifier::activated, this, &RunSocketService::acceptWaiting);
}

RunSocketService::~RunSocketService() = default;

void RunSocketService::serve(TrayWindow& window) {
    window_ = &window;
    listening_.setEnabled(true);
}

void RunSocketService::acceptWaiting() {
    // Bounded: a flood of connections cannot hold the tray here.
    for (int taken = 0; taken < 16; ++taken) {
        const int fd = socket_.accept();
        if (fd < 0) return;
        const std::uint64_t id = nextId_++;
        auto connection = std::make_unique<Connection>(fd);
        connect(connection->readable.get(), &QSocketNotifier::activated, this,
                [this, id] { readRequest(id); });
        connections_.emplace(id, std::move(connection));
    }
}

void RunSocketService::readRequest(std::uint64_t id) {
    const auto it = connections_.find(id);
    if (it == connections_.end()) return;
    Connection& connection = *it->second;
    // One request per connection.
    connection.readable->setEnabled(false);
    const auto request = handover::readRunRequest(connection.fd.get());
    if (!request) {
        handover::refuseRun(connection.fd.get(), "not a run record");
        finish(id);
        return;
    }
    const int fd = connection.fd.get();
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
    connections_.erase(id);
}

}  // namespace tavirel::qt
