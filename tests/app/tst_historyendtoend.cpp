// The call history end to end with the built app: signed in with a stored
// token, the sidebar's "Zudi History" shows the backend's calls; the request
// carries the token; the list is cached owner-only under the app's cache
// folder, keyed by the user; coming back to the page within five minutes asks
// the backend nothing.
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <QtTest>

#include "account/keychainmanager.h"
#include "httpfake.h"
#include "platform/libsecretstore.h"
#include "testpaths.h"

namespace {
HttpFake::Reply fileReply(const QString &relative)
{
    QFile file(TestPaths::data(relative));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing %s", qPrintable(relative));
    return HttpFake::Reply::json(file.readAll());
}
} // namespace

class HistoryEndToEndTest : public QObject
{
    Q_OBJECT

    HttpFake backend;
    QTemporaryDir scratch;
    KeychainManager appKeychain{std::make_unique<LibsecretStore>(), QStringLiteral("Lumenquay")};
    QProcess app;
    QStringList appLines;

    void readApp()
    {
        while (app.canReadLine())
            appLines << QString::fromUtf8(app.readLine()).trimmed();
    }
    bool printed(const QString &line)
    {
        readApp();
        return appLines.contains(line);
    }
    bool shows(const QString &objectName, const QString &text)
    {
        app.write(("text " + objectName + "\n").toUtf8());
        QTest::qWait(150);
        return printed(QStringLiteral("AUTOMATION text %1 %2").arg(objectName, text));
    }
    // Whether the window holds that item, whatever it shows.
    bool holds(const QString &objectName)
    {
        app.write(("text " + objectName + "\n").toUtf8());
        QTest::qWait(150);
        readApp();
        const QString answer = QStringLiteral("AUTOMATION text %1").arg(objectName);
        return std::any_of(appLines.cbegin(), appLines.cend(), [&](const QString &line) {
            return line == answer || line.startsWith(answer + QLatin1Char(' '));
        });
    }
    void click(const QString &objectName)
    {
        app.write(("click " + objectName + "\n").toUtf8());
        QTRY_VERIFY_WITH_TIMEOUT(printed("AUTOMATION clicked " + objectName), 10000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(scratch.isValid());
        QVERIFY(backend.listen());
        backend.route("GET", "/auth/user", fileReply("account/profile_snake.json"));
        backend.route("GET", "/calls", fileReply("history/reply_valid.json"));
        QVERIFY2(appKeychain.deleteAllAPIKeys(), "the test environment's Secret Service is not reachable");
        QVERIFY(appKeychain.saveAPIKey("acc-history", "com.lumenquay.accesstoken"));
    }

    void cleanupTestCase()
    {
        if (app.state() != QProcess::NotRunning) {
            app.write("quit\n");
            if (!app.waitForFinished(5000)) {
                app.kill();
                app.waitForFinished();
            }
        }
        appKeychain.deleteAllAPIKeys();
    }

    void historyPageShowsTheCalls()
    {
        const QString runtime = scratch.filePath("run");
        QVERIFY(QDir().mkpath(runtime));
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_RUNTIME_DIR", runtime);
        environment.insert("XDG_CONFIG_HOME", scratch.filePath("config"));
        environment.insert("XDG_CACHE_HOME", scratch.filePath("cache"));
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("LUMENQUAY_BACKEND_URL", backend.url().toString());
        environment.insert("LUMENQUAY_WEB_URL", backend.url().toString());
        environment.insert("LUMENQUAY_MODELS_URL", backend.url("/models/").toString());
        environment.insert("LUMENQUAY_UPDATE_FEED_URL", backend.url("/appcast.xml").toString());
        environment.insert("POSTHOG_HOST", backend.url().toString());
        environment.insert("LUMENQUAY_AUTOMATION", "1");
        app.setProcessEnvironment(environment);
        app.start(QStringLiteral(LUMENQUAY_APP_BINARY), {});
        QVERIFY(app.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(printed("AUTOMATION ready"), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(printed("🔐 [ContentView] Showing main app for user: ada@example.com"), 20000);

        // The page appears once the speech-model step is over.
        // Clicked until the page is there, then left alone while it loads.
        QTRY_VERIFY_WITH_TIMEOUT((app.write("click sidebarRow:Zudi History\n"), holds("historyCount")), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(shows("historyCount", "3 calls"), 10000);
        // The first visit asks (overlapping loads may ask twice); the second
        // visit within five minutes is served from the cache.
        const qsizetype asked = backend.requestsTo("/calls").size();
        QVERIFY(asked >= 1);
        for (const HttpFake::Request &request : backend.requestsTo("/calls"))
            QCOMPARE(request.header("Authorization"), QByteArray("Bearer acc-history"));

        const QString folder = scratch.filePath("cache/Lumenquay/Lumenquay/history");
        const QString file = QDir(folder).filePath(
            QString::fromLatin1(QCryptographicHash::hash("user-42", QCryptographicHash::Sha256).toHex()) + ".json");
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(file), 5000);
        QCOMPARE(QFileInfo(file).permissions() & ~(QFile::ReadUser | QFile::WriteUser),
                 QFile::ReadOwner | QFile::WriteOwner);
        QCOMPARE(QFileInfo(folder).permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Nothing of a reply body reaches the console.
        readApp();
        QVERIFY(!appLines.join('\n').contains("Renewal call with Acme"));

        // Away and back: the cached list serves the new page.
        click("sidebarRow:Zudi Control");
        click("sidebarRow:Zudi History");
        QTRY_VERIFY_WITH_TIMEOUT(shows("historyCount", "3 calls"), 10000);
        QTest::qWait(300);
        QCOMPARE(backend.requestsTo("/calls").size(), asked);
    }
};

QTEST_GUILESS_MAIN(HistoryEndToEndTest)
#include "tst_historyendtoend.moc"
