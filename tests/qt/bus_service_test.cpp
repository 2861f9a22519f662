// The tray's D-Bus service on the simulated lamp, on a private session bus
// (run under dbus-run-session): calls from another connection run through the
// tray's controller one after the other, never inside a command that is
// still running, and each is answered once.
#include "qt/bus_service.h"
#include "hid/sim/simulated_bus.h"
#include "qt/tray_window.h"

#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QtTest>

#include <limits>
#include <string>
#include <utility>

using namespace tavirel;

namespace {

QDBusPendingCall run(QDBusConnection& client, const QString& operation, bool autoOff) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("example.varnor.Tavirel1"), QStringLiteral("/example/varnor/Tavirel1"),
        QStringLiteral("example.varnor.Tavirel1"), QStringLiteral("Run"));
    call << operation << autoOff;
    return client.asyncCall(call);
}

QDBusPendingCall call(QDBusConnection& client, const char* method, const QList<QVariant>& args) {
    QDBusMessage message = QDBusMessage::createMethodCall(
        QStringLiteral("example.varnor.Tavirel1"), QStringLiteral("/example/varnor/Tavirel1"),
        QStringLiteral("example.varnor.Tavirel1"), QString::fromLatin1(method));
    message.setArguments(args);
    return client.asyncCall(message);
}

// Runs the event loop (the service answers from it) until the reply is in.
QString answer(QDBusPendingCall& pending) {
    const QDeadlineTimer deadline(10000);
    while (!pending.isFinished() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    if (!pending.isFinished()) return QStringLiteral("(no reply in time)");
    const QDBusPendingReply<QString> reply(pending);
    return reply.isError() ? reply.error().name() : reply.value();
}

// A property as another program reads it, through Properties.Get.
QVariant get(QDBusConnection& client, const char* name) {
    QDBusMessage message = QDBusMessage::createMethodCall(
        QStringLiteral("example.varnor.Tavirel1"), QStringLiteral("/example/varnor/Tavirel1"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    message << QStringLiteral("example.varnor.Tavirel1") << QString::fromLatin1(name);
    QDBusPendingCall pending = client.asyncCall(message);
    const QDeadlineTimer deadline(10000);
    while (!pending.isFinished() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    const QDBusPendingReply<QDBusVariant> reply(pending);
    return reply.isValid() ? reply.value().variant() : QVariant();
}

// The Signals property read field by field from the wire's a(ssix):
// "timed|red on|80|2" for each signal, the holder first.
QStringList signalsOf(QDBusConnection& client) {
    const QVariant value = get(client, "Signals");
    QStringList entries;
    const QDBusArgument arg = value.value<QDBusArgument>();
    if (arg.currentSignature() != QStringLiteral("a(ssix)"))
        return {QStringLiteral("(signature ") + arg.currentSignature() + ")"};
    arg.beginArray();
    while (!arg.atEnd()) {
        QString name;
        QString command;
        int priority = 0;
        qint64 left = 0;
        arg.beginStructure();
        arg >> name >> command >> priority >> left;
        arg.endStructure();
        entries << QStringLiteral("%1|%2|%3|%4").arg(name, command).arg(priority).arg(left);
    }
    arg.endArray();
    return entries;
}

using Packets = std::vector<LampPacket>;

// GetManagedObjects' a{oa{sa{sv}}}, as a client reads it.
using InterfaceProperties = QMap<QString, QVariantMap>;
using ManagedObjects = QMap<QDBusObjectPath, InterfaceProperties>;

// The messages of one signal, as another program hears them.
class Heard : public QObject {
    Q_OBJECT
public:
    QList<QDBusMessage> messages;
public slots:
    void take(const QDBusMessage& message) { messages << message; }
};

QDBusMessage lampCall(const QString& path, const char* interface, const char* method,
                      const QList<QVariant>& args = {}) {
    QDBusMessage message =
        QDBusMessage::createMethodCall(QStringLiteral("example.varnor.Tavirel1"), path,
                                       QString::fromLatin1(interface), QString::fromLatin1(method));
    message.setArguments(args);
    return message;
}

}  // namespace

Q_DECLARE_METATYPE(InterfaceProperties)
Q_DECLARE_METATYPE(ManagedObjects)

namespace QTest {
// Shows the packets when a comparison fails.
template <>
char* toString(const Packets& packets) {
    QString text;
    for (const LampPacket& p : packets) {
        text += QStringLiteral("%1 %2 %3 %4|").arg(p.reportId).arg(p.command).arg(p.lowMask).arg(p.highMask);
    }
    return qstrdup(text.toUtf8().constData());
}
}  // namespace QTest

namespace {}  // namespace

class LampServiceTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        bus_ = std::make_unique<sim::SimulatedBus>();
        lamp_ = &bus_->addLamp("/dev/hidraw0");
        service_ = std::make_unique<qt::BusService>();
        QCOMPARE(service_->claim(), qt::BusService::Claim::Owned);
        window_ = std::make_unique<qt::TrayWindow>(*bus_);
        service_->serve(*window_);
        window_->start();
    }
    void cleanup() {
        service_.reset();
        window_.reset();
        bus_.reset();
    }

    // Calls answered in the order they were made, each run exactly once.
    void callsRunInOrder() {
        QDBusConnection client = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "order");
        auto first = run(client, QStringLiteral("green-on"), true);
        auto second = run(client, QStringLiteral("red-off"), true);
        auto third = run(client, QStringLiteral("yellow-on"), false);
        QCOMPARE(answer(first), QStringLiteral("done"));
        QCOMPARE(answer(second), QStringLiteral("done"));
        QCOMPARE(answer(third), QStringLiteral("done"));
        const Packets expected{
            {101, 20, 7, 0}, {102, 12, 0, 7}, {102, 20, 1, 0}, {102, 12, 1, 0},  // green on
            {102, 20, 2, 0}, {102, 12, 0, 2},                                    // red off
            {102, 20, 4, 0}, {102, 12, 4, 0},                                    // yellow on
        };
        QCOMPARE(lamp_->packets(), expected);
        QCOMPARE(window_->indicator(), IndicatorState::Yellow);
        QDBusConnection::disconnectFromBus("order");
    }

    // A call that arrives while a menu command is inside the controller (an
    // event loop runs there, as a nested one would) waits for it to end.
    void callDuringACommandWaitsForIt() {
        QDBusConnection client = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "nested");
        bool nested = false;
        std::size_t waitingInside = 0;
        bus_->onReport = [&](const sim::SimDevice&, const sim::ReceivedReport&) {
            if (nested) return;
            nested = true;
            const QDeadlineTimer deadline(5000);
            while (service_->waiting() == 0 && !deadline.hasExpired()) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            }
            waitingInside = service_->waiting();
        };
        auto pending = run(client, QStringLiteral("red-on"), true);
        window_->runCommand(ID_GREEN_ON);
        QVERIFY(nested);
        QCOMPARE(waitingInside, std::size_t{1});  // it arrived, and did not run inside
        QCOMPARE(answer(pending), QStringLiteral("done"));
        const Packets expected{
            {101, 20, 7, 0}, {102, 12, 0, 7}, {102, 20, 1, 0}, {102, 12, 1, 0},  // the menu's green on
            {101, 20, 7, 0}, {102, 12, 0, 7}, {102, 20, 2, 0}, {102, 12, 2, 0},  // then red on
        };
        QCOMPARE(lamp_->packets(), expected);
        QCOMPARE(window_->indicator(), IndicatorState::Red);
        QDBusConnection::disconnectFromBus("nested");
    }

    // The flag of a call applies to that call only; the menu's stays.
    void autoOffTravelsWithTheCall() {
        window_->runCommand(ID_AUTO_OFF);  // the menu: off
        QVERIFY(!window_->autoOff());
        QDBusConnection client = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "flag");
        auto pending = run(client, QStringLiteral("red-on"), true);
        QCOMPARE(answer(pending), QStringLiteral("done"));
        const Packets expected{{101, 20, 7, 0}, {102, 12, 0, 7}, {102, 20, 2, 0}, {102, 12, 2, 0}};
        QCOMPARE(lamp_->packets(), expected);
        QVERIFY(!window_->autoOff());
        QDBusConnection::disconnectFromBus("flag");
    }

    // The interface as other programs learn it: Introspect lists every
    // method with its arguments and every property with its type, written
    // out here by hand, and GetAll answers exactly those properties.
    void interfaceAsIntrospected() {
        QDBusConnection client = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "introspect");
        QDBusMessage message = QDBusMessage::createMethodCall(
            QStringLiteral("example.varnor.Tavirel1"), QStringLiteral("/example/varnor/Tavirel1"),
            QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect"));
        QDBusPendingCall pending = client.asyncCall(message);
        QCOMPARE(answer(pending).contains(
                     QStringLiteral("<interface name=\"example.varnor.Tavirel1\">\n"
                                    "  <method name=\"Run\">\n"
                                    "    <arg name=\"operation\" type=\"s\" direction=\"in\"/>\n"
                                    "    <arg name=\"autoOff\" type=\"b\" direction=\"in\"/>\n"
                                    "    <arg name=\"result\" type=\"s\" direction=\"out\"/>\n"
                                    "  </method>\n"
                                    "  <method name=\"SetSignal\">\n"
                                    "    <arg name=\"name\" type=\"s\" direction=\"in\"/>\n"
                                    "    <arg name=\"command\" type=\"s\" direction=\"in\"/>\n"
                                    "    <arg name=\"priority\" type=\"i\" direction=\"in\"/>\n"
                                    "    <arg name=\"duration\" type=\"s\" direction=\"in\"/>\n"
                                    "    <arg name=\"result\" type=\"s\" direction=\"out\"/>\n"
                                    "  </method>\n"
                                    "  <method name=\"EndSignal\">\n"
                                    "    <arg name=\"name\" type=\"s\" direction=\"in\"/>\n"
                                    "    <arg name=\"result\" type=\"s\" direction=\"out\"/>\n"
                                    "  </method>\n"
                                    "  <method name=\"Reload\">\n"
                                    "    <arg name=\"result\" type=\"s\" direction=\"out\"/>\n"
                                    "  </method>\n"
                                    "  <property name=\"Indicator\" type=\"s\" access=\"read\"/>\n"
                                    "  <property name=\"AutoOff\" type=\"b\" access=\"read\"/>\n"
                                    "  <property name=\"Lights\" type=\"a{ss}\" access=\"read\"/>\n"
                                    "  <property name=\"Signals\" type=\"a(ssix)\" access=\"read\"/>\n"
                                    "  <property name=\"Reasons\" type=\"a{ss}\" access=\"read\"/>\n"
                                    "  <property name=\"Notes\" type=\"as\" access=\"read\"/>\n"
                                    "</interface>\n")),
                 true);
        QDBusMessage getAll = QDBusMessage::createMethodCall(
            QStringLiteral("example.varnor.Tavirel1"), QStringLiteral("/example/varnor/Tavirel1"),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("GetAll"));
        getAll << QStringLiteral("example.varnor.Tavirel1");
        QDBusPendingReply<QVariantMap> all = client.asyncCall(getAll);
        const QDeadlineTimer deadline(10000);
        while (!all.isFinished() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QVERIFY(all.isValid());
        QStringList names = all.value().keys();
        names.sort();
        QCOMPARE(names, (QStringList{"AutoOff", "Indicator", "Lights", "Notes", "Reasons", "Signals"}));
        QCOMPARE(all.value().value(QStringLiteral("Indicator")).toString(), QStringLiteral("off"));
        QDBusConnection::disconnectFromBus("introspect");
    }

    // A malformed call is answered with InvalidArgs and queues nothing.
    void malformedCallsSendNothing() {
        QDBusConnection client = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "bad");
        auto unknown = run(client, QStringLiteral("red-flash"), true);
        QCOMPARE(answer(unknown), QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"));
        QDBusMessage wrong = QDBusMessage::createMethodCall(
            QStringLiteral("example.varnor.Tavirel1"), QStringLiteral("/example/varnor/Tavirel1"),
            QStringLiteral("example.varnor.Tavirel1"), QStringLiteral("Run"));
        wrong << QStringLiteral("red-on") << 1;
        auto typed = client.asyncCall(wrong);
        QCOMPARE(answer(typed), QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"));
        QVERIFY(lamp_->packets().empty());
        QCOMPARE(service_->waiting(), std::size_t{0});
        QDBusConnection::disconnectFromBus("bad");
    }

    // A timed state through SetSignal: it shows, the property lists it, and
    // when its time is up what was lit before comes back.
    void timedSignalPutsBack() {
        QDBusConnection client = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "timed");
        auto green = run(client, QStringLiteral("green-on"), true);
        QCOMPARE(answer(green), QStringLiteral("done"));
        auto set = call(client, "SetSignal",
                        {QStringLiteral("timed"), QStringLiteral("red blink"), 80, QStringLiteral("500ms")});
        QCOMPARE(answer(set), QStringLiteral("done"));
        QCOMPARE(window_->lights().of(Colour::Red), LightState::Blink);
        QCOMPARE(window_->lights().of(Colour::Green), LightState::Off);
        // 500 ms, in whole seconds rounded up; 0 once a slow machine took that long.
        const QStringList listed = signalsOf(client);
        QVERIFY2(listed == QStringList{QStringLiteral("timed|red blink|80|1")} ||
                     listed == QStringList{QStringLiteral("timed|red blink|80|0")},
                 qPrintable(listed.join(QLatin1Char(';'))));
        // Waits for the end (bounded), then looks at what the lamp shows.
        const QDeadlineTimer deadline(10000);
        while (!window_->view().active.empty() && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        QCOMPARE(signalsOf(client), QStringList{});
        QCOMPARE(window_->lights().of(Colour::Green), LightState::On);
        QCOMPARE(window_->lights().of(Colour::Red), LightState::Off);
        QDBusConnection::disconnectFromBus("timed");
    }

    // Signals are listed holder first; EndSignal puts back, and an unknown
    // name is refused with the reason.
    void signalsListedAndEnded() {
        QDBusConnection client = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "list");
        auto low = call(client, "SetSignal",
                        {QStringLiteral("deploy"), QStringLiteral("yellow blink"), 10, QString()});
        QCOMPARE(answer(low), QStringLiteral("done"));
        auto high = call(client, "SetSignal",
                         {QStringLiteral("timed"), QStringLiteral("red on"), 80, QStringLiteral("1h")});
        QCOMPARE(answer(high), QStringLiteral("done"));
        // A second may pass between the call and the reading on a busy machine.
        QStringList listed = signalsOf(client);
        if (!listed.isEmpty() && listed[0] == QStringLiteral("timed|red on|80|3599"))
            listed[0] = QStringLiteral("timed|red on|80|3600");
        QCOMPARE(listed, (QStringList{QStringLiteral("timed|red on|80|3600"),
                                      QStringLiteral("deploy|yellow blink|10|-1")}));
        auto end = call(client, "EndSignal", {QStringLiteral("timed")});
        QCOMPARE(answer(end), QStringLiteral("done"));
        QCOMPARE(window_->lights().of(Colour::Yellow), LightState::Blink);
        QCOMPARE(window_->lights().of(Colour::Red), LightState::Off);
        auto unknown = call(client, "EndSignal", {QStringLiteral("timed")});
        QCOMPARE(answer(unknown), QStringLiteral("org.freedesktop.DBus.Error.Failed"));
        QDBusMessage again = QDBusMessage::createMethodCall(
            QStringLiteral("example.varnor.Tavirel1"), QStringLiteral("/example/varnor/Tavirel1"),
            QStringLiteral("example.varnor.Tavirel1"), QStringLiteral("EndSignal"));
        again << QStringLiteral("timed");
        const QDBusMessage refusal = client.call(again, QDBus::BlockWithGui, 10000);
        QCOMPARE(refusal.errorMessage(), QStringLiteral("no signal named \"timed\" is active"));
        QDBusConnection::disconnectFromBus("list");
    }

    // Bad arguments are refused before anything is queued.
    void malformedSignalsSendNothing() {
        QDBusConnection client = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "badsig");
        const QList<QVariant> bad[] = {
            {QStringLiteral("timed"), QStringLiteral("red flash"), 80, QString()},
            {QStringLiteral("timed"), QStringLiteral("red on"), 80, QStringLiteral("25")},
            {QStringLiteral("timed"), QStringLiteral("red on"), 80, QStringLiteral("0s")},
            {QStringLiteral("timed"), QStringLiteral("red on"), QStringLiteral("80"), QString()},
        };
        for (const QList<QVariant>& args : bad) {
            auto pending = call(client, "SetSignal", args);
            QCOMPARE(answer(pending), QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"));
        }
        // Well-formed, but a name or priority no signal may have, or a name
        // that belongs to a source of the program's own (whether or not it
        // runs here): the session refuses it, saying why.
        const std::pair<QList<QVariant>, QString> refused[] = {
            {{QStringLiteral("build/api"), QStringLiteral("red on"), 80, QString()},
             QStringLiteral("a signal's name is 1 to 64 of A-Z, a-z, 0-9 and :._- (not \"build/api\")")},
            {{QStringLiteral("feed:ci"), QStringLiteral("green on"), 80, QString()},
             QStringLiteral("the signal \"feed:ci\" belongs to the program's own feed source")},
            {{QStringLiteral("webhook:deploy"), QStringLiteral("green on"), 80, QString()},
             QStringLiteral("the signal \"webhook:deploy\" belongs to the program's own webhook source")},
            {{QStringLiteral("on-air"), QStringLiteral("green on"), 80, QString()},
             QStringLiteral("the signal \"on-air\" belongs to the program's own on-air source")},
            {{QStringLiteral("busy"), QStringLiteral("red on"), std::numeric_limits<int>::min(), QString()},
             QStringLiteral("a signal's priority is a whole number from 0 to 1000 (not -2147483648)")},
            {{QStringLiteral("busy"), QStringLiteral("red on"), 1001, QString()},
             QStringLiteral("a signal's priority is a whole number from 0 to 1000 (not 1001)")},
        };
        for (const auto& [args, why] : refused) {
            QDBusMessage message = QDBusMessage::createMethodCall(
                QStringLiteral("example.varnor.Tavirel1"), QStringLiteral("/example/varnor/Tavirel1"),
                QStringLiteral("example.varnor.Tavirel1"), QStringLiteral("SetSignal"));
            message.setArguments(args);
            const QDBusMessage refusal = client.call(message, QDBus::BlockWithGui, 10000);
            QCOMPARE(refusal.errorName(), QStringLiteral("org.freedesktop.DBus.Error.Failed"));
            QCOMPARE(refusal.errorMessage(), why);
        }
        QVERIFY(lamp_->packets().empty());
        QCOMPARE(service_->waiting(), std::size_t{0});
        QDBusConnection::disconnectFromBus("badsig");
    }

    // A tray holding three lamps: each is an object of its own, listed by
    // the root's ObjectManager and announced as it is served; a call on one
    // lamp's object reaches that lamp alone, the root stays the first lamp,
    // and a lamp the tray does not hold is no object.
    void everyLampHeldIsAnObjectOfItsOwn() {
        qDBusRegisterMetaType<InterfaceProperties>();
        qDBusRegisterMetaType<ManagedObjects>();
        service_.reset();
        window_.reset();
        sim::SimDevice* lamps[] = {lamp_, &bus_->addLamp("/dev/hidraw1"), &bus_->addLamp("/dev/hidraw2")};
        lamps[0]->serial = "A1";
        lamps[1]->serial = "B2";
        for (int i = 0; i < 3; ++i) lamps[i]->port = "1-" + std::to_string(i + 1);
        const QString root = QStringLiteral("/example/varnor/Tavirel1");
        const QStringList paths{root + "/lamps/A1", root + "/lamps/B2", root + "/lamps/_31_2d3"};

        QDBusConnection client = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "lamps");
        Heard added;
        QVERIFY(client.connect(QString(), root, QStringLiteral("org.freedesktop.DBus.ObjectManager"),
                               QStringLiteral("InterfacesAdded"), &added, SLOT(take(QDBusMessage))));
        service_ = std::make_unique<qt::BusService>();
        QCOMPARE(service_->claim(), qt::BusService::Claim::Owned);
        window_ = std::make_unique<qt::TrayWindow>(*bus_, lampRecords(*bus_));
        service_->serve(*window_);
        window_->start();
        const QDeadlineTimer deadline(10000);
        while (added.messages.size() < 3 && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QStringList announced;
        for (const QDBusMessage& message : added.messages)
            announced << message.arguments().at(0).value<QDBusObjectPath>().path();
        QCOMPARE(announced, paths);

        const QDBusMessage managed =
            client.call(lampCall(root, "org.freedesktop.DBus.ObjectManager", "GetManagedObjects"),
                        QDBus::BlockWithGui, 10000);
        QCOMPARE(managed.signature(), QStringLiteral("a{oa{sa{sv}}}"));
        ManagedObjects objects;
        managed.arguments().at(0).value<QDBusArgument>() >> objects;
        QStringList listed;
        for (const QDBusObjectPath& path : objects.keys()) listed << path.path();
        QCOMPARE(listed, paths);
        const struct {
            const char* lamp;
            const char* serial;
            const char* port;
        } expected[] = {{"A1", "A1", "1-1"}, {"B2", "B2", "1-2"}, {"1-3", "", "1-3"}};
        for (int i = 0; i < 3; ++i) {
            const QVariantMap properties =
                objects.value(QDBusObjectPath(paths[i])).value(QStringLiteral("example.varnor.Tavirel1"));
            QStringList names = properties.keys();
            names.sort();
            QCOMPARE(names, (QStringList{"AutoOff", "Indicator", "Lamp", "Lights", "Notes", "Port", "Reasons",
                                         "Serial", "Signals"}));
            QCOMPARE(properties.value("Lamp").toString(), QString::fromLatin1(expected[i].lamp));
            QCOMPARE(properties.value("Serial").toString(), QString::fromLatin1(expected[i].serial));
            QCOMPARE(properties.value("Port").toString(), QString::fromLatin1(expected[i].port));
            QCOMPARE(properties.value("Indicator").toString(), QStringLiteral("off"));
        }

        // A signal on the second lamp's object: that lamp alone shows it.
        const QDBusMessage set =
            client.call(lampCall(paths[1], "example.varnor.Tavirel1", "SetSignal",
                                 {QStringLiteral("busy"), QStringLiteral("red on"), 50, QString()}),
                        QDBus::BlockWithGui, 10000);
        QCOMPARE(set.arguments().value(0).toString(), QStringLiteral("done"));
        QVERIFY(lamps[1]->lit(Colour::Red));
        QVERIFY(lamps[0]->packets().empty() && lamps[2]->packets().empty());
        const auto indicatorAt = [&](const QString& path) {
            const QDBusMessage got = client.call(
                lampCall(path, "org.freedesktop.DBus.Properties", "Get",
                         {QStringLiteral("example.varnor.Tavirel1"), QStringLiteral("Indicator")}),
                QDBus::BlockWithGui, 10000);
            return got.arguments().value(0).value<QDBusVariant>().variant().toString();
        };
        QCOMPARE(indicatorAt(paths[1]), QStringLiteral("red"));
        QCOMPARE(indicatorAt(root), QStringLiteral("off"));
        // The root is the first lamp, as it always was.
        const QDBusMessage run =
            client.call(lampCall(root, "example.varnor.Tavirel1", "Run", {QStringLiteral("green on"), true}),
                        QDBus::BlockWithGui, 10000);
        QCOMPARE(run.arguments().value(0).toString(), QStringLiteral("done"));
        QVERIFY(lamps[0]->lit(Colour::Green) && !lamps[1]->lit(Colour::Green));
        QVERIFY(lamps[2]->packets().empty());
        QCOMPARE(indicatorAt(paths[0]), QStringLiteral("green"));

        // Not held, not an object: the caller drives that lamp itself.
        const QDBusMessage none = client.call(
            lampCall(root + "/lamps/Z9", "example.varnor.Tavirel1", "Run", {QStringLiteral("red on"), true}),
            QDBus::BlockWithGui, 10000);
        QCOMPARE(none.errorName(), QStringLiteral("org.freedesktop.DBus.Error.UnknownObject"));

        // The way to them, as a bus browser walks it.
        const auto introspected = [&](const QString& path) {
            return client
                .call(lampCall(path, "org.freedesktop.DBus.Introspectable", "Introspect"),
                      QDBus::BlockWithGui, 10000)
                .arguments()
                .value(0)
                .toString();
        };
        QVERIFY(introspected(root).contains(
            QStringLiteral("<interface name=\"org.freedesktop.DBus.ObjectManager\">")));
        QVERIFY(introspected(root).contains(QStringLiteral("<node name=\"lamps\"/>")));
        const QString folder = introspected(root + "/lamps");
        for (const char* node : {"A1", "B2", "_31_2d3"})
            QVERIFY2(folder.contains(QStringLiteral("<node name=\"%1\"/>").arg(QLatin1String(node))),
                     qPrintable(folder));
        QVERIFY(introspected(paths[2]).contains(
            QStringLiteral("<property name=\"Lamp\" type=\"s\" access=\"read\"/>")));
        QDBusConnection::disconnectFromBus("lamps");
    }

    // A tray on the first lamp found holds no lamp objects.
    void theFirstLampFoundHasNoObjectButTheRoot() {
        QDBusConnection client = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "first");
        const QDBusMessage managed =
            client.call(lampCall(QStringLiteral("/example/varnor/Tavirel1"),
                                 "org.freedesktop.DBus.ObjectManager", "GetManagedObjects"),
                        QDBus::BlockWithGui, 10000);
        QCOMPARE(managed.signature(), QStringLiteral("a{oa{sa{sv}}}"));
        QCOMPARE(managed.arguments().at(0).value<QDBusArgument>().currentType(), QDBusArgument::MapType);
        ManagedObjects objects;
        managed.arguments().at(0).value<QDBusArgument>() >> objects;
        QVERIFY(objects.isEmpty());
        const QDBusMessage none =
            client.call(lampCall(QStringLiteral("/example/varnor/Tavirel1/lamps/_"),
                                 "example.varnor.Tavirel1", "Run", {QStringLiteral("red on"), true}),
                        QDBus::BlockWithGui, 10000);
        QCOMPARE(none.errorName(), QStringLiteral("org.freedesktop.DBus.Error.UnknownObject"));
        QVERIFY(lamp_->packets().empty());
        QDBusConnection::disconnectFromBus("first");
    }

private:
    std::unique_ptr<sim::SimulatedBus> bus_;
    sim::SimDevice* lamp_ = nullptr;
    std::unique_ptr<qt::TrayWindow> window_;
    std::unique_ptr<qt::BusService> service_;
};

QTEST_MAIN(LampServiceTest)
#include "bus_service_test.moc"
