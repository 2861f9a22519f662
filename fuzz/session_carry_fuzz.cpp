// The session a tray carries across its restart in place, read from an
// environment variable any parent may set: taken only as the exact text the
// session writes (read back, it writes the same text), and a text refused
// leaves the session as fresh as it was.
#include "fuzz/fuzz_check.h"
#include "hid/sim/simulated_bus.h"
#include "lamp/session/session.h"

namespace {

class QuietShell : public tavirel::SessionShell {
public:
    void showPicture(tavirel::IndicatorState) override {}
    void sessionChanged(unsigned) override {}
    void endProgram() override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tavirel;
    const std::string_view text = fuzz::asText(data, size);
    sim::SimulatedBus bus;
    QuietShell shell;
    Session session(bus, shell, EndPolicy::LeaveLit, [] { return SessionClock::time_point{}; });
    const std::string fresh = session.carry();
    if (session.resume(text)) {
        FUZZ_CHECK(session.carry() == text);
    } else {
        FUZZ_CHECK(session.carry() == fresh);
    }
    return 0;
}
