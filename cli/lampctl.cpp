#include "cli/lampctl.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

#include "cli/foreground_wait.h"
#include "cli/json_output.h"
#include "cli/lamp_memory.h"
#include "cli/udev_rule.h"
#include "handover/client.h"
#include "handover/tray_or_own.h"
#include "lamp/duration.h"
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

int noAccess(std::string_view path, std::ostream& err) {
    err << "lampctl: cannot open the lamp at " << text::shown(path) << ": permission denied; " << kNoAccessFix
        << '\n';
    return kExitNoAccess;
}

// No lamp opened: the search's own account of why, on one line.
int absent(const LampDevice& lamp, const Invocation& invocation, std::ostream& err) {
    if (lamp.deniedLamp()) return noAccess(*lamp.deniedLamp(), err);
    if (invocation.devicePath) {
        const OpenFailure failure = lamp.lastMiss() ? lamp.lastMiss()->failure : OpenFailure::Missing;
        // A path that hidapi does not list (so no ids say it is a lamp) but
        // that this user may not open: permission is still the cause to name.
        if (failure == OpenFailure::NoAccess) return noAccess(*invocation.devicePath, err);
        err << "lampctl: no lamp at " << text::shown(*invocation.devicePath) << ": " << missReason(failure)
            << '\n';
    } else {
        err << "lampctl: no lamp found\n";
    }
    return kExitLampFailure;
}

int failed(CommandResult result, const LampDevice* lamp, const Invocation& invocation, std::ostream& err) {
    switch (result) {
        case CommandResult::Done: return kExitDone;
        case CommandResult::NoLamp:
        case CommandResult::NoAccess:
            if (lamp) return absent(*lamp, invocation, err);
            // The tray's answer names no path.
            if (result == CommandResult::NoAccess) {
                err << "lampctl: the tray program may not open the lamp: permission denied; " << kNoAccessFix
                    << '\n';
                return kExitNoAccess;
            }
            err << "lampctl: no lamp found\n";
            return kExitLampFailure;
        case CommandResult::WriteFailed:
            err << "lampctl: writing to the lamp failed (was it pulled out?)\n";
            return kExitLampFailure;
    }
    return kExitLampFailure;
}

void showTray(const TrayReport& tray, std::ostream& out) {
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
        out << '\n';
        first = false;
    }
}

// The tray drove the lamp: what lampctl kept of it no longer holds.
handover::TrayOrOwn trayOrOwn(const Invocation& invocation) {
    return handover::TrayOrOwn(invocation.direct, [] {
        if (const auto memory = LampMemory::ofSession()) memory->forgetAll();
    });
}

int showStatus(const Invocation& invocation, HidPlatform& platform, std::ostream& out, std::ostream& err) {
    TrayReport tray;
    if (const auto choice = trayOrOwn(invocation); choice.followsTray()) tray = {true, choice.status()};
    // The tray line comes first: it is worth having when no lamp is found.
    if (!invocation.json) showTray(tray, out);
    LampDevice lamp(platform);
    if (lamp.findLamp() != 0) {
        // Scripts get their object even then, with "lamp": null.
        if (invocation.json) out << statusJson(std::nullopt, tray, lamp.deniedLamp()) << '\n';
        return absent(lamp, invocation, err);
    }
    const bool infoRead = lamp.readLampInfo();
    const auto attributes = lamp.attributes();
    if (invocation.json) {
        out << statusJson(LampStatus{lamp.path(), attributes, lamp.layout(),
                                     infoRead ? std::optional(lamp.info()) : std::nullopt},
                          tray)
            << '\n';
        lamp.closeLamp();
        return kExitDone;
    }
    out << "lamp     " << text::shown(lamp.path()) << '\n';
    if (attributes) {
        out << "vendor   " << hex(attributes->vendorId, 4) << '\n';
        out << "product  " << hex(attributes->productId, 4) << '\n';
    }
    // Only our own lamp has a layout and an info report; any other is named.
    if (lamp.driver()->family != drivers::Family::SignalLamp) {
        out << "model    " << lamp.driver()->maker << ' ' << lamp.driver()->model << '\n';
        lamp.closeLamp();
        return kExitDone;
    }
    out << "layout   " << hex(lamp.layout(), 4) << '\n';
    out << "info     " << (infoRead ? bytes(lamp.info()) : std::string("(read failed)")) << '\n';
    lamp.closeLamp();
    return kExitDone;
}

int listAll(const Invocation& invocation, HidPlatform& platform, std::ostream& out, std::ostream& err) {
    const auto lamps = listLamps(platform);
    // Only when none opens: a second look names a lamp this user may not open.
    LampDevice search(platform);
    if (lamps.empty()) static_cast<void>(search.findLamp());
    if (invocation.json) {
        out << listJson(lamps, search.deniedLamp()) << '\n';
    } else {
        for (const auto& path : lamps) out << text::shown(path) << '\n';
    }
    if (lamps.empty()) return absent(search, invocation, err);
    return kExitDone;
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

// A lamp that goes dark by itself unless it is sent reports again and again:
// once lit from here, say so, and how to keep it lit. (No program sends them
// for it yet: docs/lamps.md.)
void warnOfKeepAlive(const LampService& service, std::ostream& err) {
    const drivers::Driver* driver = service.lightsDriver();
    if (!driver || driver->keepAlive.count() == 0) return;
    const Lights& lights = service.lights();
    const bool lit = std::any_of(kColours.begin(), kColours.end(), [&](Colour colour) {
        return lights.of(colour) == LightState::On || lights.of(colour) == LightState::Blink;
    });
    if (!lit) return;
    err << "lampctl: the " << driver->maker << ' ' << driver->model << " goes dark about "
        << formatDuration(std::chrono::duration_cast<std::chrono::seconds>(driver->keepAlive))
        << " after its last report; to keep it lit, send a command again within that time\n";
}

int runOperation(const Invocation& invocation, HidPlatform& platform, std::ostream& err) {
    const auto memory = LampMemory::ofSession();
    LampService service(platform);
    // With what was lit before, a --no-auto-off command leaves the whole
    // picture known, and a later --for can put it back.
    service.recallWith(recallFrom(memory));
    const CommandResult result = service.run(invocation.operation, invocation.autoOff);
    keepLights(memory, service, service.lights());
    if (result == CommandResult::Done) warnOfKeepAlive(service, err);
    return failed(result, &service.lamp(), invocation, err);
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

// No program keeps the time: lampctl does, in the foreground.
int runTimedHere(const Invocation& invocation, HidPlatform& platform, std::ostream& err) {
    // Before the lamp is touched, so that no stop can fall between the
    // command and the wait.
    const auto wait = ForegroundWait::begin();
    if (!wait) {
        err << "lampctl: --for is not available on this system yet: neither the tray program nor lampctl "
               "keeps the time here\n";
        return kExitUsage;
    }
    const auto memory = LampMemory::ofSession();
    TimedShell shell;
    // Nobody keeps lampctl's signal once it has gone: a stop puts back.
    Session session(platform, shell, EndPolicy::PutBack);
    session.recallLightsWith(recallFrom(memory));
    CommandResult result = CommandResult::NoLamp;
    const auto heard = [&result](const Session::Outcome& outcome) {
        if (outcome.result) result = *outcome.result;
    };
    // The lamp is looked for first, sending nothing: its lights are recalled
    // then, and are what the signal covers and what comes back.
    (void)session.probeNow();
    const LampCommand command{invocation.operation, invocation.autoOff};
    (void)session.setSignal(timedSignal(command, session.now() + *invocation.lasting), heard);
    keepLights(memory, session.lamp(), session.view().lights);
    if (result != CommandResult::Done) return failed(result, &session.lamp().lamp(), invocation, err);
    // Its time up (the session's tick ends it) or a stop (the end policy
    // puts back): either way what was lit before comes back, and the
    // put-back's outcome is the exit status.
    while (!session.view().active.empty()) {
        if (!shell.wake || wait->stoppedBefore(*shell.wake)) {
            (void)session.stop(heard);
            break;
        }
        // A wake a little early ends nothing, and the wait goes on.
        (void)session.tick(heard);
    }
    keepLights(memory, session.lamp(), session.view().lights);
    return failed(result, &session.lamp().lamp(), invocation, err);
}

// A timed state lives in the program that keeps the time: the tray when one
// runs, else lampctl itself.
std::optional<int> runTimedInTray(const Invocation& invocation, std::ostream& err) {
    const auto answer =
        trayOrOwn(invocation).timed({invocation.operation, invocation.autoOff}, *invocation.lasting);
    if (!answer) return std::nullopt;
    if (answer->result) return failed(*answer->result, nullptr, invocation, err);
    err << "lampctl: the tray program did not take the timed state: " << answer->error << '\n';
    return kExitLampFailure;
}

}  // namespace

std::optional<int> runThroughTray(const Invocation& invocation, std::ostream& err) {
    if (invocation.request != Request::Operation) return std::nullopt;
    if (invocation.lasting) return runTimedInTray(invocation, err);
    const auto answer = trayOrOwn(invocation).command({invocation.operation, invocation.autoOff});
    if (!answer) return std::nullopt;
    if (answer->result) return failed(*answer->result, nullptr, invocation, err);
    // The command may have run: running it again here could show it twice.
    err << "lampctl: the tray program did not carry out the command: " << answer->error << '\n';
    return kExitLampFailure;
}

int runInvocation(const Invocation& invocation, HidPlatform& platform, std::ostream& out, std::ostream& err) {
    // --device narrows the bus to that one interface; the search that follows
    // is the usual one, so it must still be a lamp.
    std::optional<SingleInterfacePlatform> chosen;
    if (invocation.devicePath) chosen.emplace(platform, *invocation.devicePath);
    HidPlatform& searched = chosen ? static_cast<HidPlatform&>(*chosen) : platform;
    switch (invocation.request) {
        case Request::Operation:
            if (invocation.lasting) return runTimedHere(invocation, searched, err);
            return runOperation(invocation, searched, err);
        case Request::Status: return showStatus(invocation, searched, out, err);
        case Request::List: return listAll(invocation, platform, out, err);
        case Request::Help: out << helpText(); return kExitDone;
        case Request::Version: out << "lampctl " << TAVIREL_VERSION << '\n'; return kExitDone;
        case Request::UdevRule: out << udevRule(); return kExitDone;
    }
    return kExitUsage;
}

}  // namespace tavirel::cli
