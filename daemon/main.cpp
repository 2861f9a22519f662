// tavireld: the lamp's signals on a machine with no desktop — a build light on
// a small board. It holds one session for each lamp it is told to hold (the
// first lamp found without --lamp) and the signals of signals.toml (build
// feeds, the local webhook), which go to every one of them, and nothing else:
// no tray, no broker.
// One thread asleep in poll() on four descriptors: the stop signals (POSIX
// SIGTERM, SIGINT) that end it, the jobs the feeds' and the webhook's threads
// hand over, the timer of the next lamp signal that ends by itself, and the
// watch that says a lamp came or went (a lamp plugged back in shows again what
// it showed).
#include "hid/lamp_watch.h"
#include "hid/platform_factory.h"
#include "lamp/session/lamp_sessions.h"
#include "options/command_line.h"
#include "options/lamp_selection.h"
#include "signals/config/check_config.h"
#include "signals/session/signals_host.h"
#include "state/kept_signals.h"
#include "text/outside_text.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>
#include <CLI/CLI.hpp>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iostream>
#include <map>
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
            "hold these lamps: N (as lampctl list numbers them), serial:S,\n"
            "port:P or a device path; several comma-separated or repeated;\n"
            "each is found by its serial (else its port, else its path)\n"
            "wherever it is plugged in")
        ->option_text("SELECTOR");
    lamps.all->description("the same as --lamp all: every lamp attached at the start");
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

// What the sessions show goes to the log: this program has no picture. With
// several lamps each line names its lamp.
class LogShell final : public SessionsShell {
public:
    void attach(LampSessions& sessions, state::KeptSignals& kept) {
        sessions_ = &sessions;
        kept_ = &kept;
    }
    void sessionChanged(const std::string& lamp, unsigned changes) override {
        if (!sessions_) return;
        if (changes & kSignalsChanged) kept_->changed();
        const Session* session = sessions_->find(lamp);
        if (!session) return;
        const std::string onLamp = sessions_->size() > 1 ? "lamp " + text::shown(lamp) + ": " : std::string();
        if (changes & kPictureChanged) noteLamp(lamp, onLamp, *session);
        if (!(changes & kTipChanged)) return;
        const auto& active = session->view().active;
        logLine(onLamp + (active.empty()
                              ? "no signal holds the lamp"
                              : "showing " + std::string(describe(active.front().command.operation).token) +
                                    " for " + active.front().name));
    }

private:
    // A build light with nobody to look at it: what keeps a lamp dark is
    // said once each time it starts, with the fix, and once when it ends.
    void noteLamp(const std::string& lamp, const std::string& onLamp, const Session& session) {
        std::string line;
        if (session.view().picture == IndicatorState::NoLamp) {
            const auto& denied = session.lamp().lamp().deniedLamp();
            line = denied ? noAccessLine(*denied)
                          : "no lamp found: the signals are kept, and show once one is plugged in";
        }
        std::string& said = lampProblems_[lamp];
        if (line == said) return;
        logLine(onLamp + (line.empty() ? "the lamp answers" : line));
        said = std::move(line);
    }

    LampSessions* sessions_ = nullptr;
    state::KeptSignals* kept_ = nullptr;
    std::map<std::string, std::string> lampProblems_;  // by lamp id: what was said last
};

// The program's one timer, for the earliest end of any lamp's signals.
class Timer final : public SessionTimer {
public:
    explicit Timer(int timerFd) : timerFd_(timerFd) {}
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
    LogShell shell;
    Timer sessionTimer(timer.get());
    // Nobody keeps this program's signals once it has gone: a stop puts back
    // what was lit before them, so no lamp shows a stale verdict.
    LampSessions sessions(*platform, shell, sessionTimer, EndPolicy::PutBack);
    // The webhook's signals outlast a restart (state/kept_signals.h).
    state::KeptSignals kept(
        state::keptSignalsPath("tavireld", &std::getenv), [&sessions] { return sessions.held(); }, logLine);
    shell.attach(sessions, kept);
    if (commandLine.lamps.empty()) {
        // The first lamp found, afresh for every command, as always.
        (void)sessions.addFirstLamp();
    } else {
        // Each lamp chosen, by its id wherever it is plugged in.
        const auto records = lampRecords(*platform);
        const LampChoice choice = chooseLamps(records, commandLine.lamps);
        if (choice.refused()) {
            logLine(choice.refusal);
            return kExitCannotRun;
        }
        for (const LampRecord& lamp : choice.lamps) {
            logLine("holding the lamp " + text::shown(lamp.id) + " (" + text::shown(lamp.path) + ")");
            (void)sessions.add(lamp);
        }
    }
    std::vector<sources::HostLamp> held;
    sessions.forEach([&](const std::string& id, Session& session) {
        const LampRecord* record = sessions.record(id);
        held.push_back({id, &session, record ? std::optional<LampRecord>(*record) : std::nullopt});
    });
    // Goes first: its threads post to jobs and its sources are the sessions'.
    const std::unique_ptr<sources::SignalsHost> host = std::move(loaded.host);
    host->attach(std::move(held), jobs);
    sessions.start();
    kept.restore();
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
            // What the next start gets is what the sessions held, not the put-back.
            kept.stop();
            sessions.stop();
            return 0;
        }
        if (fds[1].revents & POLLIN) jobs.runAll();
        if ((fds[5].revents & POLLIN) && reloads.take() != 0) {
            for (const std::string& line : host->reload(places).lines) logLine(line);
            if (const auto port = host->webhookPort(); port != 0)
                logLine("webhook on port " + std::to_string(port));
        }
        if (fds[2].revents & POLLIN) {
            std::uint64_t expirations = 0;
            (void)!::read(timer.get(), &expirations, sizeof expirations);
            sessions.tick();
        }
        // A lamp plugged back in shows again what the session shows.
        if ((fds[3].revents & POLLIN) && lampWatch->changed()) {
            sessions.lampsChanged();
            relooksLeft = kLooksAfterChange;
            constexpr long kEvery = std::chrono::nanoseconds(kLookAgainEvery).count();
            const itimerspec every{{0, kEvery}, {0, kEvery}};
            ::timerfd_settime(relook.get(), 0, &every, nullptr);
        }
        if (fds[4].revents & POLLIN) {
            std::uint64_t expirations = 0;
            (void)!::read(relook.get(), &expirations, sizeof expirations);
            sessions.lampsChanged();
            if (--relooksLeft <= 0) {
                const itimerspec off{};
                ::timerfd_settime(relook.get(), 0, &off, nullptr);
            }
        }
    }
}
