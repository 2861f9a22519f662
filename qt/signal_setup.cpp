#include "qt/signal_setup.h"

#include "qt/tray_window.h"
#include "signals/config/check_config.h"
#include "signals/session/signals_host.h"

#include <QMetaObject>

#include <cstdio>
#include <iostream>

namespace tavirel::qt {

namespace {

// Jobs from the feeds' and the webhook's threads run in the window's event
// loop, where the session lives; dropped if the window is gone.
class TrayServices final : public sources::HostServices {
public:
    explicit TrayServices(TrayWindow& window) : window_(window) {}
    void post(Job job) override { QMetaObject::invokeMethod(&window_, std::move(job), Qt::QueuedConnection); }
    void log(const std::string& line) override { std::fprintf(stderr, "tavirel: %s\n", line.c_str()); }

private:
    TrayWindow& window_;
};

}  // namespace

struct SignalSetup::Impl {
    explicit Impl(TrayWindow& window) : services(window) {}
    TrayServices services;
    std::unique_ptr<sources::SignalsHost> host;  // goes before the services
};

SignalSetup::SignalSetup(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
SignalSetup::SignalSetup(SignalSetup&&) noexcept = default;
SignalSetup::~SignalSetup() = default;

std::optional<SignalSetup> SignalSetup::load(TrayWindow& window) {
    auto impl = std::make_unique<Impl>(window);
    auto loaded = sources::loadSignalsHost(sources::ConfigPlaces::fromEnvironment());
    if (loaded.missing) return SignalSetup(std::move(impl));
    if (!loaded.host) {
        for (const std::string& error : loaded.errors) impl->services.log(error);
        std::fputs("tavirel: the signals configuration has errors (check it with tavirel --check-config)\n",
                   stderr);
        return std::nullopt;
    }
    impl->host = std::move(loaded.host);
    impl->host->attach(window.session(), impl->services);
    return SignalSetup(std::move(impl));
}

void SignalSetup::start() {
    if (impl_->host) impl_->host->start();
}

int checkSignalsConfig(const std::optional<std::string>& path) {
    return sources::checkSignalsConfig(path, sources::ConfigPlaces::fromEnvironment(), std::cout, std::cerr);
}

}  // namespace tavirel::qt
