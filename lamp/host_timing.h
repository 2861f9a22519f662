// What a lamp that a program keeps showing something needs from the host
// between two commands: a lamp that goes dark by itself (Kuando) needs its
// state again within its time; a lamp that cannot flash by itself
// (blink(1), Luxafor Flag) needs its on and off phases sent. Pure: the
// program's timer asks when the next report is due and which state it
// carries, sends it, and says so; no clock is read here.
#pragma once

#include "lamp/drivers/driver.h"

#include <chrono>
#include <optional>

namespace tavirel {

class HostTiming {
public:
    using Clock = std::chrono::steady_clock;

    // A host-timed blink: lit this long, then dark this long (1 Hz).
    static constexpr std::chrono::milliseconds kBlinkPhase{500};

    // The lamp of this row took this state at that time (a command). A
    // flashing state the lamp cannot flash itself starts with its lit phase.
    void shown(const drivers::Driver& driver, const drivers::OneLightState& state, Clock::time_point at);
    // Nothing to time any more: the lamp went dark, left, or its holder ended.
    void stop() { due_.reset(); }

    // When the next report is due; nullopt when none is (dark, or a lamp
    // that needs nothing between commands).
    [[nodiscard]] std::optional<Clock::time_point> nextDue() const { return due_; }
    // The state to send now that it is due, and the next due time after it.
    // Phases keep to the times the blink started at, however late a report
    // went out, so a late one does not shift the ones after it.
    [[nodiscard]] drivers::OneLightState take();

private:
    // How long before the lamp's own time runs out its state goes again:
    // two thirds of it, so a report late by a third still keeps it lit.
    [[nodiscard]] std::chrono::milliseconds keepAlivePeriod() const;

    const drivers::Driver* driver_ = nullptr;
    drivers::OneLightState state_;  // what the lamp is to show
    bool hostBlink_ = false;        // state_ flashes, timed here
    bool litPhase_ = true;          // the phase the next report starts (host blink)
    std::optional<Clock::time_point> due_;
};

}  // namespace tavirel
