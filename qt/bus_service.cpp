#include "qt/bus_service.h"

#include "handover/protocol.h"
#include "lamp/command_words.h"
#include "qt/tray_window.h"

#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMetaType>
#include <QVariantMap>

#include <utility>

namespace tavirel::qt {

namespace {

const QString kPropertiesInterface = QString::fromLatin1(handover::kPropertiesInterface);

QString text(std::string_view view) {
    return QString::fromUtf8(view.data(), qsizetype(view.size()));
}

QString interfaceName() {
    return QString::fromLatin1(handover::kInterface);
}

}  // namespace

BusService::BusService() : bus_(QDBusConnection::sessionBus()) {
    // The Lights property's a{ss}.
    qDBusRegisterMetaType<QMap<QString, QString>>();
}

BusService::~BusService() {
    if (registered_) {
        bus_.unregisterService(QString::fromLatin1(handover::kBusName));
        bus_.unregisterObject(QString::fromLatin1(handover::kObjectPath));
    }
}

BusService::Claim BusService::claim() {
    if (!bus_.isConnected()) return Claim::NoBus;
    // The object first: a call that arrives as soon as the name is ours finds it.
    if (!bus_.registerVirtualObject(QString::fromLatin1(handover::kObjectPath), this)) return Claim::NoBus;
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
    connect(&window, &TrayWindow::viewChanged, this, &BusService::announce);
}

std::size_t BusService::waiting() const {
    return window_ ? window_->session().waiting() : 0;
}

QString BusService::introspect(const QString&) const {
    return QStringLiteral(
               "<interface name=\"%1\">\n"
               "  <method name=\"%2\">\n"
               "    <arg name=\"operation\" type=\"s\" direction=\"in\"/>\n"
               "    <arg name=\"autoOff\" type=\"b\" direction=\"in\"/>\n"
               "    <arg name=\"result\" type=\"s\" direction=\"out\"/>\n"
               "  </method>\n"
               "  <property name=\"%3\" type=\"s\" access=\"read\"/>\n"
               "  <property name=\"%4\" type=\"b\" access=\"read\"/>\n"
               "  <property name=\"%5\" type=\"a{ss}\" access=\"read\"/>\n"
               "</interface>\n"
               "<interface name=\"%6\">\n"
               "  <method name=\"Get\"><arg name=\"interface\" type=\"s\" direction=\"in\"/>"
               "<arg name=\"name\" type=\"s\" direction=\"in\"/><arg name=\"value\" type=\"v\" "
               "direction=\"out\"/>"
               "</method>\n"
               "  <method name=\"GetAll\"><arg name=\"interface\" type=\"s\" direction=\"in\"/>"
               "<arg name=\"values\" type=\"a{sv}\" direction=\"out\"/></method>\n"
               "  <signal name=\"%7\"><arg name=\"interface\" type=\"s\"/>"
               "<arg name=\"changed\" type=\"a{sv}\"/><arg name=\"invalidated\" type=\"as\"/></signal>\n"
               "</interface>\n")
        .arg(interfaceName(), QString::fromLatin1(handover::kRunMethod),
             QString::fromLatin1(handover::kIndicatorProperty),
             QString::fromLatin1(handover::kAutoOffProperty), QString::fromLatin1(handover::kLightsProperty),
             kPropertiesInterface, QString::fromLatin1(handover::kPropertiesChanged));
}

bool BusService::handleMessage(const QDBusMessage& message, const QDBusConnection&) {
    if (message.type() != QDBusMessage::MethodCallMessage) return false;
    if (message.path() != QString::fromLatin1(handover::kObjectPath)) {
        reply(message.createErrorReply(QDBusError::UnknownObject, QStringLiteral("no such object")));
        return true;
    }
    const QString interface = message.interface();
    if (message.member() == QString::fromLatin1(handover::kRunMethod) &&
        (interface == interfaceName() || interface.isEmpty())) {
        handleRun(message);
    } else if (interface == kPropertiesInterface) {
        handleProperties(message);
    } else if (interface == QStringLiteral("org.freedesktop.DBus.Introspectable") &&
               message.member() == QStringLiteral("Introspect")) {
        reply(message.createReply(QStringLiteral("<!DOCTYPE node PUBLIC "
                                                 "\"-//freedesktop//DTD D-BUS Object Introspection 1.0//EN\" "
                                                 "\"http://www.freedesktop.org/standards/dbus/1.0/"
                                                 "introspect.dtd\">\n<node>\n") +
                                  introspect(message.path()) +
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
    // Checked in full before anything is queued: a malformed call sends nothing.
    if (message.signature() != QStringLiteral("sb")) {
        reply(message.createErrorReply(
            QDBusError::InvalidArgs,
            QStringLiteral("Run takes (s operation, b autoOff), not (%1)").arg(message.signature())));
        return;
    }
    // The core's command words; Auto Off is the call's second argument.
    const QByteArray words = message.arguments().at(0).toString().toUtf8();
    const ParsedCommand parsed =
        parseOperationText(std::string_view(words.constData(), std::size_t(words.size())));
    if (!parsed.command) {
        reply(message.createErrorReply(QDBusError::InvalidArgs, QString::fromStdString(parsed.error)));
        return;
    }
    if (!window_) {
        reply(message.createErrorReply(QDBusError::Failed, QStringLiteral("the tray program is starting")));
        return;
    }
    message.setDelayedReply(true);
    const LampCommand command{parsed.command->operation, message.arguments().at(1).toBool()};
    // The session may outlive nothing of ours: its refusals at the end come
    // while this object still lives (it is made before the window).
    (void)window_->session().handOver(command, [this, message](const Session::Outcome& outcome) {
        if (outcome.result) {
            reply(message.createReply(text(resultName(*outcome.result))));
        } else {
            reply(message.createErrorReply(QDBusError::Failed, QString::fromStdString(outcome.refusal)));
        }
    });
}

void BusService::handleProperties(const QDBusMessage& message) {
    const QString member = message.member();
    const QList<QVariant> args = message.arguments();
    const bool ours = !args.isEmpty() && args.at(0).toString() == interfaceName();
    if (member == QStringLiteral("Get") && message.signature() == QStringLiteral("ss")) {
        const QVariant value = ours ? property(args.at(1).toString()) : QVariant();
        if (!value.isValid()) {
            reply(message.createErrorReply(QDBusError::UnknownProperty,
                                           QStringLiteral("no property %1").arg(args.at(1).toString())));
            return;
        }
        reply(message.createReply(QVariant::fromValue(QDBusVariant(value))));
    } else if (member == QStringLiteral("GetAll") && message.signature() == QStringLiteral("s")) {
        QVariantMap all;
        if (ours) {
            for (const char* name :
                 {handover::kIndicatorProperty, handover::kAutoOffProperty, handover::kLightsProperty}) {
                all.insert(QString::fromLatin1(name), property(QString::fromLatin1(name)));
            }
        }
        reply(message.createReply(all));
    } else if (member == QStringLiteral("Set")) {
        reply(message.createErrorReply(QDBusError::PropertyReadOnly,
                                       QStringLiteral("the properties are read-only")));
    } else {
        reply(message.createErrorReply(QDBusError::InvalidArgs,
                                       QStringLiteral("%1 (%2) is not a call of the properties interface")
                                           .arg(member, message.signature())));
    }
}

QVariant BusService::property(const QString& name) const {
    if (!window_) return {};
    if (name == QString::fromLatin1(handover::kIndicatorProperty)) {
        return text(pictureName(window_->indicator()));
    }
    if (name == QString::fromLatin1(handover::kAutoOffProperty)) return window_->autoOff();
    if (name == QString::fromLatin1(handover::kLightsProperty)) {
        // a{ss}: QtDBus marshals a QMap<QString, QString> as a string-to-string dict.
        QMap<QString, QString> lights;
        for (Colour colour : kColours) {
            lights.insert(text(colourName(colour)), text(lightStateName(window_->lights().of(colour))));
        }
        return QVariant::fromValue(lights);
    }
    return {};
}

void BusService::announce(unsigned changes) {
    if (!registered_) return;
    QVariantMap changed;
    for (const auto& [bit, name] : {std::pair{kPictureChanged, handover::kIndicatorProperty},
                                    std::pair{kAutoOffChanged, handover::kAutoOffProperty},
                                    std::pair{kLightsChanged, handover::kLightsProperty}}) {
        if (changes & bit) changed.insert(QString::fromLatin1(name), property(QString::fromLatin1(name)));
    }
    if (changed.isEmpty()) return;
    QDBusMessage signal =
        QDBusMessage::createSignal(QString::fromLatin1(handover::kObjectPath), kPropertiesInterface,
                                   QString::fromLatin1(handover::kPropertiesChanged));
    signal << interfaceName() << changed << QStringList{};
    bus_.send(signal);
}

void BusService::reply(const QDBusMessage& answer) {
    bus_.send(answer);
}

}  // namespace tavirel::qt
