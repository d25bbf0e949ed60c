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
#include <QTemporaryDir>
#include <QtTest>

#include "account/keychainmanager.h"
#include "automatedapp.h"
#include "httpfake.h"
#include "platform/libsecretstore.h"
#include "requirement.h"
#include "testpaths.h"

namespace {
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
    AutomatedApp app{QStringLiteral(LUMENQUAY_APP_BINARY)};

    // Empty when the window thread fell quiet for a whole span; else what
    // woke it in every span (or, when nothing did each time, in the last).
    QString quietOrWhatWokeIt()
    {
        QSet<QString> always;
        QJsonArray last;
        for (int i = 0; i < spans; ++i) {
            const QString answer = app.ask(QStringLiteral("wakeups %1").arg(spanMs), spanMs + 20000);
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

    // The test environment's own sound server and folders; the home holds
    // the speech model.
    QProcessEnvironment appEnvironment() const
    {
        QProcessEnvironment environment = AutomatedApp::environment(backend);
        environment.insert("HOME", scratch.filePath("home"));
        environment.insert("LUMENQUAY_URL_OPENER", "/bin/true");
        return environment;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(scratch.isValid());
        QVERIFY(backend.listen());
        backend.route("GET", "/auth/user", HttpFake::Reply::jsonFile("account/profile_snake.json"));
        backend.route("GET", "/usage", HttpFake::Reply::jsonFile("account/usage_full.json"));
        backend.route("GET", "/calls", HttpFake::Reply::jsonFile("history/reply_valid.json"));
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
        app.stop();
        appKeychain.deleteAllAPIKeys();
    }

    void signInScreenIsQuiet()
    {
        QVERIFY(app.start(appEnvironment()));
        QTRY_VERIFY_WITH_TIMEOUT(app.holds("signInButton"), 20000);
        const QString woken = quietOrWhatWokeIt();
        QVERIFY2(woken.isEmpty(), qPrintable(QStringLiteral("sign-in screen: ") + woken));
        app.stop();
    }

    void signedInPagesAreQuiet()
    {
        QVERIFY(appKeychain.saveAPIKey("acc-idle", "com.lumenquay.accesstoken"));
        QVERIFY(app.start(appEnvironment()));
        QTRY_VERIFY_WITH_TIMEOUT(app.printed("🔐 [ContentView] Showing main app for user: ada@example.com"), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(app.holds("sidebarRow:Zudi History"), 30000);

        QStringList failures;
        const QStringList pages{"Zudi Control", "Zudi History", "Integrations", "Settings"};
        for (const QString &page : pages) {
            QVERIFY(app.click("sidebarRow:" + page));
            const QString woken = quietOrWhatWokeIt();
            if (!woken.isEmpty())
                failures << page + QLatin1String(": ") + woken;
        }
        QVERIFY(app.click("sidebarRow:Zudi Control"));
        QVERIFY(app.click("miniWindowButton"));
        QTRY_VERIFY_WITH_TIMEOUT(app.holds("miniStatusText"), 10000);
        const QString woken = quietOrWhatWokeIt();
        if (!woken.isEmpty())
            failures << QLatin1String("call page with the mini window: ") + woken;
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
    }
};

QTEST_GUILESS_MAIN(IdleWakeupsTest)
#include "tst_idlewakeups.moc"
