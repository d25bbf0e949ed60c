// The window's root content: the analytics reaction to signing in and out,
// "handleURL" going to the redirect handler, and the sign-in page.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

#include "account/posthogservice.h"
#include "app/appnotifications.h"
#include "app/rootcontent.h"
#include "httpfake.h"
#include "platform/analyticsclient.h"
#include "platform/console.h"
#include "platform/urlopener.h"

Q_DECLARE_METATYPE(std::optional<SignedInUser>)

namespace {
struct RecordingOpener : UrlOpener {
    QList<QUrl> opened;
    bool openUrl(const QUrl &url) override
    {
        opened << url;
        return true;
    }
};
} // namespace

class RootContentTest : public QObject
{
    Q_OBJECT

    HttpFake fake;

    // The events the client sent, in order.
    QJsonArray sentEvents(AnalyticsClient &client)
    {
        fake.clearRequests();
        QSignalSpy finished(&client, &AnalyticsClient::batchFinished);
        client.flush();
        if (!finished.wait() || fake.requests().isEmpty())
            return {};
        return QJsonDocument::fromJson(fake.requests().constFirst().body).object().value("batch").toArray();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(fake.listen());
        fake.route("POST", "/batch/", HttpFake::Reply::json(R"({"status":1})"));
        qputenv("POSTHOG_API_KEY", "phc_test");
        qputenv("POSTHOG_HOST", fake.url().toString().toUtf8());
        Console::setSink([](const QString &) {});
    }

    void reactionToTheSignedInFlag_data()
    {
        QTest::addColumn<std::optional<SignedInUser>>("user");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QJsonObject>("userProperties");

        QTest::newRow("full profile")
            << std::optional(SignedInUser{"u-42", QString("ada@example.com"), QString("Ada Lovelace"), QString("pro")})
            << QStringList{"$identify", "User Authenticated", "$identify"}
            << QJsonObject{{"email", "ada@example.com"}, {"full_name", "Ada Lovelace"}, {"subscription", "pro"}};
        QTest::newRow("no e-mail, name or plan")
            << std::optional(SignedInUser{"u-43", std::nullopt, std::nullopt, std::nullopt})
            << QStringList{"$identify", "User Authenticated", "$identify"}
            << QJsonObject{{"email", QJsonValue::Null}, {"full_name", ""}, {"subscription", "unknown"}};
        QTest::newRow("flag without a current user") << std::optional<SignedInUser>() << QStringList{"User Logged Out"}
                                                     << QJsonObject{};
    }
    void reactionToTheSignedInFlag()
    {
        QFETCH(std::optional<SignedInUser>, user);
        QFETCH(QStringList, events);
        QFETCH(QJsonObject, userProperties);

        AnalyticsClient client;
        PostHogService analytics(&client);
        analytics.initialize();
        RootContent root(analytics);
        QSignalSpy flag(&root, &RootContent::isAuthenticatedChanged);
        const QString anonymous = client.distinctId();

        root.authenticationChanged(true, user);
        QVERIFY(root.isAuthenticated());
        QCOMPARE(flag.size(), 1);
        const QJsonArray sent = sentEvents(client);
        QStringList names;
        for (const QJsonValue &event : sent)
            names << event["event"].toString();
        QCOMPARE(names, events);

        if (user) {
            QCOMPARE(sent[1]["distinct_id"].toString(), user->id);
            QCOMPARE(sent[1]["properties"]["auth_method"].toString(), QStringLiteral("google"));
            QCOMPARE(sent[2]["distinct_id"].toString(), user->id);
            QCOMPARE(sent[2]["properties"]["$set"].toObject(), userProperties);
        } else {
            QVERIFY2(client.distinctId() != anonymous, "the analytics identity is reset");
        }
    }

    void signingOutResetsAndTheSameFlagDoesNothing()
    {
        AnalyticsClient client;
        PostHogService analytics(&client);
        analytics.initialize();
        RootContent root(analytics);

        root.authenticationChanged(true, SignedInUser{"u-1", {}, {}, {}});
        sentEvents(client);
        root.authenticationChanged(true, SignedInUser{"u-1", {}, {}, {}});
        QCOMPARE(client.queuedCount(), 0);

        root.authenticationChanged(false, std::nullopt);
        QVERIFY(!root.isAuthenticated());
        QCOMPARE(client.distinctId(), client.anonymousId());
        const QJsonArray sent = sentEvents(client);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0]["event"].toString(), QStringLiteral("User Logged Out"));
        QCOMPARE(sent[0]["distinct_id"].toString(), QStringLiteral("u-1"));

        root.authenticationChanged(false, std::nullopt);
        QCOMPARE(client.queuedCount(), 0);
    }

    void handleURLGoesToTheRedirectHandler()
    {
        AnalyticsClient client;
        PostHogService analytics(&client);
        RootContent root(analytics);
        QList<QUrl> handled;
        Q_EMIT AppNotifications::instance().handleURL(QUrl("lumenquay://before-wiring"));
        root.setRedirectHandler([&](const QUrl &url) { handled << url; });

        Q_EMIT AppNotifications::instance().handleURL(QUrl("lumenquay://auth?access_token=t"));
        Q_EMIT AppNotifications::instance().handleURL(QUrl());
        QCOMPARE(handled, QList<QUrl>{QUrl("lumenquay://auth?access_token=t")});
    }

    void signInOpensTheWebSitesLoginPage()
    {
        AnalyticsClient client;
        PostHogService analytics(&client);
        RootContent root(analytics);
        RecordingOpener opener;
        root.setUrlOpener(&opener);
        qputenv("LUMENQUAY_WEB_URL", "https://web.example/");
        root.openSignInPage();
        qunsetenv("LUMENQUAY_WEB_URL");
        QCOMPARE(opener.opened, QList<QUrl>{QUrl("https://web.example/login?provider=google")});
    }
};

QTEST_GUILESS_MAIN(RootContentTest)
#include "tst_rootcontent.moc"
