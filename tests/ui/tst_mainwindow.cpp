// The main window as the app loads it: its mini-window command and the screen
// it opens on.
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

#include "account/posthogservice.h"
#include "app/rootcontent.h"
#include "platform/appnotifications.h"
#include "platform/console.h"

Q_IMPORT_QML_PLUGIN(LumenquayPlugin)

class MainWindowTest : public QObject
{
    Q_OBJECT

    QQmlApplicationEngine engine;
    QQuickWindow *window = nullptr;

private Q_SLOTS:
    void initTestCase()
    {
        // Test mode points QStandardPaths at test-only locations, so the app's settings and data
        // files are not the user's real ones.
        QStandardPaths::setTestModeEnabled(true);
        // Console output is discarded for the whole run.
        Console::setSink([](const QString &) {});
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Lumenquay/ui/main/Main.qml")));
        // Exactly one root object is expected, and it must be the window named "main".
        QCOMPARE(engine.rootObjects().size(), 1);
        window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
        QVERIFY(window);
        QCOMPARE(window->objectName(), QStringLiteral("main"));
        // Key clicks and child lookups later on need a window that is already exposed.
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }

    void shortcutTogglesTheMiniWindow()
    {
        QSignalSpy toggled(&AppNotifications::instance(), &AppNotifications::toggleUtilityWindow);
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));
        // Ctrl+Shift+U is the mini-window command and must emit the toggle exactly once.
        QTest::keyClick(window, Qt::Key_U, Qt::ControlModifier | Qt::ShiftModifier);
        QTRY_COMPARE(toggled.size(), 1);
        // Ctrl+U without Shift must not toggle, so the count stays 1 after a short wait.
        QTest::keyClick(window, Qt::Key_U, Qt::ControlModifier);
        QTest::qWait(20);
        QCOMPARE(toggled.size(), 1);
    }

    void signedOutWindowShowsTheSignInScreen()
    {
        auto *root = window->findChild<QObject *>(QStringLiteral("rootContent"));
        QVERIFY(root);
        // With nobody signed in, the route starts at SignIn.
        QCOMPARE(RootContent::instance().route(), RootContent::Route::SignIn);
        // The page item appears asynchronously, so this polls until it exists before its name is
        // checked.
        QTRY_VERIFY(qvariant_cast<QObject *>(root->property("item")));
        QCOMPARE(qvariant_cast<QObject *>(root->property("item"))->objectName(), QStringLiteral("authenticationView"));
        auto *button = window->findChild<QQuickItem *>(QStringLiteral("signInButton"));
        QVERIFY(button);
        QCOMPARE(button->height(), 56.0);
    }
};

QTEST_MAIN(MainWindowTest)
#include "tst_mainwindow.moc"
