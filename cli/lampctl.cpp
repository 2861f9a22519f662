#include "cli/lampctl.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cli/foreground_wait.h"
#include "cli/json_output.h"
#include "cli/lamp_memory.h"
#include "cli/udev_rule.h"
#include "handover/client.h"
#include "handover/tray_or_own.h"
#include "lamp/duration.h"
#include "lamp/lamp_record.h"
#include "lamp/lamp_selector.h"
#include "lamp/lamp_service.h"
#include "lamp/session/session.h"
#include "lamp/session/timed_signal.h"
#include "lamp/single_interface.h"
#include "text/outside_text.h"

namespace tavirel::cli {

namespace {

std::string hex(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*x", digits, value);
    return text;
}

std::string bytes(const LampInfo& info) {
    std::string text;
    for (std::uint8_t byte : info) {
        char two[4];
        std::snprintf(two, sizeof two, "%02x", byte);
        if (!text.empty()) text += ' ';
        text += two;
    }
    return text;
}

// Why --device's interface is no lamp, in the words of the line that says so.
std::string_view missReason(OpenFailure failure) {
    switch (failure) {
        case OpenFailure::Missing: return "no such device";
        case OpenFailure::NoAccess:
        case OpenFailure::Failed: return "cannot be opened";
        case OpenFailure::None:
        case OpenFailure::NotHid: break;
    }
    return "not a lamp";
}

int noAccess(std::string_view path, LazyStream& err) {
    err << "lampctl: " << noAccessLine(path) << '\n';
    return kExitNoAccess;
}

// A lamp a selector chose, as its failure line names it: its path, and how
// else it is known where that is not its path ("/dev/hidraw1 (serial:A1)").
std::string lampName(const LampRecord& record) {
    std::string name = text::shown(record.path);
    if (const std::string selector = selectorOf(record); selector != record.path)
        name += " (" + text::shown(selector) + ")";
    return name;
}

// No lamp opened: the search's own account of why, on one line. chosen: the
// lamp a selector chose, else the first lamp was looked for.
int absent(const LampDevice& lamp, const LampRecord* chosen, LazyStream& err) {
    if (lamp.deniedLamp()) return noAccess(*lamp.deniedLamp(), err);
    if (chosen) {
        const OpenFailure failure = lamp.lastMiss() ? lamp.lastMiss()->failure : OpenFailure::Missing;
        // A path that the list did not name (so no ids say it is a lamp) but
        // that this user may not open: permission is still the cause to name.
        if (failure == OpenFailure::NoAccess) return noAccess(chosen->path, err);
        err << "lampctl: no lamp at " << text::shown(chosen->path) << ": " << missReason(failure) << '\n';
    } else {
        err << "lampctl: no lamp found\n";
    }
    return kExitLampFailure;
}

int failed(CommandResult result, const LampDevice* lamp, const LampRecord* chosen, LazyStream& err) {
    switch (result) {
        case CommandResult::Done: return kExitDone;
        case CommandResult::NoLamp:
        case CommandResult::NoAccess:
            if (lamp) return absent(*lamp, chosen, err);
            // The tray's answer names no path.
            if (result == CommandResult::NoAccess) {
                err << "lampctl: the tray program: " << noAccessLine({}) << '\n';
                return kExitNoAccess;
            }
            err << "lampctl: no lamp found\n";
            return kExitLampFailure;
        case CommandResult::WriteFailed:
            if (chosen) {
                err << "lampctl: writing to the lamp at " << lampName(*chosen)
                    << " failed (was it pulled out?)\n";
            } else {
                err << "lampctl: writing to the lamp failed (was it pulled out?)\n";
            }
            return kExitLampFailure;
    }
    return kExitLampFailure;
}

// The exit status of a run over several lamps: done only when every one
// took the command; a lamp missing or failing outweighs one this user may
// not open, which needs the udev rule rather than a look at the lamps.
class Statuses {
public:
    void add(int status) {
        if (status == kExitDone) return;
        if (status_ == kExitDone || status == kExitLampFailure) status_ = status;
    }
    [[nodiscard]] int status() const { return status_; }

private:
    int status_ = kExitDone;
};

void showTray(const TrayReport& tray, LazyStream& out) {
    if (!tray.asked) return;
    if (!tray.status) {
        out << "tray     not running\n";
        return;
    }
    out << "tray     running, shows " << pictureName(tray.status->indicator) << ", auto off "
        << (tray.status->autoOff ? "on" : "off") << '\n';
    // Only a running tray knows: it has seen every report since it started.
    if (tray.status->lights) out << "lights   " << describeLights(*tray.status->lights) << '\n';
    if (!tray.status->active) return;
    if (tray.status->active->empty()) out << "signals  none\n";
    // The holder first, as the tray shows them.
    bool first = true;
    for (const handover::TraySignal& signal : *tray.status->active) {
        out << (first ? "signals  " : "         ") << signal.name << ": " << signal.command << ", priority "
            << signal.priority;
        if (signal.secondsLeft)
            out << ", " << formatDuration(std::chrono::seconds(*signal.secondsLeft)) << " left";
        // What the tip says of it: a feed's verdict with the failing projects.
        if (!signal.reason.empty()) out << " \u2014 " << signal.reason;
        out << '\n';
        first = false;
    }
    // What the tip adds: a feed that cannot be read.
    first = true;
    for (const std::string& note : tray.status->notes) {
        out << (first ? "notes    " : "         ") << note << '\n';
        first = false;
    }
}

// Opens the first lamp platform lists, reads what status shows of it and
// closes it again; nullopt when none opened.
std::optional<LampStatus> readStatus(LampDevice& lamp) {
    if (!lamp.findLamp()) return std::nullopt;
    const bool infoRead = lamp.readLampInfo();
    LampStatus status{lamp.path(),   lamp.attributes(),
                      lamp.layout(), infoRead ? std::optional(lamp.info()) : std::nullopt,
                      std::nullopt,  lamp.driver()};
    lamp.closeLamp();
    return status;
}

void printStatus(const LampStatus& status, bool showRecord, LazyStream& out) {
    out << "lamp     " << text::shown(status.path) << '\n';
    if (status.record && showRecord) {
        if (status.record->listed()) out << "index    " << status.record->index << '\n';
        if (!status.record->serial.empty()) out << "serial   " << text::shown(status.record->serial) << '\n';
        if (!status.record->port.empty()) out << "port     " << text::shown(status.record->port) << '\n';
    }
    if (status.attributes) {
        out << "vendor   " << hex(status.attributes->vendorId, 4) << '\n';
        out << "product  " << hex(status.attributes->productId, 4) << '\n';
    }
    // Only our own lamp has a layout and an info report; any other is named.
    if (status.driver && status.driver->family != drivers::Family::SignalLamp) {
        out << "model    " << status.driver->maker << ' ' << status.driver->model << '\n';
        return;
    }
    out << "layout   " << hex(status.layout, 4) << '\n';
    out << "info     " << (status.info ? bytes(*status.info) : std::string("(read failed)")) << '\n';
}

// The tray drove the lamp: what lampctl kept of it no longer holds. lamp:
// the id of a lamp a selector chose.
handover::TrayOrOwn trayOrOwn(const Invocation& invocation, std::optional<std::string> lamp = std::nullopt) {
    return handover::TrayOrOwn(invocation.direct, std::move(lamp), [] {
        if (const auto memory = LampMemory::ofSession()) memory->forgetAll();
    });
}

int showStatus(const Invocation& invocation, HidPlatform& platform, LazyStream& out, LazyStream& err) {
    TrayReport tray;
    if (const auto choice = trayOrOwn(invocation); choice.followsTray()) tray = {true, choice.status()};
    // The tray line comes first: it is worth having when no lamp is found.
    if (!invocation.json) showTray(tray, out);
    LampDevice lamp(platform);
    const auto status = readStatus(lamp);
    if (!status) {
        // Scripts get their object even then, with "lamp": null.
        if (invocation.json) out << statusJson(std::nullopt, tray, lamp.deniedLamp()) << '\n';
        return absent(lamp, nullptr, err);
    }
    if (invocation.json) {
        out << statusJson(*status, tray) << '\n';
    } else {
        printStatus(*status, false, out);
    }
    return kExitDone;
}

// status of the lamps selectors chose: a block each, in the list's order.
int showChosenStatus(const Invocation& invocation, HidPlatform& platform,
                     const std::vector<LampRecord>& chosen, LazyStream& out, LazyStream& err) {
    std::vector<LampStatus> found;
    std::optional<std::string> denied;
    Statuses statuses;
    bool printed = false;  // a block is out: the next is set off by a blank line
    for (const LampRecord& record : chosen) {
        // What the tray shows of a lamp it holds comes first, as without a
        // selector.
        TrayReport tray;
        if (auto shown = trayOrOwn(invocation, record.id).status()) tray = {true, std::move(shown)};
        if (!invocation.json && tray.asked) {
            if (printed) out << '\n';
            showTray(tray, out);
            printed = true;
        }
        SingleInterfacePlatform view(platform, record);
        LampDevice lamp(view);
        auto status = readStatus(lamp);
        if (!status) {
            if (!denied) denied = lamp.deniedLamp();
            statuses.add(absent(lamp, &record, err));
            continue;
        }
        status->record = record;
        if (!invocation.json) {
            if (printed && !tray.asked) out << '\n';
            printStatus(*status, invocation.showRecords, out);
            printed = true;
        }
        found.push_back(std::move(*status));
    }
    if (invocation.json) out << statusJson(found, found.empty() ? denied : std::nullopt) << '\n';
    return statuses.status();
}

std::string cell(const std::string& text) {
    return text.empty() ? std::string("-") : text::shown(text);
}

// One row a lamp, its columns lined up; an empty field is "-".
void printTable(const std::vector<LampRecord>& lamps, LazyStream& out) {
    std::vector<std::array<std::string, 6>> rows{{"INDEX", "MAKER", "MODEL", "SERIAL", "PORT", "PATH"}};
    for (const LampRecord& lamp : lamps) {
        rows.push_back({std::to_string(lamp.index), cell(lamp.maker), cell(lamp.model), cell(lamp.serial),
                        cell(lamp.port), cell(lamp.path)});
    }
    std::array<std::size_t, 6> widths{};
    for (const auto& row : rows) {
        for (std::size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], row[i].size());
    }
    for (const auto& row : rows) {
        std::string line;
        for (std::size_t i = 0; i + 1 < row.size(); ++i)
            line += row[i] + std::string(widths[i] - row[i].size() + 2, ' ');
        out << line << row.back() << '\n';
    }
}

// Every lamp this user can drive: the lamps one listing names, each opened
// once to be sure it is one.
int listAll(const Invocation& invocation, HidPlatform& platform, LazyStream& out, LazyStream& err) {
    std::vector<LampRecord> lamps;
    std::optional<std::string> denied;
    for (LampRecord& record : lampRecords(platform)) {
        const auto opened = platform.open(record.path);
        if (opened.device && drivers::recognise(*opened.device, [&record] {
                return drivers::DeviceStrings{record.identity.product, record.identity.serial};
            })) {
            lamps.push_back(std::move(record));
        } else if (opened.failure == OpenFailure::NoAccess && !denied) {
            denied = record.path;
        }
    }
    if (invocation.json) {
        out << listJson(lamps, lamps.empty() ? denied : std::nullopt) << '\n';
    } else if (!lamps.empty()) {
        printTable(lamps, out);
    }
    if (!lamps.empty()) return kExitDone;
    if (denied) return noAccess(*denied, err);
    err << "lampctl: no lamp found\n";
    return kExitLampFailure;
}

// Where the lights of a lamp come from when this run starts: what an earlier
// lampctl kept for it.
LampService::Recall recallFrom(const std::optional<LampMemory>& memory) {
    if (!memory) return {};
    return [&memory](const std::string& path, const std::optional<std::string>& plugging) {
        return memory->recall(path, plugging);
    };
}

// Under the plugging-in of the lamp the service drove last.
void keepLights(const std::optional<LampMemory>& memory, const LampService& service, const Lights& lights) {
    if (memory && !service.lightsPath().empty()) {
        memory->keep(service.lightsPath(), service.lightsPlugging(), lights);
    }
}

// One lamp to drive: the platform to search (the whole bus, or a view of
// the one interface a selector chose) and, when chosen, its record.
struct Target {
    HidPlatform& platform;
    const LampRecord* chosen = nullptr;
};

// A lamp that goes dark by itself unless it is sent reports again and again:
// once lit by a one-shot command, say so, and which programs keep it lit (a
// session sends them: lamp/host_timing.h).
void warnOfKeepAlive(const LampService& service, LazyStream& err) {
    const drivers::Driver* driver = service.lightsDriver();
    if (!driver || driver->keepAlive.count() == 0) return;
    const Lights& lights = service.lights();
    const bool lit = std::any_of(kColours.begin(), kColours.end(), [&](Colour colour) {
        return lights.of(colour) == LightState::On || lights.of(colour) == LightState::Blink;
    });
    if (!lit) return;
    err << "lampctl: the " << driver->maker << ' ' << driver->model << " goes dark about "
        << formatDuration(std::chrono::duration_cast<std::chrono::seconds>(driver->keepAlive))
        << " after its last report; to keep it lit, run the tray program or tavireld, or use --for "
           "DURATION\n";
}

int runOperation(const Invocation& invocation, std::span<const Target> targets, LazyStream& err) {
    const auto memory = LampMemory::ofSession();
    Statuses statuses;
    for (const Target& target : targets) {
        LampService service(target.platform);
        // With what was lit before, a --no-auto-off command leaves the whole
        // picture known, and a later --for can put it back.
        service.recallWith(recallFrom(memory));
        const CommandResult result = service.run(invocation.operation, invocation.autoOff);
        keepLights(memory, service, service.lights());
        if (result == CommandResult::Done) warnOfKeepAlive(service, err);
        statuses.add(failed(result, &service.lamp(), target.chosen, err));
    }
    return statuses.status();
}

// A session of this process's own, for the one timed signal: it shows the
// command, and at the end puts back what the memory says was lit.
class TimedShell : public SessionShell {
public:
    void showPicture(IndicatorState) override {}
    void sessionChanged(unsigned) override {}
    void endProgram() override {}
    void wakeAt(std::optional<SessionClock::time_point> when) override { wake = when; }

    std::optional<SessionClock::time_point> wake;
};

// One lamp's session for a timed signal, and what it last answered.
struct TimedLamp {
    // Nobody keeps lampctl's signal once it has gone: a stop puts back.
    explicit TimedLamp(const Target& target)
        : chosen(target.chosen), session(target.platform, shell, EndPolicy::PutBack) {}

    const LampRecord* chosen;
    TimedShell shell;
    Session session;
    CommandResult result = CommandResult::NoLamp;

    [[nodiscard]] Session::Done heard() {
        return [this](const Session::Outcome& outcome) {
            if (outcome.result) result = *outcome.result;
        };
    }
};

// No program keeps the time: lampctl does, in the foreground, for every lamp
// at once.
int runTimedHere(const Invocation& invocation, std::span<const Target> targets, LazyStream& err) {
    // Before the lamp is touched, so that no stop can fall between the
    // command and the wait.
    const auto wait = ForegroundWait::begin();
    if (!wait) {
        err << "lampctl: --for is not available on this system yet: neither the tray program nor lampctl "
               "keeps the time here\n";
        return kExitUsage;
    }
    const auto memory = LampMemory::forPutBack(err);
    const LampCommand command{invocation.operation, invocation.autoOff};
    Statuses statuses;
    std::vector<std::unique_ptr<TimedLamp>> shown;
    for (const Target& target : targets) {
        auto lamp = std::make_unique<TimedLamp>(target);
        Session& session = lamp->session;
        session.recallLightsWith(recallFrom(memory));
        // The lamp is looked for first, sending nothing: its lights are
        // recalled then, and are what the signal covers and what comes back.
        (void)session.probeNow();
        (void)session.setSignal(timedSignal(command, session.now() + *invocation.lasting), lamp->heard());
        keepLights(memory, session.lamp(), session.view().lights);
        if (lamp->result != CommandResult::Done) {
            statuses.add(failed(lamp->result, &session.lamp().lamp(), lamp->chosen, err));
            continue;
        }
        shown.push_back(std::move(lamp));
    }
    if (shown.empty()) return statuses.status();
    // Its time up (each session's tick ends it) or a stop (the end policy
    // puts back): either way what was lit before comes back, and the
    // put-back's outcome is the exit status.
    for (;;) {
        std::optional<SessionClock::time_point> next;
        bool active = false;
        for (const auto& lamp : shown) {
            if (lamp->session.view().active.empty()) continue;
            active = true;
            if (lamp->shell.wake) next = next ? std::min(*next, *lamp->shell.wake) : *lamp->shell.wake;
        }
        if (!active) break;
        const bool stopped = !next || wait->stoppedBefore(*next);
        for (const auto& lamp : shown) {
            if (lamp->session.view().active.empty()) continue;
            // A wake a little early ends nothing, and the wait goes on.
            if (stopped) {
                (void)lamp->session.stop(lamp->heard());
            } else {
                (void)lamp->session.tick(lamp->heard());
            }
        }
        if (stopped) break;
    }
    for (const auto& lamp : shown) {
        keepLights(memory, lamp->session.lamp(), lamp->session.view().lights);
        statuses.add(failed(lamp->result, &lamp->session.lamp().lamp(), lamp->chosen, err));
    }
    return statuses.status();
}

// The command (a timed state lives in the program that keeps the time) to
// the tray: its first lamp, or the lamp chosen; nullopt when the tray does
// not take it and lampctl drives the lamp itself.
std::optional<int> handToTray(const Invocation& invocation, const LampRecord* chosen, LazyStream& err) {
    const handover::TrayOrOwn tray =
        trayOrOwn(invocation, chosen ? std::optional<std::string>(chosen->id) : std::nullopt);
    const LampCommand command{invocation.operation, invocation.autoOff};
    const auto answer = invocation.lasting ? tray.timed(command, *invocation.lasting) : tray.command(command);
    if (!answer) return std::nullopt;
    if (answer->result) return failed(*answer->result, nullptr, chosen, err);
    // The command may have run: running it again here could show it twice.
    err << "lampctl: the tray program did not "
        << (invocation.lasting ? "take the timed state" : "carry out the command")
        << (chosen ? " for the lamp at " + lampName(*chosen) : std::string()) << ": " << answer->error
        << '\n';
    return kExitLampFailure;
}

}  // namespace

std::optional<int> runThroughTray(const Invocation& invocation, LazyStream& err) {
    if (invocation.request != Request::Operation || !invocation.lamps.empty()) return std::nullopt;
    return handToTray(invocation, nullptr, err);
}

namespace {

// A lamp command or status on the lamps selectors chose, out of one listing
// of the bus: each chosen lamp is then opened at its path, and still checked
// to be a lamp, through a view that lists nothing afresh.
int runChosen(const Invocation& invocation, HidPlatform& platform, LazyStream& out, LazyStream& err) {
    const LampChoice choice = chooseLamps(lampRecords(platform), invocation.lamps);
    if (choice.refused()) {
        if (invocation.json) out << statusJson(std::vector<LampStatus>{}) << '\n';
        err << "lampctl: " << choice.refusal << '\n';
        return kExitLampFailure;
    }
    if (invocation.request == Request::Status)
        return showChosenStatus(invocation, platform, choice.lamps, out, err);
    // Each lamp the running tray holds goes to it; the others are driven here.
    Statuses statuses;
    std::vector<SingleInterfacePlatform> views;
    views.reserve(choice.lamps.size());
    std::vector<Target> targets;
    for (const LampRecord& record : choice.lamps) {
        if (const auto status = handToTray(invocation, &record, err)) {
            statuses.add(*status);
            continue;
        }
        views.emplace_back(platform, record);
        targets.push_back({views.back(), &record});
    }
    if (targets.empty()) return statuses.status();
    statuses.add(invocation.lasting ? runTimedHere(invocation, targets, err)
                                    : runOperation(invocation, targets, err));
    return statuses.status();
}

}  // namespace

int runInvocation(const Invocation& invocation, HidPlatform& platform, LazyStream& out, LazyStream& err) {
    const bool chosen = !invocation.lamps.empty();
    const Target first{platform};
    switch (invocation.request) {
        case Request::Operation:
            if (chosen) return runChosen(invocation, platform, out, err);
            if (invocation.lasting) return runTimedHere(invocation, {&first, 1}, err);
            return runOperation(invocation, {&first, 1}, err);
        case Request::Status:
            if (chosen) return runChosen(invocation, platform, out, err);
            return showStatus(invocation, platform, out, err);
        case Request::List: return listAll(invocation, platform, out, err);
        case Request::Help: out << helpText(); return kExitDone;
        case Request::Version: out << "lampctl " << TAVIREL_VERSION << '\n'; return kExitDone;
        case Request::UdevRule: out << udevRule(); return kExitDone;
    }
    return kExitUsage;
}

}  // namespace tavirel::cli
