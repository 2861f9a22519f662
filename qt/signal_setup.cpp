#include "qt/signal_setup.h"

#include "qt/tray_window.h"
#include "signals/session/signals_module_loader.h"
#include "text/outside_text.h"

#include <QMetaObject>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>

namespace tavirel::qt {

namespace {

// Jobs from the feeds' and the webhook's threads run in the window's event
// loop, where the session lives; dropped if the window is gone.
class TrayServices final : public sources::HostServices {
public:
    explicit TrayServices(TrayWindow& window) : window_(window) {}
    void post(Job job) override { QMetaObject::invokeMethod(&window_, std::move(job), Qt::QueuedConnection); }
    void log(const std::string& line) override { std::fprintf(stderr, "tavirel: %s\n", line.c_str()); }
    void notesChanged() override {
        if (host) window_.showNotes(host->notes());
    }

    const sources::SignalsHost* host = nullptr;  // set once the host is attached

private:
    TrayWindow& window_;
};

// Without the file nothing is loaded; a file that cannot be looked at is
// read, and its error said.
bool noFile(const std::filesystem::path& path) {
    std::error_code failed;
    return !std::filesystem::exists(path, failed) && !failed;
}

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
    const auto places = sources::ConfigPlaces::fromEnvironment();
    if (noFile(places.signalsConfigPath())) return SignalSetup(std::move(impl));
    // The lamp's own menu works without the part: a broken installation
    // costs the feeds and the webhook, not the tray.
    std::string error;
    const sources::SignalsModule* module = sources::signalsModule(error);
    if (module == nullptr) {
        impl->services.log(error + "; no feed and no webhook");
        return SignalSetup(std::move(impl));
    }
    auto loaded = module->loadHost(places);
    if (loaded.missing) return SignalSetup(std::move(impl));  // gone since
    if (!loaded.host) {
        for (const std::string& line : loaded.errors) impl->services.log(line);
        std::fputs("tavirel: the signals configuration has errors (check it with tavirel --check-config)\n",
                   stderr);
        return std::nullopt;
    }
    impl->host = std::move(loaded.host);
    // Every lamp the tray holds, so that a feed's lamp = "..." finds its own.
    std::vector<sources::HostLamp> held;
    LampSessions& sessions = window.sessions();
    sessions.forEach([&](const std::string& id, Session& session) {
        const LampRecord* record = sessions.record(id);
        held.push_back({id, &session, record ? std::optional<LampRecord>(*record) : std::nullopt});
    });
    impl->host->attach(std::move(held), impl->services);
    impl->services.host = impl->host.get();
    return SignalSetup(std::move(impl));
}

void SignalSetup::start() {
    if (impl_->host) impl_->host->start();
}

SignalSetup::Reload SignalSetup::reload() {
    Reload done;
    if (impl_->host) {
        sources::HostReload reloaded = impl_->host->reload(sources::ConfigPlaces::fromEnvironment());
        done = {reloaded.applied, std::move(reloaded.lines)};
    } else {
        // The session's sources are given before it starts: a tray that
        // started with no signals follows a file made since once restarted.
        const std::string path = sources::ConfigPlaces::fromEnvironment().signalsConfigPath();
        done.lines.push_back("the tray started without signals (no " + text::shown(path) +
                             " then): start it again to follow the file");
    }
    for (const std::string& line : done.lines) impl_->services.log(line);
    return done;
}

std::vector<std::string> SignalSetup::notes() const {
    return impl_->host ? impl_->host->notes() : std::vector<std::string>();
}

int checkSignalsConfig(const std::optional<std::string>& path) {
    std::string error;
    const sources::SignalsModule* module = sources::signalsModule(error);
    if (module == nullptr) {
        std::fprintf(stderr, "tavirel: cannot check the configuration: %s\n", error.c_str());
        return kExitCannotCheck;
    }
    return module->checkConfig(path, sources::ConfigPlaces::fromEnvironment(), std::cout, std::cerr);
}

}  // namespace tavirel::qt
