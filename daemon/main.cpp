// tavireld: the lamp's signals on a machine with no desktop — a build light on
// a small board. It holds the lamp session and the signals of signals.toml
// (build feeds, the local webhook) and nothing else: no tray, no broker.
// One thread asleep in poll() on three descriptors: the signals that end it,
// the jobs the feeds' and the webhook's threads hand over, and the timer of
// the next signal that ends by itself.
#include "hid/platform_factory.h"
#include "lamp/session/session.h"
#include "options/command_line.h"
#include "signals/config/check_config.h"
#include "signals/session/signals_host.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "posix/stop_signals.h"
#include "posix/unique_fd.h"

namespace {

using namespace tavirel;

// Written once: the code returns them, --help prints them, and a test holds
// the man page and docs/signals.md to them.
constexpr int kExitCannotRun = 1;
constexpr int kExitMalformed = options::kExitUsage;
constexpr std::array<options::ExitStatus, 3> kExitStatuses{{
    {0, "ended by SIGTERM or SIGINT, or --check-config found no error"},
    {kExitCannotRun, "it cannot run"},
    {kExitMalformed, "a malformed command line or configuration"},
}};

struct CommandLine {
    std::optional<int> exitNow;              // set: end with this status (help, version, a mistake)
    std::optional<std::string> checkConfig;  // --check-config: the file, "" for the usual one
};

CommandLine readCommandLine(int argc, char* argv[]) {
    CLI::App app(
        "Holds the lamp for the signals of $XDG_CONFIG_HOME/tavirel/signals.toml (build feeds, the local "
        "webhook) on a machine with no desktop.",
        "tavireld");
    options::prepare(app, TAVIREL_VERSION, kExitStatuses);
    CLI::Option* checkConfig =
        options::valued(app, "--check-config", "check the configuration (PATH, or the usual file), then exit")
            ->option_text("[PATH]");
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    CommandLine line;
    line.exitNow = options::parse(app, args, std::cout, std::cerr);
    if (!line.exitNow) line.checkConfig = options::lastValue(*checkConfig);
    return line;
}

void logLine(const std::string& line) {
    std::fprintf(stderr, "tavireld: %s\n", line.c_str());
}

// Jobs from other threads, run on the loop's thread.
class JobQueue final : public sources::HostServices {
public:
    JobQueue() : wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    [[nodiscard]] int fd() const { return wake_.get(); }
    void post(Job job) override {
        {
            const std::lock_guard lock(mutex_);
            jobs_.push_back(std::move(job));
        }
        const std::uint64_t one = 1;
        (void)!::write(wake_.get(), &one, sizeof one);
    }
    void runAll() {
        std::uint64_t count = 0;
        (void)!::read(wake_.get(), &count, sizeof count);
        std::deque<Job> jobs;
        {
            const std::lock_guard lock(mutex_);
            jobs.swap(jobs_);
        }
        for (auto& job : jobs) job();
    }
    void log(const std::string& line) override { logLine(line); }

private:
    posix::UniqueFd wake_;
    std::mutex mutex_;
    std::deque<Job> jobs_;
};

// What the session shows goes to the log: this program has no picture.
class LogShell : public SessionShell {
public:
    explicit LogShell(int timerFd) : timerFd_(timerFd) {}
    void attach(const Session& session) { session_ = &session; }
    void showPicture(IndicatorState) override {}
    void sessionChanged(unsigned changes) override {
        if (!(changes & kTipChanged) || !session_) return;
        const auto& active = session_->view().active;
        logLine(active.empty() ? "no signal holds the lamp"
                               : "showing " + std::string(describe(active.front().command.operation).token) +
                                     " for " + active.front().name);
    }
    void endProgram() override {}
    void wakeAt(std::optional<SessionClock::time_point> when) override {
        itimerspec next{};
        if (when) {
            const auto wait = std::max(*when - SessionClock::now(), SessionClock::duration(1));
            const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(wait);
            next.it_value.tv_sec = seconds.count();
            next.it_value.tv_nsec =
                std::chrono::duration_cast<std::chrono::nanoseconds>(wait - seconds).count();
        }
        ::timerfd_settime(timerFd_, 0, &next, nullptr);
    }

private:
    int timerFd_;
    const Session* session_ = nullptr;
};

}  // namespace

int main(int argc, char* argv[]) {
    const CommandLine commandLine = readCommandLine(argc, argv);
    if (commandLine.exitNow) return *commandLine.exitNow;
    const auto places = sources::ConfigPlaces::fromEnvironment();
    if (const auto& path = commandLine.checkConfig) {
        return sources::checkSignalsConfig(path->empty() ? std::nullopt : path, places, std::cout, std::cerr);
    }
    auto loaded = sources::loadSignalsHost(places);
    if (!loaded.host) {
        for (const std::string& error : loaded.errors) logLine(error);
        return kExitMalformed;
    }

    const posix::StopSignals stops;
    const posix::UniqueFd timer(::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK));
    JobQueue jobs;
    if (!stops || timer.get() < 0 || jobs.fd() < 0) {
        logLine(std::string("cannot set up: ") + std::strerror(errno));
        return kExitCannotRun;
    }

    const auto platform = makeLongLivedHidPlatform();
    LogShell shell(timer.get());
    // Nobody keeps this program's signals once it has gone: a stop puts back
    // what was lit before them, so the lamp never shows a stale verdict.
    Session session(*platform, shell, EndPolicy::PutBack);
    shell.attach(session);
    // Goes first: its threads post to jobs and its sources are the session's.
    const std::unique_ptr<sources::SignalsHost> host = std::move(loaded.host);
    host->attach(session, jobs);
    session.start();
    host->start();
    if (const auto port = host->webhookPort(); port != 0) logLine("webhook on port " + std::to_string(port));

    pollfd fds[3] = {{stops.fd(), POLLIN, 0}, {jobs.fd(), POLLIN, 0}, {timer.get(), POLLIN, 0}};
    for (;;) {
        if (::poll(fds, 3, -1) < 0) {
            if (errno == EINTR) continue;
            logLine(std::string("poll: ") + std::strerror(errno));
            return kExitCannotRun;
        }
        if (fds[0].revents & POLLIN) {
            (void)session.stop();
            return 0;
        }
        if (fds[1].revents & POLLIN) jobs.runAll();
        if (fds[2].revents & POLLIN) {
            std::uint64_t expirations = 0;
            (void)!::read(timer.get(), &expirations, sizeof expirations);
            (void)session.tick();
        }
    }
}
