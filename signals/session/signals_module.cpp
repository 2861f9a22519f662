// The entry of the signals part (tavirel-signals.so): its one exported symbol.
#include "signals/session/signals_module.h"

#include "signals/config/check_config.h"

#include <type_traits>

namespace {

constexpr tavirel::sources::SignalsModule kModule{
    TAVIREL_VERSION,
    &tavirel::sources::loadSignalsHost,
    &tavirel::sources::checkSignalsConfig,
};

}  // namespace

extern "C" __attribute__((visibility("default"))) const tavirel::sources::SignalsModule*
tavirel_signals_module() {
    static_assert(std::is_same_v<decltype(&tavirel_signals_module), tavirel::sources::SignalsModuleEntry>);
    return &kModule;
}
