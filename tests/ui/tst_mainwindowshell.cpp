// The signed-in window's behaviour: navigation and screen events, the page in
// the detail column, the mini-window button and command, minimising the main
// window during a call, and the account panel.
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWindow>
#include <QtTest>

#include "account/utilitywindowsettings.h"
#include "../capture/capturefakes.h"
#include "analyticsrecorder.h"
#include "capture/audiodevicemanager.h"
#include "platform/appnotifications.h"
#include "ui/main/mainwindowshell.h"

namespace {
using Events = QList<QPair<QString, QJsonObject>>;

// Builds a JSON object from key/value pairs; a repeated key keeps the last value.
QJsonObject props(std::initializer_list<QPair<QString, QJsonValue>> entries)
{
    QJsonObject object;
    for (const auto &entry : entries)
        object.insert(entry.first, entry.second);
    return object;
}

// Only the keys the shell set, not the ones the analytics client adds.
Events ownProperties(const Events &events, const QStringList &keys)
{
    // Every event is kept in its original order, even when none of the keys match, so the count
    // and order of events are compared too.
    Events result;
    for (const auto &event : events) {
        QJsonObject own;
        for (const QString &key : keys) {
            if (event.second.contains(key))
                own.insert(key, event.second.value(key));
        }
        result.append({event.first, own});
    }
    return result;
}

// Property keys the shell itself sets; anything else on a recorded event is ignored in
// comparisons.
const QStringList shellKeys{"screen_name", "destination", "feature_name", "window_visible", "trigger",
                            "zudi_active", "auto_show_enabled", "user_id"};

// Wires a ZudiController to fakes. Members are destroyed in reverse order, so the device manager,
// debug directory and transcript outlive the controller that points at them.
struct CallRig {
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<FakePermissions> permissions = std::make_shared<FakePermissions>();
    std::shared_ptr<FakeModels> models = std::make_shared<FakeModels>();
    std::shared_ptr<FakeAudioSource> source = std::make_shared<FakeAudioSource>();
    AudioDeviceManager devices{std::make_unique<FakeDeviceList>()};
    QTemporaryDir debugDir;
    TranscriptionViewModel transcript;
    std::unique_ptr<ZudiController> controller;

    // With holdModels the model download stays pending until models->pendingDone() is called,
    // which keeps the controller initialising.
    explicit CallRig(bool holdModels = false)
    {
        models->holdDownload = holdModels;
        ZudiController::Environment env;
        env.clock = clock;
        env.audioSource = source;
        env.permissions = permissions;
        env.models = models;
        env.createSpeechContext = [](const QString &) { return std::make_shared<RecordingSpeechContext>(); };
        env.audioDevices = &devices;
        env.debugAudioDirectory = debugDir.path();
        // Each speech context is a new RecordingSpeechContext, and debug audio goes into the
        // temporary directory, which is removed with the rig.
        controller = std::make_unique<ZudiController>(QStringLiteral("user-42"), &transcript, nullptr, env);
    }
    ~CallRig()
    {
        // A live call is ended first, then the destructor waits for background work so it does not
        // outlast the fakes.
        if (controller->isLive())
            controller->setIsLive(false);
        controller->waitForBackgroundWork();
    }
};
} // namespace

class MainWindowShellTest : public QObject
{
    Q_OBJECT

    AnalyticsRecorder *analytics = nullptr;

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        // One recorder serves the whole run; init() drains its events so each test sees only its
        // own.
        analytics = new AnalyticsRecorder;
    }
    void cleanupTestCase() { delete analytics; }
    void init()
    {
        analytics->take();
        // Removing the auto-show key lets a row that never sets it see the setting as never
        // written.
        QSettings().remove(QLatin1String(UtilityWindowSettings::autoShowKey));
    }

    void navigation_data()
    {
        QTest::addColumn<QStringList>("clicks");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<Events>("events");
        QTest::newRow("another page")
            << QStringList{"Settings"} << "Settings"
            << Events{{"Navigation", props({{"destination", "Settings"}})},
                      {"Screen Viewed", props({{"screen_name", "Settings"}})}};
        // Zudi Control is already selected, so clicking it again records Navigation but no Screen
        // Viewed.
        QTest::newRow("the selected row again")
            << QStringList{"Zudi Control"} << "Zudi Control"
            << Events{{"Navigation", props({{"destination", "Zudi Control"}})}};
        QTest::newRow("there and back")
            << QStringList{"Zudi History", "Integrations", "Integrations"} << "Integrations"
            << Events{{"Navigation", props({{"destination", "Zudi History"}})},
                      {"Screen Viewed", props({{"screen_name", "Zudi History"}})},
                      {"Navigation", props({{"destination", "Integrations"}})},
                      {"Screen Viewed", props({{"screen_name", "Integrations"}})},
                      {"Navigation", props({{"destination", "Integrations"}})}};
        // Titles match case-sensitively: "zudi control" is not a row, so nothing is recorded and
        // the selection stays Zudi Control.
        QTest::newRow("not a sidebar item") << QStringList{"zudi control"} << "Zudi Control" << Events{};
    }
    void navigation()
    {
        QFETCH(QStringList, clicks);
        QFETCH(QString, selected);
        QFETCH(Events, events);
        CallRig call;
        // Waits until model loading finishes so the shell shows pages rather than the loading
        // panel.
        QTRY_VERIFY(!call.controller->isInitializingModels());
        MainWindowShell shell(analytics->service);
        shell.setZudiController(call.controller.get());
        const QVariantList rowsBefore = shell.sidebarRows();
        for (const QString &title : clicks)
            shell.selectSidebarItem(title);
        QCOMPARE(shell.selectedItem(), selected);
        QCOMPARE(ownProperties(analytics->take(), shellKeys), events);

        // The sidebar's rows stay as they are: a new list would make every row anew.
        QCOMPARE(shell.sidebarRows(), rowsBefore);
    }

    // While models are held, the page stays Initialization even after Settings is chosen.
    // appeared() reports "Main App", and the Settings screen view is reported only once loading
    // ends.
    void modelLoadingPanelStandsInForThePage()
    {
        CallRig call(true);
        MainWindowShell shell(analytics->service);
        shell.setZudiController(call.controller.get());
        QTRY_COMPARE(call.models->requested, QStringList{"small.en"});
        QCOMPARE(shell.page(), MainWindowShell::Page::Initialization);

        shell.appeared();
        shell.selectSidebarItem(QStringLiteral("Settings"));
        QCOMPARE(shell.page(), MainWindowShell::Page::Initialization);
        QCOMPARE(ownProperties(analytics->take(), shellKeys),
                 (Events{{"Screen Viewed", props({{"screen_name", "Main App"}})},
                         {"Navigation", props({{"destination", "Settings"}})}}));

        call.models->pendingDone();
        // Finishing the download switches to the page chosen earlier, asynchronously, hence the
        // polling comparison.
        QTRY_COMPARE(shell.page(), MainWindowShell::Page::Settings);
        QCOMPARE(ownProperties(analytics->take(), shellKeys),
                 (Events{{"Screen Viewed", props({{"screen_name", "Settings"}})}}));
    }

    void miniWindowButtonAndCommand()
    {
        MainWindowShell shell(analytics->service);
        QSignalSpy toggles(&shell, &MainWindowShell::utilityWindowToggleRequested);
        // Stands in for the mini window's manager.
        connect(&shell, &MainWindowShell::utilityWindowToggleRequested, &shell,
                [&shell] { shell.setUtilityWindowVisible(!shell.isUtilityWindowVisible()); });
        QCOMPARE(shell.utilityWindowButtonText(), QStringLiteral("Show Mini Window"));
        QCOMPARE(shell.utilityWindowButtonSymbol(), QStringLiteral("pip.enter"));
        // The button fill is 0.1 while the mini window is hidden and 0.2 while it is shown.
        QCOMPARE(shell.utilityWindowButtonFillOpacity(), 0.1);

        shell.toggleUtilityWindow();
        QCOMPARE(shell.utilityWindowButtonText(), QStringLiteral("Hide Mini Window"));
        QCOMPARE(shell.utilityWindowButtonSymbol(), QStringLiteral("pip.exit"));
        QCOMPARE(shell.utilityWindowButtonFillOpacity(), 0.2);
        shell.toggleUtilityWindow();
        QCOMPARE(shell.utilityWindowButtonFillOpacity(), 0.1);
        // The keyboard command toggles the same way but sends nothing.
        Q_EMIT AppNotifications::instance().toggleUtilityWindow();
        // Two button toggles plus the command make three requests, leaving the window visible
        // after an odd number of flips. Only the two button toggles are recorded.
        QCOMPARE(toggles.size(), 3);
        QVERIFY(shell.isUtilityWindowVisible());

        QCOMPARE(ownProperties(analytics->take(), shellKeys),
                 (Events{{"Feature Used", props({{"feature_name", "Utility Window Toggle"}, {"window_visible", true}})},
                         {"Feature Used", props({{"feature_name", "Utility Window Toggle"}, {"window_visible", false}})}}));
    }

    void minimisingTheMainWindow_data()
    {
        QTest::addColumn<bool>("live");
        // The row values are auto-show enabled and call active, in that order.
        QTest::addColumn<QVariant>("autoShow"); // invalid: never set
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("isTheShellsWindow");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QString>("line");
        // The placeholders are filled as auto-show enabled, then call active.
        const QString notShowing = "🪟 [ContentView] Not auto-showing utility window (auto-show enabled: %1, call active: %2)";
        QTest::newRow("live call, auto-show on") << true << QVariant(true) << "Lumenquay" << true << true
                                                 << "🪟 [ContentView] Auto-showing utility window (call active: true)";
        QTest::newRow("no call") << false << QVariant(true) << "Lumenquay" << true << false
                                 << notShowing.arg("true", "false");
        QTest::newRow("live call, setting never written") << true << QVariant() << "Lumenquay" << true << false
                                                          << notShowing.arg("false", "true");
        QTest::newRow("live call, auto-show off") << true << QVariant(false) << "Lumenquay" << true << false
                                                  << notShowing.arg("false", "true");
        // A different title still auto-shows when the minimised window is the shell's own, so
        // identity decides, not title.
        QTest::newRow("the shell's window, other title") << true << QVariant(true) << "Untitled" << true << true
                                                         << "🪟 [ContentView] Auto-showing utility window (call active: true)";
        // For a window other than the shell's, only the notification line is logged, with no
        // decision line.
        QTest::newRow("another window") << true << QVariant(true) << "Open File" << false << false
                                        << "🪟 [ContentView] Main window minimized notification received";
    }
    void minimisingTheMainWindow()
    {
        QFETCH(bool, live);
        QFETCH(QVariant, autoShow);
        QFETCH(QString, title);
        QFETCH(bool, isTheShellsWindow);
        QFETCH(bool, shown);
        QFETCH(QString, line);

        if (autoShow.isValid())
            QSettings().setValue(QLatin1String(UtilityWindowSettings::autoShowKey), autoShow);
        CallRig call;
        QTRY_VERIFY(!call.controller->isInitializingModels());
        if (live)
            call.controller->setIsLive(true);
        QWindow mainWindow;
        QWindow otherWindow;
        // When the row is about another window, the shell's window keeps "Lumenquay" and the other
        // window carries the row's title.
        mainWindow.setTitle(isTheShellsWindow ? title : QStringLiteral("Lumenquay"));
        otherWindow.setTitle(title);

        MainWindowShell shell(analytics->service);
        shell.setZudiController(call.controller.get());
        shell.setWindow(&mainWindow);
        QSignalSpy shows(&shell, &MainWindowShell::utilityWindowShowRequested);
        QStringList lines;
        // Only lines starting with the window emoji are captured, so other console output does not
        // affect the counts.
        Console::setSink([&](const QString &text) {
            if (text.startsWith(QStringLiteral("🪟")))
                lines << text;
        });
        shell.handleWindowMinimized(isTheShellsWindow ? &mainWindow : &otherWindow);
        // Each call logs a notification line and only the shell's own window adds the decision
        // line after it, giving 3 lines with the decision at index 1, or else 2.
        shell.handleWindowMinimized(&shell); // not a window
        // Resetting the sink drops the lambda that refers to the local list before that list goes
        // out of scope.
        Console::setSink([](const QString &) {});

        QCOMPARE(shows.size(), shown ? 1 : 0);
        QCOMPARE(lines.size(), isTheShellsWindow ? 3 : 2);
        QCOMPARE(lines.value(isTheShellsWindow ? 1 : 0), line);
        // The event also carries the trigger and the state that led to the decision: a live call
        // with auto-show on.
        const Events expected = shown ? Events{{"Feature Used", props({{"feature_name", "Auto Show Mini Window"},
                                                                        {"trigger", "window_minimized"},
                                                                        {"zudi_active", true},
                                                                        {"auto_show_enabled", true}})}}
                                      : Events{};
        QCOMPARE(ownProperties(analytics->take(), shellKeys), expected);
    }

    void minimisedWindowStateReachesTheDecision()
    {
        UtilityWindowSettings::setAutoShow(true);
        CallRig call;
        QTRY_VERIFY(!call.controller->isInitializingModels());
        call.controller->setIsLive(true);
        QWindow window;
        window.setTitle(QStringLiteral("Lumenquay"));
        MainWindowShell shell(analytics->service);
        shell.setZudiController(call.controller.get());
        shell.setWindow(&window);
        QSignalSpy shows(&shell, &MainWindowShell::utilityWindowShowRequested);
        window.show();
        // Here minimising goes through the real window state, so the shell has to pick it up from
        // the window set on it. The polling comparison waits for that state change to be
        // delivered.
        window.setWindowState(Qt::WindowMinimized);
        QTRY_COMPARE(shows.size(), 1);
        // Drains the Auto Show event so it does not count towards later checks.
        analytics->take();
    }

    // The account panel is the shell's to show while a user is signed in; a
    // tap on it that none of its own controls takes is reported here.
    void userProfileTap_data()
    {
        QTest::addColumn<QVariant>("user");
        QTest::addColumn<Events>("tapEvents");
        auto user = [](const QString &id, std::optional<QString> fullName) {
            UserModel model;
            model.id = id;
            model.fullName = fullName;
            return QVariant::fromValue(model);
        };
        // An invalid QVariant means nobody is signed in, so hasUser is false and a tap records
        // nothing.
        QTest::newRow("nobody") << QVariant() << Events{};
        QTest::newRow("named") << user("u-1", QString("Ada Lovelace"))
                               << Events{{"Feature Used", props({{"feature_name", "User Profile"}, {"user_id", "u-1"}})}};
        // A user without a full name is still reported by id.
        QTest::newRow("no name") << user("u-3", std::nullopt)
                                 << Events{{"Feature Used", props({{"feature_name", "User Profile"}, {"user_id", "u-3"}})}};
    }
    void userProfileTap()
    {
        QFETCH(QVariant, user);
        QFETCH(Events, tapEvents);
        MainWindowShell shell(analytics->service);
        shell.setUser(user);
        QCOMPARE(shell.hasUser(), user.isValid());
        shell.userProfileTapped();
        QCOMPARE(ownProperties(analytics->take(), shellKeys), tapEvents);
    }
};

QTEST_MAIN(MainWindowShellTest)
#include "tst_mainwindowshell.moc"
