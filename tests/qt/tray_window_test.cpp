// The tray shell on the simulated lamp, with Qt's offscreen platform: no tray
// exists there, so the tests emit the icon's activation themselves.
#include "qt/tray_window.h"
#include "hid/sim/simulated_bus.h"
#include "qt/tray_restart.h"

#include <QApplication>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <string>
#include <vector>

using namespace tavirel;
using tavirel::qt::TrayWindow;

Q_DECLARE_METATYPE(tavirel::IndicatorState)
// Something the user does to the tray, in a table of cases.
using TrayPress = std::function<void(TrayWindow&)>;
Q_DECLARE_METATYPE(TrayPress)

namespace {

struct ShownBox {
    QString caption;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// Runs a command that opens a modal box, reads the box once it is up and
// closes it with its button.
ShownBox runBoxCommand(TrayWindow& window, const char* symbol) {
    ShownBox shown;
    QTimer::singleShot(0, [&shown] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY2(box, "no message box is open");
        shown = {box->windowTitle(), box->text(), box->icon()};
        box->accept();
    });
    window.trayMenu().findChild<QAction*>(symbol)->trigger();
    return shown;
}

QAction* action(TrayWindow& window, const QString& symbol) {
    return window.trayMenu().findChild<QAction*>(symbol);
}

// Whether the tray shows, at every size, the picture drawn in the source
// tree's res/icons/png/<file>-<size>.png: the files a user sees, not the
// program's own choice of them.
bool showsPicture(const QSystemTrayIcon& tray, const QString& file) {
    for (int size : {16, 22, 24, 32, 48}) {
        const QImage want(QStringLiteral(TAVIREL_ICON_DIR "/%1-%2.png").arg(file).arg(size));
        // As a pixmap holds it: premultiplied, so the file is compared so too.
        const QImage got = tray.icon().pixmap(size, size).toImage();
        if (want.isNull() || got.isNull()) return false;
        if (got.convertToFormat(QImage::Format_ARGB32_Premultiplied) !=
            want.convertToFormat(QImage::Format_ARGB32_Premultiplied))
            return false;
    }
    return true;
}

}  // namespace

class TrayWindowTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        bus_ = std::make_unique<sim::SimulatedBus>();
        lamp_ = &bus_->addLamp("/dev/hidraw0");
        window_ = std::make_unique<TrayWindow>(*bus_);
        window_->start();
    }
    void cleanup() {
        window_.reset();
        bus_.reset();
    }

    // The window as a restart in place leaves it: showing picture, all else
    // unknown, nothing sent.
    void restartShowing(const char* picture) {
        window_ = std::make_unique<TrayWindow>(*bus_);
        window_->resume(std::string("tavirel-session 2\nclock session\nsession %\npicture ") + picture +
                        "\nauto-off 1\nlamp -\nlights green=unknown,red=unknown,yellow=unknown\nbase -\n");
        QVERIFY(window_->trayIcon().isVisible());
    }

    void menuHasTheItemsInOrder() {
        struct Row {
            const char* text;
            const char* symbol;
            int id;
        };
        const Row expected[] = {
            {"Green On", "ID_GREEN_ON", 32779},
            {"Green Blink", "ID_GREEN_BLINK", 32780},
            {"Green Off", "ID_GREEN_OFF", 32788},
            {nullptr, nullptr, 0},
            {"Red On", "ID_RED_ON", 32775},
            {"Red Blink", "ID_RED_BLINK", 32774},
            {"Red Off", "ID_RED_OFF", 32773},
            {nullptr, nullptr, 0},
            {"Yelow On", "ID_YELLOW_ON", 32787},
            {"Yellow Blink", "ID_YELLOW_BLINK", 32783},
            {"Yellow Off", "ID_YELLOW_OFF", 32784},
            {nullptr, nullptr, 0},
            {"ALL OFF", "ID_ALL_OFF", 32790},
            {"Auto Off", "ID_AUTO_OFF", 32791},
            {nullptr, nullptr, 0},
            {"About", "ID_ABOUT", 32778},
            {"Setup", "ID_SETUP", 32792},
            {"Terminate", "ID_TERMINATE", 32776},
            {"Cancel", "ID_CANCEL", 32777},
        };
        const QList<QAction*> actions = window_->trayMenu().actions();
        QCOMPARE(actions.size(), qsizetype(std::size(expected)));
        for (qsizetype i = 0; i < actions.size(); ++i) {
            const Row& row = expected[i];
            const QAction* item = actions[i];
            const QString where = QStringLiteral("item %1").arg(i + 1);
            QVERIFY2(item->isSeparator() == (row.text == nullptr), qPrintable(where));
            if (!row.text) continue;
            QVERIFY2(item->text() == QLatin1String(row.text), qPrintable(where + ": " + item->text()));
            QVERIFY2(item->objectName() == QLatin1String(row.symbol), qPrintable(where));
            QVERIFY2(item->data().toInt() == row.id, qPrintable(where));
            QVERIFY2(item->isCheckable() == (row.id == 32791), qPrintable(where));
        }
    }

    void iconShowsTipMenuAndOffPicture() {
        QCOMPARE(window_->trayIcon().toolTip(), QStringLiteral("Varnor Lamp Ctrl"));
        QCOMPARE(window_->trayIcon().contextMenu(), &window_->trayMenu());
        QVERIFY(window_->trayIcon().isVisible());
        QCOMPARE(window_->indicator(), IndicatorState::Off);
        QVERIFY(showsPicture(window_->trayIcon(), "lamp_off"));
        QVERIFY2(lamp_->reports.empty(), "the start-up probe must send nothing");
        for (int size : {16, 22, 24, 32, 48}) {
            QVERIFY2(window_->iconFor(IndicatorState::Red).availableSizes().contains(QSize(size, size)),
                     qPrintable(QStringLiteral("no %1 px picture").arg(size)));
        }
    }

    // A feed's note joins the tip below what holds the lamp, and leaves it
    // when the feed reads again; each change is announced once.
    void notesFollowTheTipAndAreAnnounced() {
        QSignalSpy announced(window_.get(), &TrayWindow::notesChanged);
        Signal held;
        held.name = "busy";
        held.command = {Operation::RedOn, true};
        held.reason = "build failed: api";
        (void)window_->session().setSignal(held, {});
        const QString tip = QStringLiteral("Varnor Lamp Ctrl \u2014 build failed: api");
        QTRY_COMPARE(window_->trayIcon().toolTip(), tip);
        const std::string note = "feed 'nightly' unreachable since 2027-01-04 20:31:05: HTTP 500";
        window_->showNotes({note});
        window_->showNotes({note});
        QCOMPARE(window_->trayIcon().toolTip(), tip + QStringLiteral("\n") + QString::fromStdString(note));
        QCOMPARE(announced.count(), 1);
        window_->showNotes({});
        QCOMPARE(window_->trayIcon().toolTip(), tip);
        QCOMPARE(announced.count(), 2);
    }

    void autoOffCheckFollowsTheFlag() {
        QAction* autoOff = action(*window_, "ID_AUTO_OFF");
        QVERIFY2(autoOff->isChecked(), "checked at start, as Auto Off is on");
        autoOff->trigger();
        QCOMPARE(window_->autoOff(), false);
        emit window_->trayMenu().aboutToShow();
        QVERIFY(!autoOff->isChecked());
        autoOff->trigger();
        QCOMPARE(window_->autoOff(), true);
        emit window_->trayMenu().aboutToShow();
        QVERIFY(autoOff->isChecked());
        QVERIFY2(lamp_->reports.empty(), "Auto Off never touches the lamp");
    }

    void lampCommand_data() {
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("lit");       // colours lit afterwards: g, r, y
        QTest::addColumn<QString>("flashing");  // colours flashing afterwards
        QTest::addColumn<IndicatorState>("picture");
        QTest::addColumn<QString>("file");  // the picture's files, res/icons/png/<file>-<size>.png
        // Every LED lit and flashing before each command; Auto Off is on.
        // clang-format off
        QTest::newRow("Green On")     << "ID_GREEN_ON"     << "g"  << ""   << IndicatorState::Green  << "lamp_green";
        QTest::newRow("Green Blink")  << "ID_GREEN_BLINK"  << "g"  << "g"  << IndicatorState::Green  << "lamp_green";
        QTest::newRow("Green Off")    << "ID_GREEN_OFF"    << "ry" << "ry" << IndicatorState::Off    << "lamp_off";
        QTest::newRow("Red On")       << "ID_RED_ON"       << "r"  << ""   << IndicatorState::Red    << "lamp_red";
        QTest::newRow("Red Blink")    << "ID_RED_BLINK"    << "r"  << "r"  << IndicatorState::Red    << "lamp_red";
        QTest::newRow("Red Off")      << "ID_RED_OFF"      << "gy" << "gy" << IndicatorState::Off    << "lamp_off";
        QTest::newRow("Yelow On")     << "ID_YELLOW_ON"    << "y"  << ""   << IndicatorState::Yellow << "lamp_yellow";
        QTest::newRow("Yellow Blink") << "ID_YELLOW_BLINK" << "y"  << "y"  << IndicatorState::Yellow << "lamp_yellow";
        QTest::newRow("Yellow Off")   << "ID_YELLOW_OFF"   << "gr" << "gr" << IndicatorState::Off    << "lamp_off";
        QTest::newRow("ALL OFF")      << "ID_ALL_OFF"      << ""   << ""   << IndicatorState::Off    << "lamp_off";
        // clang-format on
    }
    void lampCommand() {
        QFETCH(QString, symbol);
        QFETCH(QString, lit);
        QFETCH(QString, flashing);
        QFETCH(IndicatorState, picture);
        QFETCH(QString, file);
        lamp_->litBits = ALL_LEDS;
        lamp_->flashingBits = ALL_LEDS;
        restartShowing("no-lamp");

        action(*window_, symbol)->trigger();

        const auto colours = [](const std::function<bool(Colour)>& on) {
            QString out;
            if (on(Colour::Green)) out += 'g';
            if (on(Colour::Red)) out += 'r';
            if (on(Colour::Yellow)) out += 'y';
            return out;
        };
        QCOMPARE(colours([this](Colour c) { return lamp_->lit(c); }), lit);
        QCOMPARE(colours([this](Colour c) { return lamp_->flashing(c); }), flashing);
        QCOMPARE(window_->indicator(), picture);
        QVERIFY2(showsPicture(window_->trayIcon(), file), qPrintable("not the picture " + file));
        QCOMPARE(bus_->openHandles(), 0);
    }

    void withoutLampThePictureSaysSo() {
        bus_->unplug("/dev/hidraw0");
        action(*window_, "ID_RED_ON")->trigger();
        QCOMPARE(window_->indicator(), IndicatorState::NoLamp);
        QVERIFY(showsPicture(window_->trayIcon(), "lamp_no-lamp"));

        sim::SimulatedBus emptyBus;
        TrayWindow window(emptyBus);
        window.start();
        QCOMPARE(window.indicator(), IndicatorState::NoLamp);
    }

    void leftPressOpensTheMenu() {
        emit window_->trayIcon().activated(QSystemTrayIcon::Trigger);
        QVERIFY(window_->trayMenu().isVisible());
        window_->trayMenu().hide();
    }

    void contextOpensTheMenuUnlessQtAlreadyDid() {
        // A StatusNotifier host's ContextMenu call: nothing is open yet.
        emit window_->trayIcon().activated(QSystemTrayIcon::Context);
        QVERIFY(window_->trayMenu().isVisible());
        // An XEmbed right press: Qt has popped the menu up before reporting
        // Context; a second popup would move it away from the press.
        const QPoint at = window_->trayMenu().pos() + QPoint(40, 40);
        window_->trayMenu().move(at);
        emit window_->trayIcon().activated(QSystemTrayIcon::Context);
        QCOMPARE(window_->trayMenu().pos(), at);
        window_->trayMenu().hide();
    }

    // What leaves the lamp, the picture and the program as they were.
    void nothingHappens_data() {
        QTest::addColumn<TrayPress>("press");
        QTest::newRow("middle click")
            << TrayPress([](TrayWindow& w) { emit w.trayIcon().activated(QSystemTrayIcon::MiddleClick); });
        QTest::newRow("Cancel") << TrayPress([](TrayWindow& w) { action(w, "ID_CANCEL")->trigger(); });
    }
    void nothingHappens() {
        QFETCH(TrayPress, press);
        restartShowing("green");
        QSignalSpy ended(window_.get(), &TrayWindow::ended);
        press(*window_);
        QVERIFY(!window_->trayMenu().isVisible());
        QVERIFY(lamp_->reports.empty());
        QCOMPARE(window_->indicator(), IndicatorState::Green);
        QCOMPARE(ended.count(), 0);
    }

    void aboutAndSetupShowTheirBoxes_data() {
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("icon");
        QTest::newRow("About") << "ID_ABOUT"
                               << "Tavirel2"
                               << "Tavirel2 Program V1.5 \nVarnor Products Inc\n\n"
                                  "This program controls the LED lights on the\n"
                                  "Varnor Quillex Orra and Tesk products.\n\nhttp://www.varnor.example/\n"
                               << int(QMessageBox::Information);
        QTest::newRow("Setup") << "ID_SETUP"
                               << "NOT AVAILABLE"
                               << "Setup function not available." << int(QMessageBox::NoIcon);
    }
    void aboutAndSetupShowTheirBoxes() {
        QFETCH(QString, symbol);
        QFETCH(QString, caption);
        QFETCH(QString, text);
        QFETCH(int, icon);
        restartShowing("yellow");
        const ShownBox shown = runBoxCommand(*window_, qPrintable(symbol));
        QCOMPARE(shown.caption, caption);
        QCOMPARE(shown.text, text);
        QCOMPARE(int(shown.icon), icon);
        QVERIFY2(lamp_->reports.empty(), "the boxes never touch the lamp");
        QCOMPARE(window_->indicator(), IndicatorState::Yellow);
    }

    void terminateSwitchesRedOffAndEnds() {
        lamp_->litBits = ALL_LEDS;
        QSignalSpy ended(window_.get(), &TrayWindow::ended);
        action(*window_, "ID_TERMINATE")->trigger();
        QVERIFY(!lamp_->lit(Colour::Red));
        QVERIFY2(lamp_->lit(Colour::Green) && lamp_->lit(Colour::Yellow), "only red goes out");
        QCOMPARE(window_->indicator(), IndicatorState::Off);
        QVERIFY2(!window_->trayIcon().isVisible(), "the icon must be removed");
        QCOMPARE(ended.count(), 1);
    }

    void sessionEndLeavesTheLampAlone() {
        lamp_->litBits = ALL_LEDS;
        restartShowing("red");
        QSignalSpy ended(window_.get(), &TrayWindow::ended);
        window_->endSession();
        QVERIFY(lamp_->reports.empty());
        QVERIFY(!window_->trayIcon().isVisible());
        QCOMPARE(ended.count(), 1);
    }

    // A restart in place must look to the user like nothing happened.
    void resumeKeepsPictureAndAutoOffAndSendsNothing() {
        TrayWindow resumed(*bus_);
        resumed.resume(
            "tavirel-session 2\nclock session\nsession %\npicture red\nauto-off 0\nlamp /dev/hidraw0\n"
            "lights green=off,red=on,yellow=off\nbase -\n");
        QCOMPARE(resumed.indicator(), IndicatorState::Red);
        QVERIFY(showsPicture(resumed.trayIcon(), "lamp_red"));
        QVERIFY(resumed.trayIcon().isVisible());
        QCOMPARE(resumed.autoOff(), false);
        QCOMPARE(resumed.lights().of(Colour::Red), LightState::On);
        QVERIFY2(!action(resumed, "ID_AUTO_OFF")->isChecked(), "Auto Off must show unchecked");
        QVERIFY2(lamp_->reports.empty(), "resuming sends nothing");
        // Without the auto-off prefix the other lights stay as they were.
        lamp_->litBits = ALL_LEDS;
        action(resumed, "ID_GREEN_ON")->trigger();
        QVERIFY2(lamp_->lit(Colour::Red) && lamp_->lit(Colour::Yellow), "Green On must not clear the others");
    }

    // A text this program did not write starts it afresh: the probe runs.
    void aForeignCarriedStateStartsAfresh() {
        bus_->unplug("/dev/hidraw0");
        TrayWindow resumed(*bus_);
        resumed.resume("picture=red auto-off=0");
        QCOMPARE(resumed.indicator(), IndicatorState::NoLamp);
        QCOMPARE(resumed.autoOff(), true);
        QVERIFY(resumed.trayIcon().isVisible());
    }

    // Offscreen there is no tray of either kind, as on XEmbed before any tray.
    void aHostArrivingWhileUnseenAsksForARestartWithTheState() {
        action(*window_, "ID_YELLOW_ON")->trigger();
        action(*window_, "ID_AUTO_OFF")->trigger();
        qt::TrayReach reach(*window_, false);
        QSignalSpy restart(&reach, &qt::TrayReach::restartRequested);
        reach.onHostRegistered();
        QCOMPARE(restart.count(), 1);
        QVERIFY(reach.restartWith().has_value());
        QCOMPARE(
            QString::fromStdString(*reach.restartWith()),
            QStringLiteral(
                "tavirel-session 2\nclock session\nsession %\npicture yellow\nauto-off 0\nlamp /dev/hidraw0\n"
                "lights green=off,red=off,yellow=on\nbase -\n"));
        reach.onHostRegistered();
        QCOMPARE(restart.count(), 1);  // asked once
    }

    void aRestartWaitsForAnOpenBox() {
        qt::TrayReach reach(*window_, false);
        QSignalSpy restart(&reach, &qt::TrayReach::restartRequested);
        int whileOpen = -1;
        QTimer::singleShot(0, [&] {
            reach.onHostRegistered();
            QCoreApplication::processEvents();
            whileOpen = int(restart.count());
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY2(box, "no message box is open");
            box->accept();
        });
        action(*window_, "ID_ABOUT")->trigger();
        QCOMPARE(whileOpen, 0);
        QTRY_COMPARE_WITH_TIMEOUT(restart.count(), 1, 5000);
        QVERIFY(
            reach.restartWith()->starts_with("tavirel-session 2\nclock session\nsession %\npicture off\n"));
    }

    void onStatusNotifierAHostNeverRestarts() {
        qt::TrayReach reach(*window_, true);
        QSignalSpy restart(&reach, &qt::TrayReach::restartRequested);
        reach.onHostRegistered();  // no bus here: the icon is announced again
        QCOMPARE(restart.count(), 0);
        QVERIFY(window_->trayIcon().isVisible());
    }

    // Three lamps held (two with serials, one known by its port): the Lamps
    // submenu chooses which the menu drives, the icon shows the one chosen
    // (for all, the first), the tip names those driven.
    void severalLampsTheLampsSubmenuChoosesWhatTheMenuDrives() {
        sim::SimulatedBus bus;
        sim::SimDevice* lamps[] = {&bus.addLamp("/dev/hidraw0"), &bus.addLamp("/dev/hidraw1"),
                                   &bus.addLamp("/dev/hidraw2")};
        lamps[0]->serial = "A1";
        lamps[1]->serial = "B2";
        for (int i = 0; i < 3; ++i) lamps[i]->port = "1-" + std::to_string(i + 1);
        const std::vector<LampRecord> records = lampRecords(bus);
        QCOMPARE(records.size(), std::size_t(3));
        TrayWindow window(bus, records);
        window.start();

        QMenu* submenu = window.trayMenu().actions().at(0)->menu();
        QVERIFY2(submenu, "no Lamps submenu at the top with three lamps");
        QVERIFY(window.trayMenu().actions().at(1)->isSeparator());
        QCOMPARE(submenu->title(), QStringLiteral("Lamps"));
        QStringList names;
        for (const QAction* choice : submenu->actions())
            names << (choice->isSeparator() ? "-" : choice->text());
        const QString maker = QString::fromStdString(records[0].maker + " " + records[0].model);
        QCOMPARE(names,
                 (QStringList{maker + " A1", maker + " B2", maker + " at port 1-3", "-", "All lamps"}));
        QVERIFY2(submenu->actions().at(4)->isChecked(), "all lamps are driven at start");
        QVERIFY(!window.drivenLamp());
        QVERIFY(window.trayIcon().toolTip().endsWith("\nall lamps: " + names.mid(0, 3).join(", ")));

        // All lamps: one Red On reaches every lamp.
        action(window, "ID_RED_ON")->trigger();
        for (const sim::SimDevice* lamp : lamps) QVERIFY2(lamp->lit(Colour::Red), lamp->path.c_str());
        QVERIFY(showsPicture(window.trayIcon(), "lamp_red"));

        // One lamp: the second; only it turns green, the icon shows it.
        submenu->actions().at(1)->trigger();
        QCOMPARE(window.drivenLamp(), std::optional<std::string>("B2"));
        QVERIFY(submenu->actions().at(1)->isChecked() && !submenu->actions().at(4)->isChecked());
        QVERIFY(window.trayIcon().toolTip().endsWith("\nlamp: " + names[1]));
        const std::size_t firstReports = lamps[0]->reports.size();
        action(window, "ID_GREEN_ON")->trigger();
        QVERIFY(lamps[1]->lit(Colour::Green) && !lamps[1]->lit(Colour::Red));
        QCOMPARE(lamps[0]->reports.size(), firstReports);
        QVERIFY(lamps[0]->lit(Colour::Red) && lamps[2]->lit(Colour::Red));
        QVERIFY(showsPicture(window.trayIcon(), "lamp_green"));
        // Auto Off for that lamp alone; the check mark follows the lamp shown.
        action(window, "ID_AUTO_OFF")->trigger();
        QVERIFY(!action(window, "ID_AUTO_OFF")->isChecked());
        submenu->actions().at(2)->trigger();
        QVERIFY2(action(window, "ID_AUTO_OFF")->isChecked(), "the third lamp keeps its Auto Off");
        QVERIFY(showsPicture(window.trayIcon(), "lamp_red"));
        // All again: Auto Off chosen once sets every lamp alike.
        submenu->actions().at(4)->trigger();
        action(window, "ID_AUTO_OFF")->trigger();
        window.sessions().forEach(
            [](const std::string& id, Session& session) { QVERIFY2(!session.view().autoOff, id.c_str()); });
    }

    // Held by a selector, one lamp: the menu is the plain one.
    void oneLampHeldTheMenuIsThePlainOne() {
        const qsizetype plain = window_->trayMenu().actions().size();
        const std::vector<LampRecord> records = lampRecords(*bus_);
        TrayWindow window(*bus_, records);
        window.start();
        QCOMPARE(window.trayMenu().actions().size(), plain);
        for (const QAction* item : window.trayMenu().actions()) QVERIFY(!item->menu());
        QCOMPARE(window.trayIcon().toolTip(), QStringLiteral("Varnor Lamp Ctrl"));
    }

    void carriedStateIsTakenOutOfTheEnvironment() {
        qputenv("TAVIREL_CARRIED_STATE", "tavirel-session 2\nclock session\nsession %\n");
        const auto state = qt::takeCarriedState();
        QCOMPARE(state, std::optional<std::string>("tavirel-session 2\nclock session\nsession %\n"));
        QVERIFY2(!qEnvironmentVariableIsSet("TAVIREL_CARRIED_STATE"), "nothing started later may inherit it");
        QVERIFY(!qt::takeCarriedState().has_value());
    }

private:
    std::unique_ptr<sim::SimulatedBus> bus_;
    sim::SimDevice* lamp_ = nullptr;
    std::unique_ptr<TrayWindow> window_;
};

QTEST_MAIN(TrayWindowTest)
#include "tray_window_test.moc"
