// The call history end to end with the built app: signed in with a stored
// token, the sidebar's "Zudi History" shows the backend's calls; the request
// carries the token; the list is cached owner-only under the app's cache
// folder, keyed by the user; coming back to the page within five minutes asks
// the backend nothing.
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "account/keychainmanager.h"
#include "automatedapp.h"
#include "httpfake.h"
#include "platform/libsecretstore.h"

class HistoryEndToEndTest : public QObject
{
    Q_OBJECT

    HttpFake backend;
    QTemporaryDir scratch;
    KeychainManager appKeychain{std::make_unique<LibsecretStore>(), QStringLiteral("Lumenquay")};
    AutomatedApp app{QStringLiteral(LUMENQUAY_APP_BINARY)};

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(scratch.isValid());
        QVERIFY(backend.listen());
        backend.route("GET", "/auth/user", HttpFake::Reply::jsonFile("account/profile_snake.json"));
        backend.route("GET", "/calls", HttpFake::Reply::jsonFile("history/reply_valid.json"));
        QVERIFY2(appKeychain.deleteAllAPIKeys(), "the test environment's Secret Service is not reachable");
        QVERIFY(appKeychain.saveAPIKey("acc-history", "com.lumenquay.accesstoken"));
    }

    void cleanupTestCase()
    {
        app.stop();
        appKeychain.deleteAllAPIKeys();
    }

    void historyPageShowsTheCalls()
    {
        const QString runtime = scratch.filePath("run");
        QVERIFY(QDir().mkpath(runtime));
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcessEnvironment environment = AutomatedApp::environment(backend);
        environment.insert("XDG_RUNTIME_DIR", runtime);
        environment.insert("XDG_CONFIG_HOME", scratch.filePath("config"));
        environment.insert("XDG_CACHE_HOME", scratch.filePath("cache"));
        QVERIFY(app.start(environment));
        QTRY_VERIFY_WITH_TIMEOUT(app.printed("🔐 [ContentView] Showing main app for user: ada@example.com"), 20000);

        // The row comes with the signed-in window and is clicked once; the
        // page appears when the speech-model step is over.
        QTRY_VERIFY_WITH_TIMEOUT(app.holds("sidebarRow:Zudi History"), 20000);
        QVERIFY(app.click("sidebarRow:Zudi History"));
        QTRY_VERIFY_WITH_TIMEOUT(app.shows("historyCount", "3 calls"), 30000);
        // The visit asks once; the second visit within five minutes is
        // served from the cache.
        QCOMPARE(backend.requestsTo("/calls").size(), 1);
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
        QVERIFY(!app.lines().join('\n').contains("Renewal call with Acme"));

        // Away and back: the cached list serves the new page.
        QVERIFY(app.click("sidebarRow:Zudi Control"));
        QVERIFY(app.click("sidebarRow:Zudi History"));
        QTRY_VERIFY_WITH_TIMEOUT(app.shows("historyCount", "3 calls"), 10000);
        QTest::qWait(300);
        QCOMPARE(backend.requestsTo("/calls").size(), 1);
    }
};

QTEST_GUILESS_MAIN(HistoryEndToEndTest)
#include "tst_historyendtoend.moc"
