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
    // Sends one command and returns its answer: the next "AUTOMATION" line.
    QString ask(const QString &command)
    {
        readApp();
        const qsizetype from = appLines.size();
        app.write((command + QLatin1Char('\n')).toUtf8());
        QString answer;
        QTest::qWaitFor(
            [&] {
                readApp();
                for (qsizetype i = from; i < appLines.size() && answer.isEmpty(); ++i) {
                    if (appLines.at(i).startsWith(QLatin1String("AUTOMATION ")))
                        answer = appLines.at(i);
                }
                return !answer.isEmpty();
            },
            10000);
        return answer;
    }
    bool shows(const QString &objectName, const QString &text)
    {
        return ask("text " + objectName) == QStringLiteral("AUTOMATION text %1 %2").arg(objectName, text);
    }
    // Whether the window holds that item, whatever it shows.
    bool holds(const QString &objectName)
    {
        const QString answer = ask("text " + objectName);
        const QString held = QStringLiteral("AUTOMATION text %1").arg(objectName);
        return answer == held || answer.startsWith(held + QLatin1Char(' '));
    }
    // One click: a click has effects, so it is never part of a condition
    // that is tried again (QTRY_* evaluate theirs again after it held).
    void click(const QString &objectName)
    {
        QCOMPARE(ask("click " + objectName), "AUTOMATION clicked " + objectName);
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

        // The row comes with the signed-in window and is clicked once; the
        // page appears when the speech-model step is over.
        QTRY_VERIFY_WITH_TIMEOUT(holds("sidebarRow:Zudi History"), 20000);
        click("sidebarRow:Zudi History");
        QTRY_VERIFY_WITH_TIMEOUT(shows("historyCount", "3 calls"), 30000);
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
        readApp();
        QVERIFY(!appLines.join('\n').contains("Renewal call with Acme"));

        // Away and back: the cached list serves the new page.
        click("sidebarRow:Zudi Control");
        click("sidebarRow:Zudi History");
        QTRY_VERIFY_WITH_TIMEOUT(shows("historyCount", "3 calls"), 10000);
        QTest::qWait(300);
        QCOMPARE(backend.requestsTo("/calls").size(), 1);
    }
};

QTEST_GUILESS_MAIN(HistoryEndToEndTest)
#include "tst_historyendtoend.moc"
