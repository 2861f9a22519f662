// tavireld: the lamp's signals on a machine with no desktop — a build light on
// a small board. It holds the lamp session and the signals of signals.toml
// (build feeds, the local webhook) and nothing else: no tray, no broker.
// One thread asleep in poll() on four descriptors: the stop signals (POSIX
// SIGTERM, SIGINT) that end it, the jobs the feeds' and the webhook's threads
// hand over, the timer of the next lamp signal that ends by itself, and the
// watch that says a lamp came or went (a lamp plugged back in shows again what
// it showed).
#include "hid/lamp_watch.h"
#include "hid/platform_factory.h"
#include "lamp/session/lamp_by_id.h"
#include "lamp/session/session.h"
#include "options/command_line.h"
#include "options/lamp_selection.h"
#include "signals/config/check_config.h"
#include "signals/session/signals_host.h"
#include "text/outside_text.h"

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
    std::vector<LampSelector> lamps;         // --lamp, --all; none: the first lamp found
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
    const options::LampFlags lamps = options::addLampOptions(app);
    lamps.lamp
        ->description(
            "hold this lamp: N (as lampctl list numbers them), serial:S,\n"
            "port:P or a device path; it is found by its serial (else its\n"
            "port, else its path) wherever it is plugged in")
        ->option_text("SELECTOR");
    lamps.all->description("the same as --lamp all: the one lamp attached");
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    CommandLine line;
    line.exitNow = options::parse(app, args, std::cout, std::cerr);
    if (line.exitNow) return line;
    line.checkConfig = options::lastValue(*checkConfig);
    SelectorParse selectors = options::lampSelectors(lamps);
    if (!selectors.error.empty()) {
        std::cerr << "tavireld: " << selectors.error << '\n';
        line.exitNow = kExitMalformed;
        return line;
    }
    line.lamps = std::move(selectors.selectors);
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
        if (!session_) return;
        if (changes & kPictureChanged) noteLamp();
        if (!(changes & kTipChanged)) return;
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
    // A build light with nobody to look at it: what keeps the lamp dark is
    // said once each time it starts, with the fix, and once when it ends.
    void noteLamp() {
        std::string line;
        if (session_->view().picture == IndicatorState::NoLamp) {
            const auto& denied = session_->lamp().lamp().deniedLamp();
            line = denied ? "cannot open the lamp at " + text::shown(*denied) + ": permission denied; " +
                                std::string(kNoAccessFix)
                          : "no lamp found: the signals are kept, and show once one is plugged in";
        }
        if (line == lampProblem_) return;
        logLine(line.empty() ? "the lamp answers" : line);
        lampProblem_ = std::move(line);
    }

    int timerFd_;
    const Session* session_ = nullptr;
    std::string lampProblem_;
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
    // SIGHUP reads signals.toml again, as a service manager's reload asks.
    posix::StopSignals reloads({SIGHUP});
    const posix::UniqueFd timer(::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK));
    // After each change the lamp is looked for again for a while
    // (hid/lamp_watch.h).
    const posix::UniqueFd relook(::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK));
    JobQueue jobs;
    if (!stops || !reloads || timer.get() < 0 || relook.get() < 0 || jobs.fd() < 0) {
        logLine(std::string("cannot set up: ") + std::strerror(errno));
        return kExitCannotRun;
    }

    // Before the first look for the lamp: one plugged in just after is heard of.
    const auto lampWatch = makeLampWatch();
    const auto platform = makeLongLivedHidPlatform();
    // --lamp: the one lamp this program holds, by its id wherever it is
    // plugged in; without it, the first lamp found, as always.
    std::optional<LampByIdPlatform> chosen;
    if (!commandLine.lamps.empty()) {
        HeldLamp held = chooseHeldLamp(*platform, commandLine.lamps);
        if (!held.lamp) {
            logLine(held.refusal);
            return held.several ? kExitMalformed : kExitCannotRun;
        }
        logLine("holding the lamp " + held.lamp->id + " (" + held.lamp->path + ")");
        chosen.emplace(*platform, std::move(*held.lamp));
    }
    LogShell shell(timer.get());
    // Nobody keeps this program's signals once it has gone: a stop puts back
    // what was lit before them, so the lamp never shows a stale verdict.
    Session session(chosen ? static_cast<HidPlatform&>(*chosen) : *platform, shell, EndPolicy::PutBack);
    shell.attach(session);
    // Goes first: its threads post to jobs and its sources are the session's.
    const std::unique_ptr<sources::SignalsHost> host = std::move(loaded.host);
    host->attach(session, jobs);
    session.start();
    host->start();
    if (const auto port = host->webhookPort(); port != 0) logLine("webhook on port " + std::to_string(port));

    // A negative descriptor (nothing to watch) is skipped by poll().
    pollfd fds[6] = {{stops.fd(), POLLIN, 0},      {jobs.fd(), POLLIN, 0},    {timer.get(), POLLIN, 0},
                     {lampWatch->fd(), POLLIN, 0}, {relook.get(), POLLIN, 0}, {reloads.fd(), POLLIN, 0}};
    int relooksLeft = 0;
    for (;;) {
        if (::poll(fds, 6, -1) < 0) {
            if (errno == EINTR) continue;
            logLine(std::string("poll: ") + std::strerror(errno));
            return kExitCannotRun;
        }
        if (fds[0].revents & POLLIN) {
            (void)session.stop();
            return 0;
        }
        if (fds[1].revents & POLLIN) jobs.runAll();
        if ((fds[5].revents & POLLIN) && reloads.take() != 0) {
            for (const std::string& line : host->reload(places)) logLine(line);
            if (const auto port = host->webhookPort(); port != 0)
                logLine("webhook on port " + std::to_string(port));
        }
        if (fds[2].revents & POLLIN) {
            std::uint64_t expirations = 0;
            (void)!::read(timer.get(), &expirations, sizeof expirations);
            (void)session.tick();
        }
        // A lamp plugged back in shows again what the session shows.
        if ((fds[3].revents & POLLIN) && lampWatch->changed()) {
            (void)session.lampsChanged();
            relooksLeft = kLooksAfterChange;
            constexpr long kEvery = std::chrono::nanoseconds(kLookAgainEvery).count();
            const itimerspec every{{0, kEvery}, {0, kEvery}};
            ::timerfd_settime(relook.get(), 0, &every, nullptr);
        }
        if (fds[4].revents & POLLIN) {
            std::uint64_t expirations = 0;
            (void)!::read(relook.get(), &expirations, sizeof expirations);
            (void)session.lampsChanged();
            if (--relooksLeft <= 0) {
                const itimerspec off{};
                ::timerfd_settime(relook.get(), 0, &off, nullptr);
            }
        }
    }
}
