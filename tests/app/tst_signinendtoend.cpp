// Signing in end to end with the built app: the sign-in button opens the web
// sign-in page, the browser's redirect reaches the running app through a
// second process, and the window shows the signed-in shell with the user's name.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "../account/accountfixture.h"
#include "account/keychainmanager.h"
#include "httpfake.h"
#include "platform/libsecretstore.h"

class SignInEndToEndTest : public QObject
{
    Q_OBJECT

    HttpFake backend;
    QTemporaryDir scratch;
    KeychainManager appKeychain{std::make_unique<LibsecretStore>(), QStringLiteral("Lumenquay")};
    QString openedFile;
    QProcessEnvironment environment;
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
    QString openedUrls()
    {
        QFile file(openedFile);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(scratch.isValid());
        QVERIFY(backend.listen());
        backend.route("GET", "/auth/user", jsonFile("profile_snake.json"));
        QVERIFY2(appKeychain.deleteAllAPIKeys(), "the test environment's Secret Service is not reachable");

        // The browser: a script that records the address it was asked to open.
        openedFile = scratch.filePath("opened.txt");
        const QString opener = scratch.filePath("open-url");
        QFile script(opener);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + openedFile.toUtf8() + "'\n");
        script.close();
        QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

        const QString runtime = scratch.filePath("run");
        QVERIFY(QDir().mkpath(runtime));
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_RUNTIME_DIR", runtime);
        environment.insert("XDG_CONFIG_HOME", scratch.filePath("config"));
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("LUMENQUAY_BACKEND_URL", backend.url().toString());
        environment.insert("LUMENQUAY_WEB_URL", backend.url().toString());
        environment.insert("LUMENQUAY_MODELS_URL", backend.url("/models/").toString());
        environment.insert("LUMENQUAY_UPDATE_FEED_URL", backend.url("/appcast.xml").toString());
        environment.insert("POSTHOG_HOST", backend.url().toString());
        environment.insert("LUMENQUAY_URL_OPENER", opener);
    }

    void cleanupTestCase()
    {
        if (app.state() != QProcess::NotRunning) {
            app.terminate();
            if (!app.waitForFinished(5000)) {
                app.kill();
                app.waitForFinished();
            }
        }
        appKeychain.deleteAllAPIKeys();
    }

    void signInThroughTheBrowserShowsTheShell()
    {
        QProcessEnvironment first = environment;
        first.insert("LUMENQUAY_AUTOMATION", "1");
        app.setProcessEnvironment(first);
        app.setProcessChannelMode(QProcess::SeparateChannels);
        app.start(QStringLiteral(LUMENQUAY_APP_BINARY), {});
        QVERIFY(app.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(printed("AUTOMATION ready"), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(printed("🔐 [ContentView] Showing login screen (not authenticated, no error)"), 10000);

        app.write("click signInButton\n");
        QTRY_VERIFY_WITH_TIMEOUT(printed("AUTOMATION clicked signInButton"), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(openedUrls(), backend.url("/login?provider=google").toString(), 10000);

        // The browser hands the redirect to a second process, which passes it on.
        QProcess second;
        second.setProcessEnvironment(environment);
        second.start(QStringLiteral(LUMENQUAY_APP_BINARY), {"lumenquay://auth/callback?access_token=acc-e2e&refresh_token=ref-e2e&expires_in=3600"});
        QVERIFY(second.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(second.state() == QProcess::NotRunning, 20000);
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);

        QTRY_VERIFY_WITH_TIMEOUT(printed("🔐 [ContentView] Showing main app for user: ada@example.com"), 20000);
        const QString shown = QStringLiteral("AUTOMATION text accountName Ada Lovelace");
        QTRY_VERIFY_WITH_TIMEOUT((app.write("text accountName\n"), QTest::qWait(100), printed(shown)), 10000);

        QVERIFY(!backend.requestsTo("/auth/user").isEmpty());
        QCOMPARE(backend.requestsTo("/auth/user").constLast().header("Authorization"), QByteArray("Bearer acc-e2e"));
        QCOMPARE(appKeychain.getAPIKey("com.lumenquay.accesstoken"), std::optional<QString>("acc-e2e"));
        QCOMPARE(appKeychain.getAPIKey("com.lumenquay.refreshtoken"), std::optional<QString>("ref-e2e"));

        // The settings page holds the speech-model panel.
        app.write("click sidebarRow:Settings\n");
        QTRY_VERIFY_WITH_TIMEOUT(printed("AUTOMATION clicked sidebarRow:Settings"), 10000);
        // No model is on disk here.
        const QString panel = QStringLiteral("AUTOMATION text availabilityText No model available");
        QTRY_VERIFY_WITH_TIMEOUT((app.write("text availabilityText\n"), QTest::qWait(100), printed(panel)), 10000);
    }
};

QTEST_GUILESS_MAIN(SignInEndToEndTest)
#include "tst_signinendtoend.moc"
