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
#include "automatedapp.h"
#include "httpfake.h"
#include "platform/libsecretstore.h"

class SignInEndToEndTest : public QObject
{
    Q_OBJECT

    HttpFake backend;
    // The scratch directory holds the fake browser script, its log, the runtime directory and the
    // config directory, and is removed with the test object.
    QTemporaryDir scratch;
    // This keychain uses the Secret Service under the app's name, so the test can clear and read
    // the entries the launched app writes.
    KeychainManager appKeychain{std::make_unique<LibsecretStore>(), QStringLiteral("Lumenquay")};
    QString openedFile;
    QProcessEnvironment environment;
    AutomatedApp app{QStringLiteral(LUMENQUAY_APP_BINARY)};

    // Returns the logged URLs, one per line, trimmed; an empty string while the script has not
    // run.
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
        // Removing every stored key makes the app start signed out; failing here means no Secret
        // Service in this environment.
        QVERIFY2(appKeychain.deleteAllAPIKeys(), "the test environment's Secret Service is not reachable");

        // The browser: a script that records the address it was asked to open.
        openedFile = scratch.filePath("opened.txt");
        const QString opener = scratch.filePath("open-url");
        QFile script(opener);
        QVERIFY(script.open(QIODevice::WriteOnly));
        // The script appends its first argument and a newline to the log, so each opened URL adds
        // one line.
        script.write("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + openedFile.toUtf8() + "'\n");
        script.close();
        QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

        const QString runtime = scratch.filePath("run");
        QVERIFY(QDir().mkpath(runtime));
        // The runtime directory is made owner-only before the app uses it.
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        environment = AutomatedApp::environment(backend);
        environment.insert("XDG_RUNTIME_DIR", runtime);
        environment.insert("XDG_CONFIG_HOME", scratch.filePath("config"));
        // The app's environment points it at the fake backend, the private runtime and config
        // directories, and the recording script as its URL opener.
        environment.insert("LUMENQUAY_URL_OPENER", opener);
    }

    void cleanupTestCase()
    {
        // The running app is terminated and the keys it stored are removed, so later runs start
        // signed out.
        app.stop(AutomatedApp::Ending::Terminate);
        appKeychain.deleteAllAPIKeys();
    }

    void signInThroughTheBrowserShowsTheShell()
    {
        QVERIFY(app.start(environment));
        QTRY_VERIFY_WITH_TIMEOUT(app.printed("🔐 [ContentView] Showing login screen (not authenticated, no error)"), 10000);

        app.send("click signInButton");
        QTRY_VERIFY_WITH_TIMEOUT(app.printed("AUTOMATION clicked signInButton"), 10000);
        // The whole log is compared, so exactly one URL must have been opened.
        QTRY_COMPARE_WITH_TIMEOUT(openedUrls(), backend.url("/login?provider=google").toString(), 10000);

        // The browser hands the redirect to a second process, which passes it on.
        QProcess second;
        // The same environment, including the runtime directory, lets the second process find the
        // running app instead of starting a second window.
        second.setProcessEnvironment(environment);
        second.start(QStringLiteral(LUMENQUAY_APP_BINARY), {"lumenquay://auth/callback?access_token=acc-e2e&refresh_token=ref-e2e&expires_in=3600"});
        QVERIFY(second.waitForStarted());
        // The second process must hand over the redirect and exit cleanly with code 0.
        QTRY_VERIFY_WITH_TIMEOUT(second.state() == QProcess::NotRunning, 20000);
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);

        QTRY_VERIFY_WITH_TIMEOUT(app.printed("🔐 [ContentView] Showing main app for user: ada@example.com"), 20000);
        const QString shown = QStringLiteral("AUTOMATION text accountName Ada Lovelace");
        // The comma expression sends the query, waits 100 ms and then checks the output; the whole
        // step repeats until the text appears or 10 s pass.
        QTRY_VERIFY_WITH_TIMEOUT((app.send("text accountName"), QTest::qWait(100), app.printed(shown)), 10000);

        QVERIFY(!backend.requestsTo("/auth/user").isEmpty());
        // The last profile request used the access token that came through the redirect.
        QCOMPARE(backend.requestsTo("/auth/user").constLast().header("Authorization"), QByteArray("Bearer acc-e2e"));
        QCOMPARE(appKeychain.getAPIKey("com.lumenquay.accesstoken"), std::optional<QString>("acc-e2e"));
        QCOMPARE(appKeychain.getAPIKey("com.lumenquay.refreshtoken"), std::optional<QString>("ref-e2e"));

        // The settings page holds the speech-model panel.
        app.send("click sidebarRow:Settings");
        QTRY_VERIFY_WITH_TIMEOUT(app.printed("AUTOMATION clicked sidebarRow:Settings"), 10000);
        // No model is on disk here.
        const QString panel = QStringLiteral("AUTOMATION text availabilityText No model available");
        QTRY_VERIFY_WITH_TIMEOUT((app.send("text availabilityText"), QTest::qWait(100), app.printed(panel)), 10000);
    }
};

QTEST_GUILESS_MAIN(SignInEndToEndTest)
#include "tst_signinendtoend.moc"
