// The tray's D-Bus service on the simulated lamp, on a private session bus
// (run under dbus-run-session): calls from another connection run through the
// tray's controller one after the other, never inside a command that is
// still running, and each is answered once.
#include "qt/bus_service.h"
#include "hid/sim/simulated_bus.h"
#include "qt/tray_window.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QDeadlineTimer>
#include <QtTest>

using namespace tavirel;

namespace {

QDBusPendingCall run(QDBusConnection& client, const QString& operation, bool autoOff) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("example.varnor.Tavirel1"), QStringLiteral("/example/varnor/Tavirel1"),
        QStringLiteral("example.varnor.Tavirel1"), QStringLiteral("Run"));
    call << operation << autoOff;
    return client.asyncCall(call);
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

using Packets = std::vector<LampPacket>;

}  // namespace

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

private:
    std::unique_ptr<sim::SimulatedBus> bus_;
    sim::SimDevice* lamp_ = nullptr;
    std::unique_ptr<qt::TrayWindow> window_;
    std::unique_ptr<qt::BusService> service_;
};

QTEST_MAIN(LampServiceTest)
#include "bus_service_test.moc"
