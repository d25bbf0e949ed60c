// The analytics facade and its client against a loopback capture API.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

#include "account/posthogservice.h"
#include "consolecapture.h"
#include "httpfake.h"
#include "platform/analyticsclient.h"
#include "platform/endpoints.h"

using Operation = std::function<void(PostHogService &)>;
// Registers the std::function alias so it can be used as a QTest data column.
Q_DECLARE_METATYPE(Operation)

namespace {
// Console output is compared line for line, emoji included, so these texts must match exactly.
const QString notInitialized = QStringLiteral("⚠️ PostHog not initialized. Zudi initialize() first.");
const QString initialized = QStringLiteral("📊 PostHog initialized for production environment");
} // namespace

// Each test builds its own AnalyticsClient and PostHogService; the HTTP fake stands in for the
// capture API and ConsoleCapture collects what the service prints.
class PostHogServiceTest : public QObject
{
    Q_OBJECT

    HttpFake fake;
    ConsoleCapture console;

    // Parses the body of the given recorded request; a body that is not a JSON object gives an
    // empty object.
    QJsonObject body(int request = 0) const
    {
        return QJsonDocument::fromJson(fake.requests().at(request).body).object();
    }
    // Collects the "event" names in batch order, so whole sequences can be compared in one line.
    static QStringList eventNames(const QJsonArray &batch)
    {
        QStringList names;
        for (const QJsonValue &event : batch)
            names << event["event"].toString();
        return names;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Redirects QStandardPaths to test locations, so anything the client persists stays out of
        // the user's own directories.
        QStandardPaths::setTestModeEnabled(true);
        // Shows up as app_version in the App Launched properties in eventProperties.
        QCoreApplication::setApplicationVersion("1.4.2");
        QVERIFY(fake.listen());
    }

    void init()
    {
        console.clear();
        fake.clearRequests();
        fake.clearRoutes();
        // Each test starts with a default /batch/ route that accepts the batch; individual tests
        // override it with route or enqueue.
        fake.route("POST", "/batch/", HttpFake::Reply::json(R"({"status":1})"));
        qputenv("POSTHOG_API_KEY", "phc_testkey");
        // Points the client at the loopback fake instead of the real host.
        qputenv("POSTHOG_HOST", fake.url().toString().toUtf8());
        // Removes any stored key, so the environment key is the only one present unless a test
        // writes the setting.
        QSettings().remove(PostHogService::apiKeySetting);
    }

    // trackUserAuthenticated warns twice, once for each of the two events it sends when
    // initialised ($identify and User Authenticated); every other call warns once.
    void beforeInitialiseEveryCallWarnsAndSendsNothing_data()
    {
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<int>("warnings");
        QTest::newRow("capture") << Operation([](PostHogService &s) { s.capture("Custom"); }) << 1;
        QTest::newRow("Zudi Started") << Operation([](PostHogService &s) { s.trackZudiStarted("sales"); }) << 1;
        QTest::newRow("App Launched") << Operation([](PostHogService &s) { s.trackAppLaunched(); }) << 1;
        QTest::newRow("authenticated warns twice")
            << Operation([](PostHogService &s) { s.trackUserAuthenticated("u", "google"); }) << 2;
        QTest::newRow("logged out warns once") << Operation([](PostHogService &s) { s.trackUserLoggedOut(); }) << 1;
        QTest::newRow("user properties") << Operation([](PostHogService &s) { s.setUserProperties({{"a", 1}}); }) << 1;
    }
    void beforeInitialiseEveryCallWarnsAndSendsNothing()
    {
        QFETCH(Operation, operation);
        QFETCH(int, warnings);
        AnalyticsClient client;
        PostHogService service(&client);
        operation(service);
        // QStringList(warnings, notInitialized) holds that many copies of the warning, so the
        // console must show exactly that many lines and nothing else.
        QCOMPARE(console.lines(), QStringList(warnings, notInitialized));
        QCOMPARE(client.queuedCount(), 0);
        // Even flushAtQuit sends nothing before initialize; the 50 ms wait gives a stray request
        // time to arrive.
        service.flushAtQuit();
        QTest::qWait(50);
        QVERIFY(fake.requests().isEmpty());
    }

    void twentyEventsMakeOnePost()
    {
        AnalyticsClient client;
        PostHogService service(&client);
        service.initialize();
        // A second initialize is ignored, which the single "initialized" line confirms.
        service.initialize();
        QCOMPARE(console.lines(), QStringList{initialized});

        // Nineteen events stay queued, and 100 ms of waiting shows nothing is sent below twenty;
        // the twentieth event triggers exactly one POST.
        for (int i = 0; i < 19; ++i)
            service.trackNavigation(QStringLiteral("screen %1").arg(i));
        QTest::qWait(100);
        QVERIFY(fake.requests().isEmpty());

        // The caller's screen_name is replaced by the screen argument, and the other properties
        // are merged in.
        service.trackScreenView("Settings", {{"screen_name", "overridden"}, {"tab", "General"}});
        QVERIFY(fake.waitForRequests(1));
        // Waiting after the first request arrives shows that no second POST follows.
        QTest::qWait(100);
        QCOMPARE(fake.requests().size(), 1);

        const HttpFake::Request request = fake.requests().constFirst();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.path, QStringLiteral("/batch/"));
        QCOMPARE(request.header("content-type"), QByteArray("application/json"));
        const QJsonObject sent = body();
        QCOMPARE(sent["api_key"].toString(), QStringLiteral("phc_testkey"));
        const QJsonArray batch = sent["batch"].toArray();
        QCOMPARE(batch.size(), 20);
        QCOMPARE(batch[0]["event"].toString(), QStringLiteral("Navigation"));
        QCOMPARE(batch[0]["properties"].toObject(), (QJsonObject{{"destination", "screen 0"}}));
        QCOMPARE(batch[19]["event"].toString(), QStringLiteral("Screen Viewed"));
        QCOMPARE(batch[19]["properties"].toObject(), (QJsonObject{{"screen_name", "Settings"}, {"tab", "General"}}));
        for (const QJsonValue &event : batch) {
            // Every event carries the anonymous distinct id, an ISO timestamp with milliseconds
            // and a non-empty uuid.
            QCOMPARE(event["distinct_id"].toString(), client.anonymousId());
            QVERIFY(QDateTime::fromString(event["timestamp"].toString(), Qt::ISODateWithMs).isValid());
            QVERIFY(!event["uuid"].toString().isEmpty());
        }
        // After a successful POST the queue is empty.
        QCOMPARE(client.queuedCount(), 0);
    }

    void eventProperties()
    {
        AnalyticsClient client;
        PostHogService service(&client);
        service.initialize();
        service.trackAppLaunched();
        service.trackZudiEnded("sales", 12.5);
        service.trackFeatureUsed("Copy Summary");
        service.capture("Plain");
        // The requests are checked straight after flushAtQuit with no wait, so it must finish its
        // POST before it returns.
        service.flushAtQuit();
        QCOMPARE(fake.requests().size(), 1);
        const QJsonArray batch = body()["batch"].toArray();
        QCOMPARE(eventNames(batch), (QStringList{"App Launched", "Zudi Ended", "Feature Used", "Plain"}));
        // Whole objects are compared, so no extra property may appear on any of these events.
        QCOMPARE(batch[0]["properties"].toObject(),
                 (QJsonObject{{"app_version", "1.4.2"}, {"build_number", "unknown"}, {"platform", "Linux"}}));
        QCOMPARE(batch[1]["properties"].toObject(), (QJsonObject{{"duration_seconds", 12.5}, {"zudi_type", "sales"}}));
        QCOMPARE(batch[2]["properties"].toObject(), (QJsonObject{{"feature_name", "Copy Summary"}}));
        QCOMPARE(batch[3]["properties"].toObject(), QJsonObject{});
    }

    void identifyAndReset()
    {
        AnalyticsClient client;
        PostHogService service(&client);
        service.initialize();
        // Before any identify, distinctId is the anonymous id.
        const QString anonymous = client.distinctId();
        service.trackUserAuthenticated("user-7", "google");
        service.setUserProperties({{"email", "a@b.c"}});
        service.trackUserLoggedOut();
        service.capture("After");
        service.flushAtQuit();

        const QJsonArray batch = body()["batch"].toArray();
        // Authenticating sends $identify before its own event, and setUserProperties sends a
        // second $identify with $set. The logout event is still attributed to user-7, and only
        // after it does the reset switch to a fresh id.
        QCOMPARE(eventNames(batch), (QStringList{"$identify", "User Authenticated", "$identify", "User Logged Out", "After"}));
        QCOMPARE(batch[0]["distinct_id"].toString(), QStringLiteral("user-7"));
        QCOMPARE(batch[0]["properties"]["$anon_distinct_id"].toString(), anonymous);
        QCOMPARE(batch[1]["distinct_id"].toString(), QStringLiteral("user-7"));
        QCOMPARE(batch[2]["properties"]["$set"].toObject(), (QJsonObject{{"email", "a@b.c"}}));
        QCOMPARE(batch[3]["distinct_id"].toString(), QStringLiteral("user-7"));
        const QString afterReset = batch[4]["distinct_id"].toString();
        QVERIFY(afterReset != QLatin1String("user-7") && afterReset != anonymous);
    }

    // The anonymous id outlives the client: a second client set up in the same environment reads
    // back the same distinctId.
    void anonymousIdSurvivesARelaunch()
    {
        QString first;
        {
            AnalyticsClient client;
            client.setup({"k", fake.url().toString()});
            first = client.distinctId();
        }
        AnalyticsClient again;
        again.setup({"k", fake.url().toString()});
        QCOMPARE(again.distinctId(), first);
    }

    void withoutAKeyNothingIsSent()
    {
        // Without a key, initialize prints one warning and still counts as initialised. Even 25
        // captures, past the twenty-event threshold, send nothing and print nothing more.
        qunsetenv("POSTHOG_API_KEY");
        AnalyticsClient client;
        PostHogService service(&client);
        service.initialize();
        QCOMPARE(console.lines(), QStringList{"⚠️ PostHog project key not configured (POSTHOG_API_KEY); analytics events are not sent"});
        QVERIFY(service.isInitialized());
        for (int i = 0; i < 25; ++i)
            service.capture("Dropped");
        service.flushAtQuit();
        QTest::qWait(100);
        QVERIFY(fake.requests().isEmpty());
        QCOMPARE(console.lines().size(), 1);
    }

    void keyFromTheSettings()
    {
        qunsetenv("POSTHOG_API_KEY");
        // The settings key is used when the environment variable is unset.
        QSettings().setValue(PostHogService::apiKeySetting, "phc_fromsettings");
        AnalyticsClient client;
        PostHogService service(&client);
        service.initialize();
        service.capture("One");
        service.flushAtQuit();
        QCOMPARE(body()["api_key"].toString(), QStringLiteral("phc_fromsettings"));
    }

    void emptyHostVariableIsUsedAsIs()
    {
        // A set but empty variable gives an empty QUrl rather than the default; only an unset
        // variable falls back to the EU host.
        qputenv("POSTHOG_HOST", "");
        QCOMPARE(Endpoints::analyticsHost(), QUrl());
        qunsetenv("POSTHOG_HOST");
        QCOMPARE(Endpoints::analyticsHost(), QUrl("https://eu.i.posthog.com"));
    }

    void undeliveredBatchesAreKeptOnlyWhenWorthRetrying_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("kept");
        // 503 and 429 keep the batch for a later retry; 400 and 401 discard it.
        QTest::newRow("overloaded") << 503 << true;
        QTest::newRow("rate limited") << 429 << true;
        QTest::newRow("refused payload") << 400 << false;
        QTest::newRow("bad key") << 401 << false;
    }
    void undeliveredBatchesAreKeptOnlyWhenWorthRetrying()
    {
        QFETCH(int, status);
        QFETCH(bool, kept);
        // The enqueued error answers only the next /batch/ POST; the retry falls back to the
        // successful route set up in init.
        fake.enqueue("POST", "/batch/", HttpFake::Reply::json(R"({"error":"x"})", status));
        AnalyticsClient client;
        PostHogService service(&client);
        service.initialize();
        QSignalSpy finished(&client, &AnalyticsClient::batchFinished);
        for (int i = 0; i < 20; ++i)
            service.capture(QStringLiteral("E%1").arg(i));
        QVERIFY(finished.wait());
        // The second signal argument tells whether the batch was kept, and the queue count agrees:
        // 20 when kept, 0 when dropped.
        QCOMPARE(finished.at(0).at(1).toBool(), kept);
        QCOMPARE(client.queuedCount(), kept ? 20 : 0);

        // After E20 and a flush, a kept batch is resent ahead of the new event (21 events, E0
        // first); a dropped batch leaves only E20.
        service.capture("E20");
        service.flushAtQuit();
        QCOMPARE(fake.requests().size(), 2);
        const QJsonArray retried = body(1)["batch"].toArray();
        QCOMPARE(retried.size(), kept ? 21 : 1);
        QCOMPARE(retried.first()["event"].toString(), kept ? QStringLiteral("E0") : QStringLiteral("E20"));
    }

    void deadServerDoesNotHoldUpTheQuit()
    {
        // The server drops the connection, yet flushAtQuit must return within 3.5 s and leave the
        // event queued.
        HttpFake::Reply drop;
        drop.dropConnection = true;
        fake.route("POST", "/batch/", drop);
        AnalyticsClient client;
        PostHogService service(&client);
        service.initialize();
        service.capture("Kept");
        QElapsedTimer clock;
        clock.start();
        service.flushAtQuit();
        QVERIFY(clock.elapsed() < 3500);
        QCOMPARE(client.queuedCount(), 1);
    }
};

QTEST_GUILESS_MAIN(PostHogServiceTest)
#include "tst_posthogservice.moc"
