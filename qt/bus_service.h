// The tray program as the lamp's owner on the session bus: other programs of
// the same user and session (lampctl, tavirel-mqtt) hand it lamp commands,
// which go into the same session as the menu's, so the picture follows. A
// call waits its turn there; its reply goes when it has run.
//
// Name, path and interface: example.varnor.Tavirel1 (handover/protocol.h).
//   Run(s operation, b autoOff) -> (s result)   "done", "no-lamp", "write-failed"
//   Indicator (s, read-only)   "off", "green", "red", "yellow", "no-lamp"
//   AutoOff   (b, read-only)   the menu's Auto Off
//   Lights    (a{ss}, read-only) {"green": "off", "red": "on", "yellow": "blink"};
//                              a light may also be "unknown"
//   SetSignal(s name, s command, i priority, s duration) -> (s result)
//              sets or replaces a named signal; duration "25m", or "" for
//              one that stays until ended; result as Run's
//   EndSignal(s name) -> (s result)
//   Signals   (a(ssix), read-only) the active signals, the holder first:
//              name, command words, priority, whole seconds left or -1
//   Reasons   (a{ss}, read-only) an active signal's name -> what the tip
//              says while it holds the lamp ("build failed: api")
//   Notes     (as, read-only) what the tip adds beside the signals ("feed
//              'ci' unreachable since ...: HTTP 500")
//   Reload() -> (s result)  signals.toml read again: what was done; a file
//              with errors keeps what runs, and the error reply
//              (example.varnor.Tavirel1.Error.ConfigKept) says why
// with org.freedesktop.DBus.Properties.PropertiesChanged when one changes.
// Run's operation is in the core's command words: "red-on", "red on".
//
// That object drives the tray's first lamp. Each lamp the tray holds by a
// selector (tavirel --lamp, --all) is also an object of its own, at
// handover::lampObjectPath(its id) under .../Tavirel1/lamps, with the same
// interface and three properties more:
//   Lamp (s) its id; Serial (s), Port (s) "" when it has none
// and the root is its org.freedesktop.DBus.ObjectManager (GetManagedObjects,
// InterfacesAdded as the tray starts to serve them). A tray that drives the
// first lamp it finds has no lamp objects.
//
// A virtual object rather than an adaptor: every call passes through
// handleMessage, so a call of the wrong signature gets InvalidArgs (not
// QtDBus's "no such method") and the reply can wait while the call is queued.
#pragma once

#include "lamp/lamp_protocol.h"
#include "lamp/session/session.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>

#include <array>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tavirel::qt {

class SignalSetup;
class TrayWindow;

class BusService : public QDBusVirtualObject {
    Q_OBJECT
public:
    enum class Claim {
        Owned,           // this process is the session's tray program
        AlreadyRunning,  // another one owns the name; this one should leave
        NoBus,           // no session bus: run without the hand-over
    };

    BusService();
    ~BusService() override;
    BusService(const BusService&) = delete;
    BusService& operator=(const BusService&) = delete;

    // Publishes the object, then takes the well-known name. Call before the
    // window exists, so a second program leaves before it shows an icon.
    [[nodiscard]] Claim claim();

    // From here on, calls go into window's session.
    void serve(TrayWindow& window);
    // From here on, Reload reads the signals configuration again.
    void serveSignals(SignalSetup& setup);

    // Work waiting in the session, calls among it.
    [[nodiscard]] std::size_t waiting() const;

    [[nodiscard]] QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

    // The interface as one table: introspection, the calls' dispatch and
    // signature checks, Get, GetAll and PropertiesChanged are all made from it.
    struct Argument {
        const char* name;
        const char* type;
    };
    struct Method {
        const char* name;
        std::span<const Argument> in;  // every method answers one string, its result
        void (BusService::*handle)(const QDBusMessage&);
    };
    // The object a call is for: the root (the first lamp) or one lamp's.
    struct Target {
        std::string lamp;            // its id
        bool lampObject = false;     // at lampObjectPath, not the root
        Session* session = nullptr;  // null until the window is served
    };
    struct Property {
        const char* name;
        const char* type;
        unsigned change;  // the session's change bit that announces it; 0: never changes
        QVariant (BusService::*read)(const Target&) const;
    };

private:
    static const std::array<Method, 4> kMethods;
    static const std::array<Property, 6> kProperties;
    // Only on the lamps' own objects.
    static const std::array<Property, 3> kLampProperties;

    // nullopt: no object at that path.
    [[nodiscard]] std::optional<Target> targetAt(const QString& path) const;
    // The lamps with an object of their own, in the tray's order.
    [[nodiscard]] std::vector<std::string> lampObjects() const;
    void handleRun(const QDBusMessage& message);
    void handleSetSignal(const QDBusMessage& message);
    void handleEndSignal(const QDBusMessage& message);
    void handleReload(const QDBusMessage& message);
    // The session a call that passed its checks goes into; answers the call
    // itself and gives null while the tray is starting.
    [[nodiscard]] Session* sessionFor(const QDBusMessage& message);
    // The reply to a call the session answers later.
    [[nodiscard]] Session::Done answerLater(const QDBusMessage& message);
    void handleProperties(const QDBusMessage& message, const Target& target);
    void handleManagedObjects(const QDBusMessage& message);
    void announce(const std::string& lamp, unsigned changes);
    void announceLamps();
    [[nodiscard]] QVariantMap allProperties(const Target& target) const;
    [[nodiscard]] QVariant property(const QString& name, const Target& target) const;
    [[nodiscard]] QString introspectAt(const QString& path) const;
    [[nodiscard]] QVariant indicator(const Target& target) const;
    [[nodiscard]] QVariant autoOff(const Target& target) const;
    [[nodiscard]] QVariant lights(const Target& target) const;
    [[nodiscard]] QVariant activeSignals(const Target& target) const;
    [[nodiscard]] QVariant reasons(const Target& target) const;
    [[nodiscard]] QVariant notes(const Target& target) const;
    [[nodiscard]] QVariant lampId(const Target& target) const;
    [[nodiscard]] QVariant serial(const Target& target) const;
    [[nodiscard]] QVariant port(const Target& target) const;
    void reply(const QDBusMessage& answer);

    QDBusConnection bus_;
    TrayWindow* window_ = nullptr;
    SignalSetup* signals_ = nullptr;
    bool registered_ = false;
};

}  // namespace tavirel::qt
