// The tray watch on the session bus: two signal matches on the process's one
// connection (the hand-over calls share it), served from the caller's poll()
// loop. A call made meanwhile queues the signals that arrive during it;
// sd_bus_get_timeout then says 0, so the loop comes back for them at once.
#include "handover/tray_watch.h"

#include "handover/protocol.h"
#include "handover/sd_bus_library.h"

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace tavirel::handover {

namespace {

// The watch's own reference to the shared connection: dropping it leaves the
// connection open for the hand-over.
struct BusUnref {
    const SdBusApi* sd;
    void operator()(sd_bus* bus) const { sd->sd_bus_unref(bus); }
};
struct SlotUnref {
    const SdBusApi* sd;
    void operator()(sd_bus_slot* slot) const { sd->sd_bus_slot_unref(slot); }
};

class SdBusTrayWatch final : public TrayWatch {
public:
    SdBusTrayWatch(const SessionBus& session, std::string object)
        : sd_(session.sd),
          bus_(session.sd.sd_bus_ref(session.bus), BusUnref{&session.sd}),
          object_(std::move(object)) {}

    // False when the bus refused a match: the watch would hear nothing.
    bool subscribe() {
        const std::string properties = std::string("type='signal',interface='") + kPropertiesInterface +
                                       "',member='" + kPropertiesChanged + "',path='" + object_ + "'";
        const std::string owner = std::string("type='signal',sender='org.freedesktop.DBus',") +
                                  "interface='org.freedesktop.DBus',member='NameOwnerChanged',arg0='" +
                                  kBusName + "'";
        return add(properties) && add(owner);
    }

    [[nodiscard]] int fd() const override { return sd_.sd_bus_get_fd(bus_.get()); }

    [[nodiscard]] short events() const override {
        const int wanted = sd_.sd_bus_get_events(bus_.get());
        return static_cast<short>(wanted < 0 ? 0 : wanted);
    }

    [[nodiscard]] std::optional<std::chrono::milliseconds> timeout() const override {
        std::uint64_t until = 0;  // CLOCK_MONOTONIC, in µs; UINT64_MAX: none
        if (sd_.sd_bus_get_timeout(bus_.get(), &until) < 0 || until == UINT64_MAX) return std::nullopt;
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        const auto nowUs = static_cast<std::uint64_t>(now.tv_sec) * 1'000'000 +
                           static_cast<std::uint64_t>(now.tv_nsec) / 1000;
        if (until <= nowUs) return std::chrono::milliseconds(0);
        return std::chrono::milliseconds((until - nowUs + 999) / 1000);
    }

    [[nodiscard]] bool process() override {
        // Bounded: a bus that keeps sending cannot hold the caller here.
        for (int i = 0; i < kMaxMessagesPerCall && sd_.sd_bus_process(bus_.get(), nullptr) > 0; ++i) {
        }
        const bool changed = changed_;
        changed_ = false;
        return changed;
    }

private:
    static constexpr int kMaxMessagesPerCall = 64;

    static int onSignal(sd_bus_message*, void* self, sd_bus_error*) {
        static_cast<SdBusTrayWatch*>(self)->changed_ = true;
        return 0;
    }

    bool add(const std::string& rule) {
        sd_bus_slot* slot = nullptr;
        if (sd_.sd_bus_add_match(bus_.get(), &slot, rule.c_str(), &SdBusTrayWatch::onSignal, this) < 0)
            return false;
        slots_.emplace_back(slot, SlotUnref{&sd_});
        return true;
    }

    const SdBusApi& sd_;
    std::unique_ptr<sd_bus, BusUnref> bus_;
    std::string object_;                                          // whose properties to follow
    std::vector<std::unique_ptr<sd_bus_slot, SlotUnref>> slots_;  // dropped before bus_
    bool changed_ = false;
};

}  // namespace

std::unique_ptr<TrayWatch> TrayWatch::open(const std::optional<std::string>& lamp) {
    const auto session = sessionBus();
    if (!session) return nullptr;
    auto watch =
        std::make_unique<SdBusTrayWatch>(*session, lamp ? lampObjectPath(*lamp) : std::string(kObjectPath));
    if (!watch->subscribe()) return nullptr;
    return watch;
}

}  // namespace tavirel::handover
