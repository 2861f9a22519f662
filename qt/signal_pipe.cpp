#include "qt/signal_pipe.h"

#include <sys/socket.h>
#include <unistd.h>

#include <csignal>

namespace tavirel::qt {

namespace {

// One pipe per process: a signal handler cannot reach an object. The handler
// writes to [0], the event loop reads [1].
int pipeFds[2] = {-1, -1};

void onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(pipeFds[0], &byte, 1);
}

}  // namespace

SignalPipe::SignalPipe(std::initializer_list<int> signalNumbers) : signalNumbers_(signalNumbers) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pipeFds) != 0) return;
    notifier_ = std::make_unique<QSocketNotifier>(pipeFds[1], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &SignalPipe::drain);

    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : signalNumbers_) sigaction(number, &action, nullptr);
}

SignalPipe::~SignalPipe() {
    for (int number : signalNumbers_) std::signal(number, SIG_DFL);
    notifier_.reset();
    for (int& fd : pipeFds) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
}

void SignalPipe::drain() {
    char byte = 0;
    [[maybe_unused]] const auto got = ::read(pipeFds[1], &byte, 1);
    emit received();
}

}  // namespace tavirel::qt
