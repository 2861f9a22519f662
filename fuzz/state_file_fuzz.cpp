// The state file a program keeps its lasting signals in
// (state/kept_signals.h), which anyone with the user's rights may change:
// read only as the exact text the writer writes (written again, it is the
// same text), and a text refused brings nothing back to the sessions.
#include "fuzz/fuzz_check.h"
#include "hid/sim/simulated_bus.h"
#include "lamp/session/lamp_sessions.h"
#include "lamp/session/session_text.h"

namespace {

class Quiet : public tavirel::SessionsShell, public tavirel::SessionTimer {
public:
    void sessionChanged(const std::string&, unsigned) override {}
    void wakeAt(std::optional<tavirel::SessionClock::time_point>) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tavirel;
    const std::string_view text = fuzz::asText(data, size);
    const auto state = readCarried(text);
    if (state) FUZZ_CHECK(writeCarried(*state) == text);

    sim::SimulatedBus bus;
    (void)bus.addLamp("/dev/hidraw0");
    Quiet program;
    LampSessions sessions(bus, program, program, EndPolicy::PutBack,
                          [] { return SessionClock::time_point{}; });
    Session& first = sessions.addFirstLamp();
    sessions.start();
    const KeptRestore restored = restoreSessions(sessions.held(), text, WallClock::time_point{});
    FUZZ_CHECK(restored.taken == (state && state->clock == CarriedClock::Wall));
    if (!restored.taken) FUZZ_CHECK(first.view().active.empty());
    FUZZ_CHECK(first.view().active.size() == restored.restored);
    return 0;
}
