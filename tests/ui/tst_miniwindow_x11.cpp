// The mini window on a real X server (Xvfb) under a real window manager
// (fluxbox), read back through the X properties the window manager keeps:
// it stays on top and on every desktop, belongs to no other window (so it is
// not minimised with the main window), shows when the main window is
// minimised during a call, and comes back where it was left.
#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>
#include <xcb/xcb.h>

#include "analyticsrecorder.h"
#include "minirig.h"
#include "requirement.h"
#include "ui/main/mainwindowshell.h"
#include "ui/mini/utilitywindowmanager.h"
#include "account/utilitywindowsettings.h"

Q_IMPORT_QML_PLUGIN(LumenquayPlugin)

namespace {
// An X server of its own with a window manager on it, started before the
// application connects.
class XSession
{
public:
    ~XSession()
    {
        for (QProcess *process : {&m_windowManager, &m_server}) {
            process->terminate();
            if (!process->waitForFinished(3000))
                process->kill();
            process->waitForFinished(3000);
        }
    }

    bool start()
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        const QString fluxbox = QStandardPaths::findExecutable(QStringLiteral("fluxbox"));
        if (xvfb.isEmpty() || fluxbox.isEmpty() || !m_home.isValid()) {
            m_problem = "Xvfb and fluxbox (scripts/setup installs them)";
            return false;
        }
        // A display no other server holds (tests of other checkouts may run
        // theirs beside this one, sharing the abstract socket names).
        bool serving = false;
        for (int attempt = 0; attempt < 20 && !serving; ++attempt) {
            m_display = QStringLiteral(":%1").arg(200 + QRandomGenerator::global()->bounded(700));
            if (connects())
                continue;
            m_server.start(xvfb, {m_display, QStringLiteral("-screen"), QStringLiteral("0"),
                                  QStringLiteral("1600x1000x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                                  // Without it the server resets when our probe disconnects, and
                                  // a window manager connecting in that moment is turned away.
                                  QStringLiteral("-noreset")});
            serving = m_server.waitForStarted(5000) && waitForServer();
            if (!serving) {
                m_server.kill();
                m_server.waitForFinished(3000);
            }
        }
        if (!serving) {
            m_problem = "Xvfb did not start";
            return false;
        }

        // The window manager writes its settings to a home of its own.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), m_home.path());
        environment.insert(QStringLiteral("DISPLAY"), m_display);
        m_windowManager.setProcessEnvironment(environment);
        m_windowManager.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_windowManager.setStandardOutputFile(QProcess::nullDevice());
        m_windowManager.start(fluxbox, {QStringLiteral("-display"), m_display});
        if (!m_windowManager.waitForStarted(5000) || !waitForWindowManager()) {
            m_problem = "fluxbox did not manage the display";
            if (m_windowManager.state() == QProcess::NotRunning)
                m_problem += " (it ended with " + QByteArray::number(m_windowManager.exitCode()) + ")";
            return false;
        }
        qputenv("DISPLAY", m_display.toLatin1());
        qputenv("QT_QPA_PLATFORM", "xcb");
        return true;
    }

    QByteArray problem() const { return m_problem; }
    QString display() const { return m_display; }

private:
    bool connects() const
    {
        xcb_connection_t *connection = xcb_connect(m_display.toLatin1().constData(), nullptr);
        const bool connected = !xcb_connection_has_error(connection);
        xcb_disconnect(connection);
        return connected;
    }

    // Until the server takes clients, or ends (its display was taken after all).
    bool waitForServer()
    {
        QDeadlineTimer deadline(30000);
        while (!deadline.hasExpired()) {
            if (connects())
                return true;
            if (m_server.waitForFinished(50))
                return false;
        }
        return false;
    }

    // A window manager announces itself on the root window. Its first start
    // writes its settings, which takes a while on a loaded machine.
    bool waitForWindowManager()
    {
        QDeadlineTimer deadline(60000);
        while (!deadline.hasExpired() && m_windowManager.state() == QProcess::Running) {
            xcb_connection_t *connection = xcb_connect(m_display.toLatin1().constData(), nullptr);
            if (!xcb_connection_has_error(connection)) {
                const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
                const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, 24, "_NET_SUPPORTING_WM_CHECK");
                xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(connection, cookie, nullptr);
                xcb_get_property_reply_t *reply = atom ? xcb_get_property_reply(
                    connection, xcb_get_property(connection, 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr)
                                                       : nullptr;
                const bool managed = reply && reply->value_len > 0;
                free(reply);
                free(atom);
                xcb_disconnect(connection);
                if (managed)
                    return true;
            } else {
                xcb_disconnect(connection);
            }
            // Also learns whether the window manager ended.
            m_windowManager.waitForFinished(100);
        }
        return false;
    }

    QProcess m_server;
    QProcess m_windowManager;
    QTemporaryDir m_home;
    QString m_display;
    QByteArray m_problem;
};

XSession *xSession = nullptr;
bool xReady = false;

// The X properties of a window, read on a connection of the test's own.
class XProperties
{
public:
    XProperties() : m_connection(xcb_connect(nullptr, nullptr)) {}
    ~XProperties() { xcb_disconnect(m_connection); }

    xcb_atom_t atom(const char *name)
    {
        xcb_intern_atom_reply_t *reply =
            xcb_intern_atom_reply(m_connection, xcb_intern_atom(m_connection, 0, uint16_t(qstrlen(name)), name), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : XCB_ATOM_NONE;
        free(reply);
        return atom;
    }

    QList<uint32_t> values(xcb_window_t window, const char *property)
    {
        QList<uint32_t> values;
        xcb_get_property_reply_t *reply = xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, window, atom(property), XCB_GET_PROPERTY_TYPE_ANY, 0, 64),
            nullptr);
        if (reply && reply->format == 32) {
            const auto *data = static_cast<const uint32_t *>(xcb_get_property_value(reply));
            for (int i = 0; i < xcb_get_property_value_length(reply) / 4; ++i)
                values.append(data[i]);
        }
        free(reply);
        return values;
    }

    bool has(xcb_window_t window, const char *property, const char *value)
    {
        return values(window, property).contains(atom(value));
    }

    // ICCCM WM_STATE: 1 normal, 3 iconic, 0 withdrawn (or none).
    uint32_t wmState(xcb_window_t window)
    {
        const QList<uint32_t> state = values(window, "WM_STATE");
        return state.isEmpty() ? 0 : state.first();
    }

    QPoint rootPosition(xcb_window_t window)
    {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        xcb_translate_coordinates_reply_t *reply = xcb_translate_coordinates_reply(
            m_connection, xcb_translate_coordinates(m_connection, window, root, 0, 0), nullptr);
        const QPoint position = reply ? QPoint(reply->dst_x, reply->dst_y) : QPoint();
        free(reply);
        return position;
    }

private:
    xcb_connection_t *m_connection;
};

xcb_window_t xid(QWindow *window)
{
    return xcb_window_t(window->winId());
}
} // namespace

class MiniWindowX11Test : public QObject
{
    Q_OBJECT

    AnalyticsRecorder *analytics = nullptr;
    QQmlEngine *engine = nullptr;

    // A manager that makes the real mini window of the engine.
    std::unique_ptr<UtilityWindowManager> manager()
    {
        auto result = std::make_unique<UtilityWindowManager>(analytics->service);
        QQmlEngine::setContextForObject(result.get(), engine->rootContext());
        return result;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        analytics = new AnalyticsRecorder;
        engine = new QQmlEngine;
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    }
    void cleanupTestCase()
    {
        delete engine;
        delete analytics;
    }
    void init()
    {
        LQ_REQUIRE(xReady, xSession->problem());
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        QSettings().remove(QLatin1String(UtilityWindowSettings::positionKey));
        QSettings().remove(QLatin1String(UtilityWindowSettings::autoShowKey));
    }

    void floatsOnEveryDesktopAndBelongsToNoWindow()
    {
        MiniCallRig rig;
        auto windows = manager();
        windows->showUtilityWindow(rig.controller.get(), &rig.transcript, &rig.chat);
        QWindow *window = windows->utilityWindow();
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        XProperties x;
        for (int round = 0; round < 2; ++round) {
            // The window manager keeps _NET_WM_STATE: what it lists, it applied.
            QTRY_VERIFY_WITH_TIMEOUT(x.has(xid(window), "_NET_WM_STATE", "_NET_WM_STATE_ABOVE"), 5000);
            QTRY_VERIFY_WITH_TIMEOUT(x.has(xid(window), "_NET_WM_STATE", "_NET_WM_STATE_STICKY"), 5000);
            QTRY_COMPARE_WITH_TIMEOUT(x.values(xid(window), "_NET_WM_DESKTOP"), QList<uint32_t>{0xFFFFFFFF}, 5000);
            QVERIFY(x.has(xid(window), "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_UTILITY"));
            QVERIFY(x.values(xid(window), "WM_TRANSIENT_FOR").isEmpty());
            // The window manager drops the state of a hidden window: showing
            // again asks for it again.
            windows->hideUtilityWindow();
            QTRY_COMPARE_WITH_TIMEOUT(x.wmState(xid(window)), 0u, 5000);
            windows->showUtilityWindow(rig.controller.get(), &rig.transcript, &rig.chat);
            QVERIFY(QTest::qWaitForWindowExposed(window));
        }
    }

    // Minimising the main window during a call brings the mini window up,
    // and the mini window is not minimised with it.
    void showsWhenTheMainWindowIsMinimisedDuringACall()
    {
        MiniCallRig rig;
        rig.goLive();
        UtilityWindowSettings::setAutoShow(true);
        QWindow main;
        main.setTitle(QStringLiteral("Lumenquay"));
        main.resize(800, 600);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));

        MainWindowShell shell(analytics->service);
        shell.setZudiController(rig.controller.get());
        shell.setWindow(&main);
        auto windows = manager();
        connect(&shell, &MainWindowShell::utilityWindowShowRequested, windows.get(),
                [&] { windows->showUtilityWindow(rig.controller.get(), &rig.transcript, shell.chatController()); });

        main.showMinimized();
        XProperties x;
        QTRY_COMPARE_WITH_TIMEOUT(x.wmState(xid(&main)), 3u, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(windows->isVisible(), 5000);
        QWindow *window = windows->utilityWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QTRY_COMPARE_WITH_TIMEOUT(x.wmState(xid(window)), 1u, 5000);

        // Restored and minimised again with the mini window up: it stays.
        main.showNormal();
        QTRY_COMPARE_WITH_TIMEOUT(x.wmState(xid(&main)), 1u, 5000);
        main.showMinimized();
        QTRY_COMPARE_WITH_TIMEOUT(x.wmState(xid(&main)), 3u, 5000);
        QTest::qWait(300);
        QCOMPARE(x.wmState(xid(window)), 1u);
        QVERIFY(window->isVisible());
    }

    // Dragged somewhere, hidden, and made again by the next session's manager:
    // the window comes back where it was.
    void comesBackWhereItWasLeft()
    {
        MiniCallRig rig;
        XProperties x;
        const QPoint left(300, 420);
        {
            auto windows = manager();
            windows->showUtilityWindow(rig.controller.get(), &rig.transcript, &rig.chat);
            QWindow *window = windows->utilityWindow();
            QVERIFY(QTest::qWaitForWindowExposed(window));
            window->setPosition(left);
            QTRY_COMPARE_WITH_TIMEOUT(x.rootPosition(xid(window)), left, 5000);
            // The window learns of its new place from the window manager.
            QTRY_COMPARE_WITH_TIMEOUT(window->position(), left, 5000);
            windows->hideUtilityWindow();
        }
        QCOMPARE(UtilityWindowSettings::savedPosition(), std::optional<QPointF>(left));

        auto windows = manager();
        windows->showUtilityWindow(rig.controller.get(), &rig.transcript, &rig.chat);
        QWindow *window = windows->utilityWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QTRY_COMPARE_WITH_TIMEOUT(x.rootPosition(xid(window)), left, 5000);
        QCOMPARE(window->size(), QSize(450, 60));
    }
};

int main(int argc, char *argv[])
{
    XSession session;
    xSession = &session;
    xReady = session.start();
    // Without the X session the cases report what is missing.
    if (!xReady)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    MiniWindowX11Test test;
    return OwnQmlWarnings::runResult(OwnQmlWarnings::exec(&test, argc, argv));
}

#include "tst_miniwindow_x11.moc"
