// The Linux programs reach the lamps through hidapi (hidraw).
#include "hid/platform_factory.h"
#include "hid/hidapi/hidapi_platform.h"
#include "hid/hidapi/hidraw_watch.h"
#include "hid/hidapi/kept_list_platform.h"

namespace tavirel {

std::unique_ptr<HidPlatform> makeHidPlatform() {
    return std::make_unique<hidapi::HidapiPlatform>();
}

std::unique_ptr<HidPlatform> makeLongLivedHidPlatform() {
    auto watch = std::make_shared<hidapi::HidrawWatch>();
    return std::make_unique<hidapi::KeptListPlatform>(makeHidPlatform(),
                                                      [watch] { return watch->changed(); });
}

}  // namespace tavirel
