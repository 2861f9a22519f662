// Built without the signals libraries: the tray holds no feed and no webhook.
#include "qt/signal_setup.h"

#include <cstdio>

namespace tavirel::qt {

struct SignalSetup::Impl {};

SignalSetup::SignalSetup(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
SignalSetup::SignalSetup(SignalSetup&&) noexcept = default;
SignalSetup::~SignalSetup() = default;

std::optional<SignalSetup> SignalSetup::load(TrayWindow&) {
    return SignalSetup(std::make_unique<Impl>());
}

void SignalSetup::start() {}

SignalSetup::Reload SignalSetup::reload() {
    std::fputs("tavirel: built without the signals configuration; nothing to read again\n", stderr);
    return {false, {"built without the signals configuration"}};
}

std::vector<std::string> SignalSetup::notes() const {
    return {};
}

int checkSignalsConfig(const std::optional<std::string>&) {
    std::fputs("tavirel: built without the signals configuration\n", stderr);
    return 2;
}

}  // namespace tavirel::qt
