#include "lamp/host_timing.h"

namespace tavirel {

void HostTiming::shown(const drivers::Driver& driver, const drivers::OneLightState& state,
                       Clock::time_point at) {
    driver_ = &driver;
    state_ = state;
    hostBlink_ = state.colour && state.blink && driver.blink == drivers::BlinkBy::Host;
    litPhase_ = false;  // the command lit it; the next phase is dark
    due_.reset();
    if (!state.colour) return;
    if (hostBlink_) {
        due_ = at + kBlinkPhase;
    } else if (driver.keepAlive.count() > 0) {
        due_ = at + keepAlivePeriod();
    }
}

drivers::OneLightState HostTiming::take() {
    if (!due_ || !driver_) return state_;
    if (!hostBlink_) {
        *due_ += keepAlivePeriod();
        return state_;
    }
    const drivers::OneLightState phase =
        litPhase_ ? drivers::OneLightState{state_.colour, false} : drivers::OneLightState{};
    litPhase_ = !litPhase_;
    *due_ += kBlinkPhase;
    return phase;
}

std::chrono::milliseconds HostTiming::keepAlivePeriod() const {
    return driver_->keepAlive * 2 / 3;
}

}  // namespace tavirel
