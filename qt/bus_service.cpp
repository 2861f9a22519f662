#include "qt/bus_service.h"

#include "handover/protocol.h"
#include "lamp/command_words.h"
#include "lamp/duration.h"
#include "qt/signal_setup.h"
#include "qt/tray_window.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QVariantMap>

#include <algorithm>
#include <chrono>
#include <utility>

namespace tavirel::qt {

// One entry of the Signals property, (ssix) on the wire.
struct BusSignal {
    QString name;
    QString command;
    int priority = 0;
    qint64 secondsLeft = -1;
};

QDBusArgument& operator<<(QDBusArgument& out, const BusSignal& signal) {
    out.beginStructure();
    out << signal.name << signal.command << signal.priority << signal.secondsLeft;
    out.endStructure();
    return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, BusSignal& signal) {
    in.beginStructure();
    in >> signal.name >> signal.command >> signal.priority >> signal.secondsLeft;
    in.endStructure();
    return in;
}

}  // namespace tavirel::qt

Q_DECLARE_METATYPE(tavirel::qt::BusSignal)
// GetManagedObjects' a{oa{sa{sv}}}: the interfaces of each object, by path.
using InterfaceProperties = QMap<QString, QVariantMap>;
using ManagedObjects = QMap<QDBusObjectPath, InterfaceProperties>;
Q_DECLARE_METATYPE(InterfaceProperties)
Q_DECLARE_METATYPE(ManagedObjects)

namespace tavirel::qt {

namespace {

bool isMethod(const QDBusMessage& message, const char* name) {
    return message.member() == QString::fromLatin1(name) &&
           (message.interface() == QString::fromLatin1(handover::kInterface) ||
            message.interface().isEmpty());
}

std::string utf8(const QVariant& value) {
    return value.toString().toStdString();
}

const QString kPropertiesInterface = QString::fromLatin1(handover::kPropertiesInterface);

QString text(std::string_view view) {
    return QString::fromUtf8(view.data(), qsizetype(view.size()));
}

QString interfaceName() {
    return QString::fromLatin1(handover::kInterface);
}

// The service's own connection to the session bus, not the shared
// sessionBus(): Qt opens that one with delivery suspended until the main loop
// first runs, and when it resumes, a call that came in after the resume can be
// handed over before one held back from before it, so two calls one client
// sent in a row would run second first. On a connection of its own every call
// reaches handleMessage in the order it came; none is run before the loop
// runs even so, as this object lives in the main thread.
const QString kConnectionName = QStringLiteral("tavirel-lamp-service");

// The Notes property's change: the signals' host says it, not the session,
// so its bit lies beyond the session's (SessionChange).
constexpr unsigned kNotesChanged = 1u << 16;

}  // namespace

BusService::BusService() : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, kConnectionName)) {
    // The Lights property's a{ss}.
    qDBusRegisterMetaType<QMap<QString, QString>>();
    // The Signals property's a(ssix).
    qDBusRegisterMetaType<BusSignal>();
    qDBusRegisterMetaType<QList<BusSignal>>();
    qDBusRegisterMetaType<InterfaceProperties>();
    qDBusRegisterMetaType<ManagedObjects>();
}

BusService::~BusService() {
    if (registered_) {
        bus_.unregisterService(QString::fromLatin1(handover::kBusName));
        bus_.unregisterObject(QString::fromLatin1(handover::kObjectPath));
    }
    QDBusConnection::disconnectFromBus(kConnectionName);
}

BusService::Claim BusService::claim() {
    if (!bus_.isConnected()) return Claim::NoBus;
    // The object first: a call that arrives as soon as the name is ours finds
    // it. With the paths below it, where the lamps' own objects are.
    if (!bus_.registerVirtualObject(QString::fromLatin1(handover::kObjectPath), this,
                                    QDBusConnection::SubPath))
        return Claim::NoBus;
    registered_ = true;
    // No queueing and no replacing: the first tray program keeps the lamp.
    const auto answer = bus_.interface()->registerService(QString::fromLatin1(handover::kBusName),
                                                          QDBusConnectionInterface::DontQueueService,
                                                          QDBusConnectionInterface::DontAllowReplacement);
    if (answer.isValid() && answer.value() == QDBusConnectionInterface::ServiceRegistered)
        return Claim::Owned;
    bus_.unregisterObject(QString::fromLatin1(handover::kObjectPath));
    registered_ = false;
    return answer.isValid() ? Claim::AlreadyRunning : Claim::NoBus;
}

void BusService::serve(TrayWindow& window) {
    window_ = &window;
    connect(&window, &TrayWindow::lampViewChanged, this, &BusService::announce);
    // The program's notes, not one lamp's: on every object.
    connect(&window, &TrayWindow::notesChanged, this, [this] {
        for (const std::string& lamp : window_->sessions().ids()) announce(lamp, kNotesChanged);
    });
    announceLamps();
}

void BusService::serveSignals(SignalSetup& setup) {
    signals_ = &setup;
}

std::vector<std::string> BusService::lampObjects() const {
    if (!window_) return {};
    std::vector<std::string> held = window_->sessions().ids();
    // The first lamp found has no id, and so no object but the root.
    std::erase(held, std::string());
    return held;
}

std::optional<BusService::Target> BusService::targetAt(const QString& path) const {
    if (path == QString::fromLatin1(handover::kObjectPath)) {
        if (!window_) return Target{};
        return Target{window_->sessions().ids().front(), false, &window_->session()};
    }
    for (const std::string& lamp : lampObjects()) {
        if (path == QString::fromStdString(handover::lampObjectPath(lamp)))
            return Target{lamp, true, window_->sessions().find(lamp)};
    }
    return std::nullopt;
}

std::size_t BusService::waiting() const {
    return window_ ? window_->session().waiting() : 0;
}

namespace {

constexpr std::array<BusService::Argument, 2> kRunArguments{{{"operation", "s"}, {"autoOff", "b"}}};
constexpr std::array<BusService::Argument, 4> kSetSignalArguments{
    {{"name", "s"}, {"command", "s"}, {"priority", "i"}, {"duration", "s"}}};
constexpr std::array<BusService::Argument, 1> kEndSignalArguments{{{"name", "s"}}};

QString latin1(const char* text) {
    return QString::fromLatin1(text);
}

QString signatureOf(std::span<const BusService::Argument> arguments) {
    QString signature;
    for (const auto& argument : arguments) signature += latin1(argument.type);
    return signature;
}

}  // namespace

const std::array<BusService::Method, 4> BusService::kMethods{{
    {handover::kRunMethod, kRunArguments, &BusService::handleRun},
    {handover::kSetSignalMethod, kSetSignalArguments, &BusService::handleSetSignal},
    {handover::kEndSignalMethod, kEndSignalArguments, &BusService::handleEndSignal},
    {handover::kReloadMethod, {}, &BusService::handleReload},
}};

const std::array<BusService::Property, 6> BusService::kProperties{{
    {handover::kIndicatorProperty, "s", kPictureChanged, &BusService::indicator},
    {handover::kAutoOffProperty, "b", kAutoOffChanged, &BusService::autoOff},
    {handover::kLightsProperty, "a{ss}", kLightsChanged, &BusService::lights},
    {handover::kSignalsProperty, handover::kSignalsSignature, kSignalsChanged, &BusService::activeSignals},
    // A reason changes with the signal it belongs to.
    {handover::kReasonsProperty, handover::kReasonsSignature, kSignalsChanged, &BusService::reasons},
    {handover::kNotesProperty, handover::kNotesSignature, kNotesChanged, &BusService::notes},
}};

const std::array<BusService::Property, 3> BusService::kLampProperties{{
    {handover::kLampProperty, "s", 0, &BusService::lampId},
    {handover::kSerialProperty, "s", 0, &BusService::serial},
    {handover::kPortProperty, "s", 0, &BusService::port},
}};

namespace {

// The name of the element after prefix + "/" in path, or "" when path is not
// directly below prefix.
QString childOf(const QString& path, const char* prefix) {
    const QString parent = QString::fromLatin1(prefix) + QLatin1Char('/');
    if (!path.startsWith(parent)) return {};
    const QString rest = path.mid(parent.size());
    return rest.contains(QLatin1Char('/')) ? QString() : rest;
}

}  // namespace

// What Introspect says at each path: the interface on the root and on each
// lamp's object, the lamps' node names on the way to them.
QString BusService::introspectAt(const QString& path) const {
    const auto target = targetAt(path);
    const std::vector<std::string> lamps = lampObjects();
    QString xml;
    if (target) xml = introspect(path);
    if (target && !target->lampObject) {
        xml += QStringLiteral(
                   "<interface name=\"%1\">\n"
                   "  <method name=\"%2\"><arg name=\"objects\" type=\"a{oa{sa{sv}}}\" "
                   "direction=\"out\"/></method>\n"
                   "  <signal name=\"%3\"><arg name=\"object\" type=\"o\"/>"
                   "<arg name=\"interfaces\" type=\"a{sa{sv}}\"/></signal>\n"
                   "  <signal name=\"%4\"><arg name=\"object\" type=\"o\"/>"
                   "<arg name=\"interfaces\" type=\"as\"/></signal>\n"
                   "</interface>\n")
                   .arg(latin1(handover::kObjectManagerInterface), latin1(handover::kGetManagedObjectsMethod),
                        latin1(handover::kInterfacesAdded), latin1(handover::kInterfacesRemoved));
        if (!lamps.empty())
            xml += QStringLiteral("<node name=\"%1\"/>\n")
                       .arg(childOf(latin1(handover::kLampsPath), handover::kObjectPath));
    } else if (path == latin1(handover::kLampsPath)) {
        for (const std::string& lamp : lamps) {
            xml += QStringLiteral("<node name=\"%1\"/>\n")
                       .arg(childOf(QString::fromStdString(handover::lampObjectPath(lamp)),
                                    handover::kLampsPath));
        }
    }
    return xml;
}

QString BusService::introspect(const QString& path) const {
    QString xml = QStringLiteral("<interface name=\"%1\">\n").arg(interfaceName());
    for (const Method& method : kMethods) {
        xml += QStringLiteral("  <method name=\"%1\">\n").arg(latin1(method.name));
        for (const Argument& argument : method.in) {
            xml += QStringLiteral("    <arg name=\"%1\" type=\"%2\" direction=\"in\"/>\n")
                       .arg(latin1(argument.name), latin1(argument.type));
        }
        xml += QStringLiteral("    <arg name=\"result\" type=\"s\" direction=\"out\"/>\n  </method>\n");
    }
    const auto target = targetAt(path);
    for (const Property& property : kProperties) {
        xml += QStringLiteral("  <property name=\"%1\" type=\"%2\" access=\"read\"/>\n")
                   .arg(latin1(property.name), latin1(property.type));
    }
    for (const Property& property : kLampProperties) {
        if (!target || !target->lampObject) break;
        xml += QStringLiteral("  <property name=\"%1\" type=\"%2\" access=\"read\"/>\n")
                   .arg(latin1(property.name), latin1(property.type));
    }
    return xml +
           QStringLiteral(
               "</interface>\n"
               "<interface name=\"%1\">\n"
               "  <method name=\"Get\"><arg name=\"interface\" type=\"s\" direction=\"in\"/>"
               "<arg name=\"name\" type=\"s\" direction=\"in\"/><arg name=\"value\" type=\"v\" "
               "direction=\"out\"/>"
               "</method>\n"
               "  <method name=\"GetAll\"><arg name=\"interface\" type=\"s\" direction=\"in\"/>"
               "<arg name=\"values\" type=\"a{sv}\" direction=\"out\"/></method>\n"
               "  <signal name=\"%2\"><arg name=\"interface\" type=\"s\"/>"
               "<arg name=\"changed\" type=\"a{sv}\"/><arg name=\"invalidated\" type=\"as\"/></signal>\n"
               "</interface>\n")
               .arg(kPropertiesInterface, latin1(handover::kPropertiesChanged));
}

bool BusService::handleMessage(const QDBusMessage& message, const QDBusConnection&) {
    if (message.type() != QDBusMessage::MethodCallMessage) return false;
    const QString interface = message.interface();
    const auto target = targetAt(message.path());
    const bool introspection = interface == QStringLiteral("org.freedesktop.DBus.Introspectable") &&
                               message.member() == QStringLiteral("Introspect");
    // The folder of the lamps' objects is only a way to them.
    const bool onTheWay = message.path() == latin1(handover::kLampsPath) && !lampObjects().empty();
    if (!target && !(introspection && onTheWay)) {
        reply(message.createErrorReply(
            QDBusError::UnknownObject,
            QStringLiteral("no such object: the tray holds no lamp at %1").arg(message.path())));
        return true;
    }
    const auto method =
        std::ranges::find_if(kMethods, [&](const Method& m) { return isMethod(message, m.name); });
    if (method != kMethods.end()) {
        // Checked in full before anything is queued: a malformed call sends nothing.
        if (const QString expected = signatureOf(method->in); message.signature() != expected) {
            QStringList arguments;
            for (const Argument& argument : method->in)
                arguments << latin1(argument.type) + QLatin1Char(' ') + latin1(argument.name);
            reply(message.createErrorReply(
                QDBusError::InvalidArgs,
                QStringLiteral("%1 takes (%2), not (%3)")
                    .arg(latin1(method->name), arguments.join(QStringLiteral(", ")), message.signature())));
            return true;
        }
        (this->*method->handle)(message);
    } else if (interface == kPropertiesInterface) {
        handleProperties(message, *target);
    } else if (target && !target->lampObject && interface == latin1(handover::kObjectManagerInterface) &&
               message.member() == latin1(handover::kGetManagedObjectsMethod)) {
        handleManagedObjects(message);
    } else if (introspection) {
        reply(message.createReply(QStringLiteral("<!DOCTYPE node PUBLIC "
                                                 "\"-//freedesktop//DTD D-BUS Object Introspection 1.0//EN\" "
                                                 "\"http://www.freedesktop.org/standards/dbus/1.0/"
                                                 "introspect.dtd\">\n<node>\n") +
                                  introspectAt(message.path()) +
                                  QStringLiteral("<interface name=\"org.freedesktop.DBus.Introspectable\">\n"
                                                 "  <method name=\"Introspect\"><arg name=\"xml\" type=\"s\" "
                                                 "direction=\"out\"/></method>\n</interface>\n</node>\n")));
    } else {
        reply(message.createErrorReply(QDBusError::UnknownMethod,
                                       QStringLiteral("no method %1.%2").arg(interface, message.member())));
    }
    return true;
}

void BusService::handleRun(const QDBusMessage& message) {
    // The core's command words; Auto Off is the call's second argument.
    const QByteArray words = message.arguments().at(0).toString().toUtf8();
    const ParsedCommand parsed =
        parseOperationText(std::string_view(words.constData(), std::size_t(words.size())));
    if (!parsed.command) {
        reply(message.createErrorReply(QDBusError::InvalidArgs, QString::fromStdString(parsed.error)));
        return;
    }
    Session* session = sessionFor(message);
    if (!session) return;
    const LampCommand command{parsed.command->operation, message.arguments().at(1).toBool()};
    (void)session->handOver(command, answerLater(message));
}

void BusService::handleSetSignal(const QDBusMessage& message) {
    const QList<QVariant> args = message.arguments();
    // The command in the core's words, modifiers included: "--no-auto-off red on".
    const ParsedCommand parsed = parseCommandText(utf8(args.at(1)));
    if (!parsed.command) {
        reply(message.createErrorReply(QDBusError::InvalidArgs, QString::fromStdString(parsed.error)));
        return;
    }
    std::optional<std::chrono::milliseconds> lasting;
    if (const std::string duration = utf8(args.at(3)); !duration.empty()) {
        const DurationParse read = parseDuration(duration);
        if (!read.value) {
            reply(message.createErrorReply(QDBusError::InvalidArgs, QString::fromStdString(read.error)));
            return;
        }
        lasting = read.value;
    }
    Session* session = sessionFor(message);
    if (!session) return;
    Signal signal;
    signal.name = utf8(args.at(0));
    signal.command = *parsed.command;
    // In the session's range, or refused there; a timed state gets the
    // session's priority for timed whatever the caller asked.
    signal.priority = args.at(2).toInt();
    if (lasting) signal.until = session->now() + *lasting;
    (void)session->setSignal(std::move(signal), answerLater(message));
}

void BusService::handleEndSignal(const QDBusMessage& message) {
    Session* session = sessionFor(message);
    if (!session) return;
    (void)session->endSignal(utf8(message.arguments().at(0)), answerLater(message));
}

Session* BusService::sessionFor(const QDBusMessage& message) {
    const auto target = targetAt(message.path());
    if (!target || !target->session) {
        reply(message.createErrorReply(QDBusError::Failed, QStringLiteral("the tray program is starting")));
        return nullptr;
    }
    return target->session;
}

void BusService::handleReload(const QDBusMessage& message) {
    if (!signals_) {
        reply(message.createErrorReply(QDBusError::Failed, QStringLiteral("the tray program is starting")));
        return;
    }
    const SignalSetup::Reload done = signals_->reload();
    QStringList lines;
    for (const std::string& line : done.lines) lines << QString::fromStdString(line);
    const QString said = lines.join(QLatin1Char('\n'));
    reply(done.applied ? message.createReply(said)
                       : message.createErrorReply(QString::fromLatin1(handover::kReloadRefused), said));
}

Session::Done BusService::answerLater(const QDBusMessage& message) {
    message.setDelayedReply(true);
    // The session may outlive nothing of ours: its refusals at the end come
    // while this object still lives (it is made before the window).
    return [this, message](const Session::Outcome& outcome) {
        if (outcome.result) {
            reply(message.createReply(text(resultName(*outcome.result))));
        } else {
            reply(message.createErrorReply(QDBusError::Failed, QString::fromStdString(outcome.refusal)));
        }
    };
}

void BusService::handleProperties(const QDBusMessage& message, const Target& target) {
    const QString member = message.member();
    const QList<QVariant> args = message.arguments();
    const bool ours = !args.isEmpty() && args.at(0).toString() == interfaceName();
    if (member == QStringLiteral("Get") && message.signature() == QStringLiteral("ss")) {
        const QVariant value = ours ? property(args.at(1).toString(), target) : QVariant();
        if (!value.isValid()) {
            reply(message.createErrorReply(QDBusError::UnknownProperty,
                                           QStringLiteral("no property %1").arg(args.at(1).toString())));
            return;
        }
        reply(message.createReply(QVariant::fromValue(QDBusVariant(value))));
    } else if (member == QStringLiteral("GetAll") && message.signature() == QStringLiteral("s")) {
        reply(message.createReply(ours ? allProperties(target) : QVariantMap()));
    } else if (member == QStringLiteral("Set")) {
        reply(message.createErrorReply(QDBusError::PropertyReadOnly,
                                       QStringLiteral("the properties are read-only")));
    } else {
        reply(message.createErrorReply(QDBusError::InvalidArgs,
                                       QStringLiteral("%1 (%2) is not a call of the properties interface")
                                           .arg(member, message.signature())));
    }
}

QVariantMap BusService::allProperties(const Target& target) const {
    QVariantMap all;
    for (const Property& property : kProperties)
        all.insert(latin1(property.name), (this->*property.read)(target));
    if (target.lampObject) {
        for (const Property& property : kLampProperties)
            all.insert(latin1(property.name), (this->*property.read)(target));
    }
    return all;
}

QVariant BusService::property(const QString& name, const Target& target) const {
    const auto named = [&](const Property& property) { return latin1(property.name) == name; };
    if (const auto found = std::ranges::find_if(kProperties, named); found != kProperties.end())
        return (this->*found->read)(target);
    if (const auto found = std::ranges::find_if(kLampProperties, named);
        target.lampObject && found != kLampProperties.end())
        return (this->*found->read)(target);
    return {};
}

void BusService::handleManagedObjects(const QDBusMessage& message) {
    ManagedObjects objects;
    for (const std::string& lamp : lampObjects()) {
        const auto target = targetAt(QString::fromStdString(handover::lampObjectPath(lamp)));
        objects.insert(QDBusObjectPath(QString::fromStdString(handover::lampObjectPath(lamp))),
                       InterfaceProperties{{interfaceName(), allProperties(*target)}});
    }
    reply(message.createReply(QVariant::fromValue(objects)));
}

// The tray's lamps are fixed at its start: each is announced once, as it is
// served.
void BusService::announceLamps() {
    if (!registered_) return;
    for (const std::string& lamp : lampObjects()) {
        const QString path = QString::fromStdString(handover::lampObjectPath(lamp));
        QDBusMessage added = QDBusMessage::createSignal(QString::fromLatin1(handover::kObjectPath),
                                                        latin1(handover::kObjectManagerInterface),
                                                        latin1(handover::kInterfacesAdded));
        added << QVariant::fromValue(QDBusObjectPath(path))
              << QVariant::fromValue(InterfaceProperties{{interfaceName(), allProperties(*targetAt(path))}});
        bus_.send(added);
    }
}

QVariant BusService::indicator(const Target& target) const {
    return target.session ? QVariant(text(pictureName(target.session->view().picture))) : QVariant();
}

QVariant BusService::autoOff(const Target& target) const {
    return target.session ? QVariant(target.session->view().autoOff) : QVariant();
}

QVariant BusService::lampId(const Target& target) const {
    return QString::fromStdString(target.lamp);
}

QVariant BusService::serial(const Target& target) const {
    const LampRecord* record = window_ ? window_->sessions().record(target.lamp) : nullptr;
    return record ? QString::fromStdString(record->serial) : QString();
}

QVariant BusService::port(const Target& target) const {
    const LampRecord* record = window_ ? window_->sessions().record(target.lamp) : nullptr;
    return record ? QString::fromStdString(record->port) : QString();
}

QVariant BusService::lights(const Target& target) const {
    if (!target.session) return {};
    // a{ss}: QtDBus marshals a QMap<QString, QString> as a string-to-string dict.
    QMap<QString, QString> lights;
    for (Colour colour : kColours) {
        lights.insert(text(colourName(colour)),
                      text(lightStateName(target.session->view().lights.of(colour))));
    }
    return QVariant::fromValue(lights);
}

QVariant BusService::activeSignals(const Target& target) const {
    if (!target.session) return {};
    const auto now = target.session->now();
    QList<BusSignal> active;
    for (const Signal& signal : target.session->view().active) {
        qint64 left = -1;
        if (signal.until) left = secondsLeft(*signal.until, now).count();
        active.push_back({QString::fromStdString(signal.name),
                          QString::fromStdString(commandWords(signal.command)), signal.priority, left});
    }
    return QVariant::fromValue(active);
}

QVariant BusService::reasons(const Target& target) const {
    if (!target.session) return {};
    QMap<QString, QString> reasons;
    for (const Signal& signal : target.session->view().active) {
        if (!signal.reason.empty())
            reasons.insert(QString::fromStdString(signal.name), QString::fromStdString(signal.reason));
    }
    return QVariant::fromValue(reasons);
}

QVariant BusService::notes(const Target&) const {
    if (!window_) return {};
    QStringList notes;
    for (const std::string& note : window_->notes()) notes << QString::fromStdString(note);
    return notes;
}

// On the lamp's own object, and on the root when it is the first lamp.
void BusService::announce(const std::string& lamp, unsigned changes) {
    if (!registered_ || !window_) return;
    QStringList paths;
    if (lamp == window_->sessions().ids().front()) paths << QString::fromLatin1(handover::kObjectPath);
    if (!lamp.empty()) paths << QString::fromStdString(handover::lampObjectPath(lamp));
    for (const QString& path : paths) {
        const auto target = targetAt(path);
        if (!target) continue;
        QVariantMap changed;
        for (const Property& property : kProperties) {
            if (changes & property.change)
                changed.insert(latin1(property.name), (this->*property.read)(*target));
        }
        if (changed.isEmpty()) return;
        QDBusMessage signal = QDBusMessage::createSignal(path, kPropertiesInterface,
                                                         QString::fromLatin1(handover::kPropertiesChanged));
        signal << interfaceName() << changed << QStringList{};
        bus_.send(signal);
    }
}

void BusService::reply(const QDBusMessage& answer) {
    bus_.send(answer);
}

}  // namespace tavirel::qt
