// The window at rest is woken by nothing: the built app on the sign-in screen,
// and signed in on each page and with the mini window open, is left alone
// while the automation channel counts what wakes its window thread. A timer
// that keeps firing with nothing to show (a clock without a call, a poll, a
// check with nothing to check), a socket that keeps signalling, a queued call
// that keeps coming back: each is named, with the page it woke. Counted, not
// timed: a busy machine delays the wake-ups but does not make them.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "account/keychainmanager.h"
#include "httpfake.h"
#include "platform/libsecretstore.h"
#include "requirement.h"
#include "testpaths.h"

namespace {
HttpFake::Reply fileReply(const QString &relative)
{
    QFile file(TestPaths::data(relative));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing %s", qPrintable(relative));
    return HttpFake::Reply::json(file.readAll());
}

QString key(const QJsonObject &entry)
{
    return entry["receiver"].toString() + QLatin1Char('/') + entry["event"].toString();
}

// "receiver: event xN", a timer's with its interval.
QString wokenFor(const QJsonObject &entry)
{
    QString line = entry["receiver"].toString() + QLatin1String(": ") + entry["event"].toString();
    if (entry.contains("intervalMs"))
        line += QStringLiteral(" every %1 ms%2")
                    .arg(entry["intervalMs"].toInteger())
                    .arg(entry["repeats"].toBool() ? QStringLiteral(", repeating") : QString());
    return line + QStringLiteral(" x%1").arg(entry["count"].toInt());
}
} // namespace

class IdleWakeupsTest : public QObject
{
    Q_OBJECT

    // A span long enough for any timer that fires more often than this to
    // show in every one; the window has a few to fall quiet in, after a
    // page's own start (a list that loads, a field that takes the focus).
    static constexpr int spanMs = 3000;
    static constexpr int spans = 4;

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
    QString ask(const QString &command, int timeoutMs = 10000)
    {
        readApp();
        const qsizetype from = appLines.size();
        app.write((command + QLatin1Char('\n')).toUtf8());
        QString answer;
        const bool answered = QTest::qWaitFor(
            [&] {
                readApp();
                for (qsizetype i = from; i < appLines.size() && answer.isEmpty(); ++i) {
                    if (appLines.at(i).startsWith(QLatin1String("AUTOMATION ")))
                        answer = appLines.at(i);
                }
                return !answer.isEmpty();
            },
            timeoutMs);
        return answered ? answer : QStringLiteral("no answer to ") + command;
    }
    bool holds(const QString &objectName)
    {
        const QString answer = ask("text " + objectName);
        const QString held = QStringLiteral("AUTOMATION text %1").arg(objectName);
        return answer == held || answer.startsWith(held + QLatin1Char(' '));
    }
    bool click(const QString &objectName) { return ask("click " + objectName) == "AUTOMATION clicked " + objectName; }

    // Empty when the window thread fell quiet for a whole span; else what
    // woke it in every span (or, when nothing did each time, in the last).
    QString quietOrWhatWokeIt()
    {
        QSet<QString> always;
        QJsonArray last;
        for (int i = 0; i < spans; ++i) {
            const QString answer = ask(QStringLiteral("wakeups %1").arg(spanMs), spanMs + 20000);
            if (!answer.startsWith(QLatin1String("AUTOMATION wakeups ")))
                return QStringLiteral("no count: ") + answer;
            last = QJsonDocument::fromJson(answer.mid(int(qstrlen("AUTOMATION wakeups "))).toUtf8()).array();
            if (last.isEmpty())
                return {};
            QSet<QString> woken;
            for (const QJsonValue &entry : std::as_const(last))
                woken.insert(key(entry.toObject()));
            always = i == 0 ? woken : always.intersect(woken);
        }
        QStringList named;
        QStringList all;
        for (const QJsonValue &entry : std::as_const(last)) {
            all << wokenFor(entry.toObject());
            if (always.contains(key(entry.toObject())))
                named << all.last();
        }
        return (named.isEmpty() ? all : named).join(QLatin1String("; "));
    }

    void startApp()
    {
        // The test environment's own sound server and folders; the home
        // holds the speech model.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", scratch.filePath("home"));
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("LUMENQUAY_BACKEND_URL", backend.url().toString());
        environment.insert("LUMENQUAY_WEB_URL", backend.url().toString());
        environment.insert("LUMENQUAY_MODELS_URL", backend.url("/models/").toString());
        environment.insert("LUMENQUAY_UPDATE_FEED_URL", backend.url("/appcast.xml").toString());
        environment.insert("POSTHOG_HOST", backend.url().toString());
        environment.insert("LUMENQUAY_URL_OPENER", "/bin/true");
        environment.insert("LUMENQUAY_AUTOMATION", "1");
        app.setProcessEnvironment(environment);
        app.start(QStringLiteral(LUMENQUAY_APP_BINARY), {});
        QVERIFY(app.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(printed("AUTOMATION ready"), 20000);
    }
    void quitApp()
    {
        if (app.state() == QProcess::NotRunning)
            return;
        app.write("quit\n");
        if (!app.waitForFinished(5000)) {
            app.kill();
            app.waitForFinished();
        }
        appLines.clear();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(scratch.isValid());
        QVERIFY(backend.listen());
        backend.route("GET", "/auth/user", fileReply("account/profile_snake.json"));
        backend.route("GET", "/usage", fileReply("account/usage_full.json"));
        backend.route("GET", "/calls", fileReply("history/reply_valid.json"));
        backend.route("POST", "/batch/", HttpFake::Reply::json(R"({"status":1})"));
        QVERIFY2(appKeychain.deleteAllAPIKeys(), "the test environment's Secret Service is not reachable");
        // The speech model is in place: the call page is ready, not preparing one.
        const QString models = scratch.filePath("home/Documents/WhisperModels");
        QVERIFY(QDir().mkpath(models));
        const QString model = TestPaths::whisperFixtures() + QStringLiteral("/models/rand-s64-beam-q8_0.bin");
        LQ_REQUIRE(QFileInfo::exists(model), "the whisper test models (target whisper_fixtures)");
        QVERIFY(QFile::copy(model, models + QStringLiteral("/ggml-small.en.bin")));
    }

    void cleanupTestCase()
    {
        quitApp();
        appKeychain.deleteAllAPIKeys();
    }

    void signInScreenIsQuiet()
    {
        startApp();
        QTRY_VERIFY_WITH_TIMEOUT(holds("signInButton"), 20000);
        const QString woken = quietOrWhatWokeIt();
        QVERIFY2(woken.isEmpty(), qPrintable(QStringLiteral("sign-in screen: ") + woken));
        quitApp();
    }

    void signedInPagesAreQuiet()
    {
        QVERIFY(appKeychain.saveAPIKey("acc-idle", "com.lumenquay.accesstoken"));
        startApp();
        QTRY_VERIFY_WITH_TIMEOUT(printed("🔐 [ContentView] Showing main app for user: ada@example.com"), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(holds("sidebarRow:Zudi History"), 30000);

        QStringList failures;
        const QStringList pages{"Zudi Control", "Zudi History", "Integrations", "Settings"};
        for (const QString &page : pages) {
            QVERIFY(click("sidebarRow:" + page));
            const QString woken = quietOrWhatWokeIt();
            if (!woken.isEmpty())
                failures << page + QLatin1String(": ") + woken;
        }
        QVERIFY(click("sidebarRow:Zudi Control"));
        QVERIFY(click("miniWindowButton"));
        QTRY_VERIFY_WITH_TIMEOUT(holds("miniStatusText"), 10000);
        const QString woken = quietOrWhatWokeIt();
        if (!woken.isEmpty())
            failures << QLatin1String("call page with the mini window: ") + woken;
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
    }
};

QTEST_GUILESS_MAIN(IdleWakeupsTest)
#include "tst_idlewakeups.moc"
