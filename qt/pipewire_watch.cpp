#include "qt/pipewire_watch.h"

#include "qt/pipewire_library.h"
#include "qt/pipewire_registry.h"

#include <pipewire/impl-module.h>
#include <pipewire/pipewire.h>

#include <QSocketNotifier>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>
#include <unordered_map>

namespace tavirel::qt {

namespace {

struct LoopDelete {
    void operator()(pw_loop* loop) const {
        pw_loop_leave(loop);
        pipeWire()->pw_loop_destroy(loop);
    }
};
struct ContextDelete {
    void operator()(pw_context* context) const { pipeWire()->pw_context_destroy(context); }
};
struct CoreDelete {
    void operator()(pw_core* core) const { pipeWire()->pw_core_disconnect(core); }
};
struct RegistryDelete {
    void operator()(pw_registry* registry) const {
        pipeWire()->pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry));
    }
};
struct PropertiesDelete {
    void operator()(pw_properties* properties) const { pipeWire()->pw_properties_free(properties); }
};

std::optional<std::uint32_t> idProperty(const spa_dict* props, const char* key) {
    const char* text = props ? spa_dict_lookup(props, key) : nullptr;
    if (!text) return std::nullopt;
    return objectId(text);
}

constexpr int kRetries = 5;
constexpr int kRetryMs = 200;

}  // namespace

struct PipeWireWatch::Connection {
    explicit Connection(PipeWireWatch& watch) : owner(watch) {}
    ~Connection() {
        if (registryListener.link.next) spa_hook_remove(&registryListener);
        if (coreListener.link.next) spa_hook_remove(&coreListener);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    static void onGlobal(void* data, std::uint32_t id, std::uint32_t, const char* type, std::uint32_t,
                         const spa_dict* props) {
        auto& connection = *static_cast<Connection*>(data);
        if (std::strcmp(type, PW_TYPE_INTERFACE_Node) == 0) {
            const char* mediaClass = props ? spa_dict_lookup(props, PW_KEY_MEDIA_CLASS) : nullptr;
            const auto kind = mediaClass ? sourceKind(mediaClass) : std::nullopt;
            if (!kind) return;
            connection.sources[id] = *kind;
        } else if (std::strcmp(type, PW_TYPE_INTERFACE_Link) == 0) {
            const auto output = idProperty(props, PW_KEY_LINK_OUTPUT_NODE);
            if (!output) return;
            connection.links[id] = *output;
        } else {
            return;
        }
        connection.owner.update();
    }

    static void onGlobalRemove(void* data, std::uint32_t id) {
        auto& connection = *static_cast<Connection*>(data);
        if (connection.sources.erase(id) + connection.links.erase(id) > 0) connection.owner.update();
    }

    static void onCoreError(void* data, std::uint32_t id, int, int res, const char*) {
        auto& connection = *static_cast<Connection*>(data);
        // The daemon went away. A connection cannot be torn down from inside
        // its own callback: that waits for the loop to return.
        if (id == PW_ID_CORE && res == -EPIPE) {
            QMetaObject::invokeMethod(&connection.owner, &PipeWireWatch::lost, Qt::QueuedConnection);
        }
    }

    static constexpr pw_registry_events kRegistryEvents = [] {
        pw_registry_events events{};
        events.version = PW_VERSION_REGISTRY_EVENTS;
        events.global = onGlobal;
        events.global_remove = onGlobalRemove;
        return events;
    }();
    static constexpr pw_core_events kCoreEvents = [] {
        pw_core_events events{};
        events.version = PW_VERSION_CORE_EVENTS;
        events.error = onCoreError;
        return events;
    }();

    [[nodiscard]] bool inUse(WatchedDevice device) const {
        for (const auto& [link, outputNode] : links) {
            const auto source = sources.find(outputNode);
            if (source != sources.end() && source->second == device) return true;
        }
        return false;
    }

    PipeWireWatch& owner;
    // Destroyed bottom up: the notifier before the loop it watches, the
    // registry before the core that owns it, the core before its context.
    std::unique_ptr<pw_loop, LoopDelete> loop;
    std::unique_ptr<QSocketNotifier> notifier;
    std::unique_ptr<pw_context, ContextDelete> context;
    std::unique_ptr<pw_core, CoreDelete> core;
    std::unique_ptr<pw_registry, RegistryDelete> registry;
    spa_hook coreListener{};
    spa_hook registryListener{};

    std::unordered_map<std::uint32_t, WatchedDevice> sources;  // node id -> what it is
    std::unordered_map<std::uint32_t, std::uint32_t> links;    // link id -> its output node
};

PipeWireWatch::PipeWireWatch(QObject* parent) : QObject(parent) {
    // A socket appearing in the runtime directory may be PipeWire's.
    connect(&socketWatch_, &QFileSystemWatcher::directoryChanged, this, [this] {
        retriesLeft_ = kRetries;
        retryOnce();
    });
    retry_.setSingleShot(true);
    retry_.setInterval(kRetryMs);
    connect(&retry_, &QTimer::timeout, this, &PipeWireWatch::retryOnce);
}

PipeWireWatch::~PipeWireWatch() = default;

bool PipeWireWatch::inUse(WatchedDevice device) const {
    return inUse_[static_cast<std::size_t>(device)];
}

bool PipeWireWatch::start() {
    // Loaded here, with --on-air: a tray that watches nothing never maps it.
    if (pipeWire() == nullptr) {
        std::fprintf(stderr, "tavirel: %s cannot be loaded; microphones are not watched\n", kPipeWireLibrary);
        return false;
    }
    connectNow();
    if (!connection_) retryWhenSocketAppears();
    return connection_ != nullptr;
}

void PipeWireWatch::connectNow() {
    auto connection = std::make_unique<Connection>(*this);
    connection->loop.reset(pipeWire()->pw_loop_new(nullptr));
    if (!connection->loop) return;
    pw_loop_enter(connection->loop.get());
    // No configuration file: of all a client may load, the registry needs
    // only the native protocol. PipeWire's own warnings about what is left
    // out (and about real-time scheduling nobody here needs) stay quiet.
    connection->context.reset(pipeWire()->pw_context_new(
        connection->loop.get(),
        pipeWire()->pw_properties_new(PW_KEY_CONFIG_NAME, "null", "log.level", "0", nullptr), 0));
    if (!connection->context) return;
    if (!pipeWire()->pw_context_load_module(connection->context.get(), "libpipewire-module-protocol-native",
                                            nullptr, nullptr)) {
        return;
    }
    connection->core.reset(pipeWire()->pw_context_connect(connection->context.get(), nullptr, 0));
    if (!connection->core) {
        if (!saidMissing_) {
            std::fputs(
                "tavirel: PipeWire is not running; microphones (and cameras shared through it) are watched "
                "once it starts\n",
                stderr);
            saidMissing_ = true;
        }
        return;
    }
    pw_core_add_listener(connection->core.get(), &connection->coreListener, &Connection::kCoreEvents,
                         connection.get());
    connection->registry.reset(pw_core_get_registry(connection->core.get(), PW_VERSION_REGISTRY, 0));
    if (!connection->registry) return;
    pw_registry_add_listener(connection->registry.get(), &connection->registryListener,
                             &Connection::kRegistryEvents, connection.get());

    // Everything PipeWire has to say arrives on the loop's one fd; running
    // the loop without waiting handles what is there and returns.
    pw_loop* loop = connection->loop.get();
    connection->notifier = std::make_unique<QSocketNotifier>(pw_loop_get_fd(loop), QSocketNotifier::Read);
    connect(connection->notifier.get(), &QSocketNotifier::activated, this,
            [loop] { pw_loop_iterate(loop, 0); });
    connection_ = std::move(connection);
    saidMissing_ = false;
    retry_.stop();
    if (!socketWatch_.directories().isEmpty()) socketWatch_.removePaths(socketWatch_.directories());
    // The registry request is on its way once the loop runs.
    pw_loop_iterate(loop, 0);
}

void PipeWireWatch::retryOnce() {
    if (connection_) return;
    connectNow();
    if (!connection_ && retriesLeft_-- > 0) retry_.start();
}

void PipeWireWatch::lost() {
    if (!connection_) return;
    std::fputs(
        "tavirel: PipeWire has gone; microphones (and cameras shared through it) are watched once it is "
        "back\n",
        stderr);
    saidMissing_ = true;
    connection_.reset();
    update();
    retryWhenSocketAppears();
}

void PipeWireWatch::retryWhenSocketAppears() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty() || !socketWatch_.directories().isEmpty()) return;
    socketWatch_.addPath(runtime);
}

void PipeWireWatch::update() {
    for (const WatchedDevice device : {WatchedDevice::Camera, WatchedDevice::Microphone}) {
        const bool now = connection_ && connection_->inUse(device);
        bool& told = inUse_[static_cast<std::size_t>(device)];
        if (now != told) {
            told = now;
            emit useChanged(device, now);
        }
    }
}

}  // namespace tavirel::qt
