// The Linux programs reach the lamps through hidapi (hidraw).
#include "hid/platform_factory.h"
#include "hid/hidapi/hidapi_platform.h"
#include "hid/hidapi/hidraw_watch.h"
#include "hid/hidapi/kept_list_platform.h"
#include "hid/lamp_watch.h"

namespace tavirel {

std::unique_ptr<HidPlatform> makeHidPlatform() {
    return std::make_unique<hidapi::HidapiPlatform>();
}

std::unique_ptr<HidPlatform> makeLongLivedHidPlatform() {
    auto watch = std::make_shared<hidapi::HidrawWatch>();
    return std::make_unique<hidapi::KeptListPlatform>(makeHidPlatform(),
                                                      [watch] { return watch->changed(); });
}

namespace {

class HidrawLampWatch final : public LampWatch {
public:
    [[nodiscard]] int fd() const override { return watch_.fd(); }
    [[nodiscard]] bool changed() override { return watch_.changed(); }

private:
    hidapi::HidrawWatch watch_;
};

}  // namespace

std::unique_ptr<LampWatch> makeLampWatch() {
    return std::make_unique<HidrawLampWatch>();
}

}  // namespace tavirel
