// The lamp as every program drives it: one short exchange per command (find,
// read info, send, close) and the lights the accepted reports leave lit.
// lampctl, tavirel-mqtt and the trays' controller all run commands here; it
// knows nothing of pictures, menus or windows.
#pragma once

#include "lamp/command_result.h"
#include "lamp/host_timing.h"
#include "lamp/lamp_device.h"
#include "lamp/lights.h"
#include "lamp/operations.h"

#include <functional>
#include <optional>
#include <string>

namespace tavirel {

class LampService {
public:
    explicit LampService(HidPlatform& platform) : lamp_(platform) {}

    // Runs one lamp operation. autoOff: On and Blink first put every light
    // out. A failed write ends the command at once. beforeClose hears the
    // outcome while the lamp is still open, so a tray shows its picture
    // before the handle goes, as the exchange has always run.
    using Outcome = std::function<void(CommandResult)>;
    CommandResult run(Operation operation, bool autoOff, const Outcome& beforeClose = {});

    // Looks for the lamp and reads its info, sending nothing. False when there
    // is none.
    bool probe();

    [[nodiscard]] const Lights& lights() const { return lights_; }
    // What the commands run here asked the lamp to show, whether or not it
    // took them (it may have been pulled out): what to show again when it
    // comes back. The same as lights() while the lamp takes every report.
    [[nodiscard]] const Lights& wanted() const { return wanted_; }
    // Another program drove the lamp: every light unknown until the next
    // command here sets it.
    void forgetLights() {
        lights_.forget();
        wanted_.forget();
    }
    // What an earlier run of this process knew: the lights of the lamp at
    // path. Which plugging-in that was is not carried over: the next lamp
    // found at that path is taken for it.
    void adopt(std::string path, const Lights& lights) {
        lastPath_ = std::move(path);
        lastPlugging_.reset();
        pluggingAdopted_ = true;
        lights_ = lights;
        wanted_ = lights;
    }
    [[nodiscard]] const std::string& lightsPath() const { return lastPath_; }
    // The driver row of that lamp; nullptr when no lamp answered last.
    [[nodiscard]] const drivers::Driver* lightsDriver() const { return lastDriver_; }

    // What the host must time for the lamp of the last command
    // (lamp/host_timing.h): when its next report is due, and sending it; a
    // program that keeps the lamp calls runTimed on its timer at that time.
    // A program that does says so (setHostTimed): only then does a blink on
    // a lamp that cannot flash itself flash; otherwise it shows steady.
    // clock: the program's own, which its timer keeps (by default the
    // steady clock).
    using TimingClock = std::function<HostTiming::Clock::time_point()>;
    // Only lamps of this row are looked for (LampDevice::acceptOnly).
    void driveOnly(const drivers::Driver& row) { lamp_.acceptOnly(&row); }
    void setHostTimed(bool timed, TimingClock clock = {}) {
        hostTimed_ = timed;
        timingClock_ = std::move(clock);
    }
    [[nodiscard]] std::optional<HostTiming::Clock::time_point> timedDue() const { return timing_.nextDue(); }
    CommandResult runTimed();
    // Which plugging-in of that lamp (HidDevice::plugging); nullopt when the
    // adapter cannot tell, or the lights were adopted and no lamp has
    // answered since.
    [[nodiscard]] const std::optional<std::string>& lightsPlugging() const { return lastPlugging_; }
    // What another process (an earlier lampctl) knew of the lamp at a path:
    // asked whenever a lamp other than the last one answers, instead of
    // starting from nothing, with the plugging-in that answered, so that
    // what was known of an earlier one is not taken for it. nullopt: nothing
    // is known of it.
    using Recall = std::function<std::optional<Lights>(const std::string& path,
                                                       const std::optional<std::string>& plugging)>;
    void recallWith(Recall recall) { recall_ = std::move(recall); }
    // The lamp of the last command, closed again (its layout, its info).
    [[nodiscard]] const LampDevice& lamp() const { return lamp_; }

private:
    // Opens the lamp and reads its info; the lights are forgotten when no
    // lamp, or another one, answers.
    bool open();
    // An operation on a lamp of one light: the state it is to show, sent whole.
    CommandResult runOneLight(Operation operation);
    // Sends a one-light lamp a state; false (its light then unknown) when a
    // report was not taken.
    bool sendState(const drivers::OneLightState& state);

    LampDevice lamp_;
    Lights lights_;
    Lights wanted_;
    // The lamp the lights belong to: its path and which plugging-in of it.
    std::string lastPath_;
    const drivers::Driver* lastDriver_ = nullptr;
    HostTiming timing_;
    bool hostTimed_ = false;
    TimingClock timingClock_;
    std::optional<std::string> lastPlugging_;
    bool pluggingAdopted_ = false;  // lastPlugging_ is to be learnt from the next open
    Recall recall_;
};

}  // namespace tavirel
