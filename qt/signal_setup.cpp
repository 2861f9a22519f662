#include "qt/signal_setup.h"

#include "qt/tray_window.h"
#include "signals/config/check_config.h"
#include "signals/session/signal_sources.h"

#include <QMetaObject>

#include <cstdio>
#include <iostream>

namespace tavirel::qt {

struct SignalSetup::Impl {
    std::optional<sources::SignalSources> sources;
};

SignalSetup::SignalSetup(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
SignalSetup::SignalSetup(SignalSetup&&) noexcept = default;
SignalSetup::~SignalSetup() = default;

std::optional<SignalSetup> SignalSetup::load(TrayWindow& window) {
    const auto places = sources::ConfigPlaces::fromEnvironment();
    const auto loaded = sources::loadSignalsConfig(places.signalsConfigPath(), places);
    auto impl = std::make_unique<Impl>();
    if (loaded.missing) return SignalSetup(std::move(impl));
    if (!loaded.config) {
        for (const std::string& error : loaded.errors) std::fprintf(stderr, "tavirel: %s\n", error.c_str());
        std::fputs("tavirel: the signals configuration has errors (check it with tavirel --check-config)\n",
                   stderr);
        return std::nullopt;
    }
    // Jobs from the feeds' and the webhook's threads run in the window's
    // event loop, where the session lives; dropped if the window is gone.
    auto post = [&window](sources::SignalSources::Job job) {
        QMetaObject::invokeMethod(&window, std::move(job), Qt::QueuedConnection);
    };
    auto log = [](const std::string& line) { std::fprintf(stderr, "tavirel: %s\n", line.c_str()); };
    impl->sources.emplace(*loaded.config, window.session(), std::move(post), std::move(log));
    return SignalSetup(std::move(impl));
}

void SignalSetup::start() {
    if (!impl_->sources) return;
    const std::string error = impl_->sources->start();
    if (!error.empty()) std::fprintf(stderr, "tavirel: the webhook is off: %s\n", error.c_str());
}

int checkSignalsConfig(const std::optional<std::string>& path) {
    return sources::checkSignalsConfig(path, sources::ConfigPlaces::fromEnvironment(), std::cout, std::cerr);
}

}  // namespace tavirel::qt
