// The account usage fetched from GET "/usage".
#include <QtTest>

#include "account/authenticationservice.h"
#include "account/usageservice.h"
#include "accountfixture.h"
#include "consolecapture.h"
#include "platform/redaction.h"

// Lets HttpFake::Reply be used as a QTest data column.
Q_DECLARE_METATYPE(HttpFake::Reply)

class UsageServiceTest : public QObject
{
    Q_OBJECT

    static constexpr const char *service = "LumenquayUsageTest";

private Q_SLOTS:
    void replies_data()
    {
        QTest::addColumn<HttpFake::Reply>("reply");
        QTest::addColumn<QString>("error");          // empty: none
        QTest::addColumn<QString>("figures");        // "kept": the earlier ones stay
        // Each triple is used/limit/remaining for standard messages, premium messages and Zudi
        // minutes, then the billing period; 610/600/-10 shows a negative remaining value is kept.
        const QString fullFigures = "120/500/380 7/50/43 610/600/-10 2024-06-01T00:00:00Z..2024-07-01T00:00:00Z";
        const QString decodeFailure = "Failed to decode response: ";

        QTest::newRow("complete") << jsonFile("usage_full.json") << "" << fullFigures;
        // A 500 status with a success body still yields the figures, so the body decides the
        // outcome, not the status.
        QTest::newRow("failing status, body says success") << jsonFile("usage_full.json", 500) << "" << fullFigures;
        QTest::newRow("no billing period") << jsonFile("usage_without_billing_period.json") << "" << "1/2/1 0/0/0 3/4/1 -";
        QTest::newRow("success without usage") << jsonFile("usage_without_usage.json") << "" << "none";
        QTest::newRow("refused with a text") << jsonFile("usage_refused.json") << "Subscription not found" << "none";
        QTest::newRow("refused without a text") << jsonFile("usage_refused_without_text.json") << "Unknown error" << "none";
        // Decode failures clear the figures to "none"; an empty body, a time-out or a lost
        // connection keep the earlier figures.
        QTest::newRow("no timestamp") << jsonFile("usage_without_timestamp.json") << decodeFailure << "none";
        QTest::newRow("metric without remaining") << jsonFile("usage_metric_without_remaining.json") << decodeFailure << "none";
        QTest::newRow("fractional limit") << jsonFile("usage_fractional_limit.json") << decodeFailure << "none";
        QTest::newRow("not JSON") << HttpFake::Reply::text("<html>bad gateway</html>", 502) << decodeFailure << "none";
        QTest::newRow("empty body") << HttpFake::Reply::json("") << "No data received" << "kept";
        QTest::newRow("time-out") << slow(4000) << "The request timed out." << "kept";
        QTest::newRow("connection lost") << dropped() << "The network connection was lost." << "kept";
    }
    void replies()
    {
        QFETCH(HttpFake::Reply, reply);
        QFETCH(QString, error);
        QFETCH(QString, figures);

        // The fixture works in its own keychain service, separate from the other test files.
        BackendFixture backend(service);
        QVERIFY(backend.keychain.saveAPIKey("tok-usage", AuthenticationService::accessTokenKeychainKey));
        // The enqueued reply answers the fetch the constructor starts; the row's reply serves the
        // explicit fetchUsage.
        backend.fake.enqueue("GET", "/usage", jsonFile("usage_without_billing_period.json"));
        backend.fake.route("GET", "/usage", reply);

        UsageService usage(backend.keychain, backend.client);
        // Construction starts a fetch right away.
        QVERIFY(usage.isLoading());
        QTRY_VERIFY(!usage.isLoading());
        QVERIFY(usage.currentUsage());
        const QString earlier = describe(usage.currentUsage());

        ConsoleCapture console;
        usage.fetchUsage();
        QVERIFY(usage.isLoading());
        QVERIFY2(usage.currentUsage(), "figures stay visible while a fetch runs");
        // The long timeout leaves room for the 4-second slow row.
        QTRY_VERIFY_WITH_TIMEOUT(!usage.isLoading(), 10000);

        if (error.isEmpty())
            QCOMPARE(usage.error(), std::nullopt);
        else
            QVERIFY2(usage.error().value_or("").startsWith(error), qPrintable(usage.error().value_or("<none>")));
        QCOMPARE(describe(usage.currentUsage()), figures == "kept" ? earlier : figures);
        // A decode failure logs two lines: the decoding error, then a redacted excerpt of the
        // body.
        if (error == "Failed to decode response: ") {
            QVERIFY(console.lines().value(0).startsWith("Decoding error: "));
            QCOMPARE(console.lines().value(1), "Failed to decode JSON: " + Redaction::bodyExcerpt(reply.body));
        }

        // Both requests, the constructor's and the explicit one, are GETs carrying the stored
        // token as a bearer header.
        for (const HttpFake::Request &request : backend.fake.requestsTo("/usage")) {
            QCOMPARE(request.method, QByteArray("GET"));
            QCOMPARE(request.header("Authorization"), QByteArray("Bearer tok-usage"));
        }
    }

    void noTokenSendsNothing()
    {
        BackendFixture backend(service);
        UsageService usage(backend.keychain, backend.client);
        // Without a token, the error is set during construction, nothing loads and nothing is
        // sent.
        QCOMPARE(usage.error(), std::optional<QString>("No authentication token available"));
        QVERIFY(!usage.isLoading());
        QTest::qWait(50);
        QVERIFY(backend.fake.requests().isEmpty());
    }

    void invalidAddressSendsNothing()
    {
        BackendFixture backend(service);
        QVERIFY(backend.keychain.saveAPIKey("tok-usage", AuthenticationService::accessTokenKeychainKey));
        // An unterminated IPv6 host cannot be parsed, so the service reports "Invalid URL" instead
        // of sending.
        qputenv("LUMENQUAY_BACKEND_URL", "http://[::1");
        UsageService usage(backend.keychain, backend.client);
        QCOMPARE(usage.error(), std::optional<QString>("Invalid URL"));
        QVERIFY(!usage.isLoading());
    }

    void oneFetchAtATime()
    {
        BackendFixture backend(service);
        QVERIFY(backend.keychain.saveAPIKey("tok-usage", AuthenticationService::accessTokenKeychainKey));
        HttpFake::Reply reply = jsonFile("usage_full.json");
        // The delay keeps the constructor's fetch running, so both explicit fetchUsage calls are
        // ignored and only one request arrives.
        reply.delayMs = 100;
        backend.fake.route("GET", "/usage", reply);

        UsageService usage(backend.keychain, backend.client);
        usage.fetchUsage();
        usage.fetchUsage();
        QTRY_VERIFY(!usage.isLoading());
        QTest::qWait(50);
        QCOMPARE(backend.fake.requestsTo("/usage").size(), 1);
    }

private:
    // Formats a metric as used/limit/remaining.
    static QString metric(const UsageMetric &m)
    {
        return QStringLiteral("%1/%2/%3").arg(m.used).arg(m.limit).arg(m.remaining);
    }
    // Gives "none" when there is no data and "-" when there is no billing period, so every case
    // compares as a single string.
    static QString describe(const std::optional<UsageData> &data)
    {
        if (!data)
            return QStringLiteral("none");
        const QString period = data->billing_period ? data->billing_period->start + ".." + data->billing_period->end : "-";
        return QStringList{metric(data->standard_messages), metric(data->premium_messages), metric(data->zudi_minutes), period}
            .join(' ');
    }
};

QTEST_GUILESS_MAIN(UsageServiceTest)
#include "tst_usageservice.moc"
