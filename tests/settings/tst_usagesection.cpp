// The usage section over the usage service and a loopback backend: what it
// shows for each answer of GET "/usage", and that signing out forgets the
// figures, also those of a fetch still under way.
#include <QSignalSpy>
#include <QtTest>

#include "../account/accountfixture.h"
#include "account/authenticationservice.h"
#include "theme/statuscolors.h"
#include "account/usageservice.h"
#include "ui/settings/usagetrackingmodel.h"

// Lets HttpFake::Reply travel inside a QVariant, which QTest::addColumn and QFETCH need in order
// to carry one reply per data row.
Q_DECLARE_METATYPE(HttpFake::Reply)

namespace {
// Loads a JSON answer from the settings folder of the test data. A missing file stops the whole
// run with qFatal rather than failing a single row.
HttpFake::Reply settingsFile(const QString &name)
{
    QFile file(TestPaths::data(QStringLiteral("settings/") + name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing test data %s", qPrintable(name));
    return HttpFake::Reply::json(file.readAll());
}

// Collects the "title" of each card map in the model's order, so that a row can compare the shown
// cards as one list.
QStringList titles(const UsageTrackingModel &model)
{
    QStringList list;
    for (const QVariant &card : model.cards())
        list << card.toMap().value("title").toString();
    return list;
}
} // namespace

class UsageSectionTest : public QObject
{
    Q_OBJECT

    static constexpr const char *service = "LumenquayUsageSectionTest";

private Q_SLOTS:
    // A fixed time zone and locale make the billing period text, such as "Jun 1, 2024 - Jul 1,
    // 2024", come out the same on every machine.
    void initTestCase() { qputenv("TZ", "UTC"); QLocale::setDefault(QLocale("en_US")); }

    // Each row pairs one answer of GET "/usage" with what the section should then show: the banner
    // text, the card titles in order, the period text and the two notes.
    void answers_data()
    {
        QTest::addColumn<HttpFake::Reply>("answer");
        QTest::addColumn<QString>("error");  // empty: no banner
        QTest::addColumn<QStringList>("cards");
        QTest::addColumn<QString>("period"); // empty: none
        QTest::addColumn<bool>("limitsNote");
        QTest::addColumn<bool>("noDataNote");
        const QStringList all{"Standard Messages", "Premium Messages", "Zudi Minutes"};
        QTest::newRow("figures") << jsonFile("usage_full.json") << "" << all << "Jun 1, 2024 - Jul 1, 2024" << false << false;
        QTest::newRow("no billing period") << jsonFile("usage_without_billing_period.json") << "" << QStringList{"Standard Messages", "Zudi Minutes"}
                                           << "" << false << false;
        // When every limit is 0 there are no cards but the limits note shows. The next row, with
        // limits 0, 0 and -1, shows neither cards nor the note.
        QTest::newRow("all limits 0") << settingsFile("usage_no_limits.json") << "" << QStringList{}
                                      << "Jun 1, 2024 - Jul 1, 2024" << true << false;
        QTest::newRow("limits 0, 0 and -1") << settingsFile("usage_negative_limit.json") << "" << QStringList{} << ""
                                            << false << false;
        QTest::newRow("premium only") << settingsFile("usage_premium_only.json") << "" << QStringList{"Premium Messages"}
                                      << "" << false << false;
        QTest::newRow("success without usage") << jsonFile("usage_without_usage.json") << "" << QStringList{} << ""
                                               << false << true;
        // A refusal shows its message as the banner and, since it carries no figures, the no-data
        // note as well.
        QTest::newRow("success false") << jsonFile("usage_refused.json") << "Subscription not found" << QStringList{}
                                       << "" << false << true;
        QTest::newRow("empty body") << HttpFake::Reply::json("") << "No data received" << QStringList{} << "" << false
                                    << true;
        // The 502 status with an HTML body is expected to surface as a failure to decode the body,
        // not as a status message.
        QTest::newRow("not JSON") << HttpFake::Reply::text("<html>bad gateway</html>", 502)
                                  << "Failed to decode response: The data couldn’t be read because it isn’t in the correct format."
                                  << QStringList{} << "" << false << true;
    }
    void answers()
    {
        QFETCH(HttpFake::Reply, answer);
        QFETCH(QString, error);
        QFETCH(QStringList, cards);
        QFETCH(QString, period);
        QFETCH(bool, limitsNote);
        QFETCH(bool, noDataNote);

        BackendFixture backend(service);
        QVERIFY(backend.keychain.saveAPIKey("tok-usage", AuthenticationService::accessTokenKeychainKey));
        // The 100 ms delay keeps the fetch open long enough to see the model loading before the
        // answer lands. If the answer came at once, the loading checks below could race it.
        HttpFake::Reply delayed = answer;
        delayed.delayMs = 100;
        backend.fake.route("GET", "/usage", delayed);

        UsageService usage(backend.keychain, backend.client);
        UsageTrackingModel model;
        // Attaching the service starts the first fetch, so the loading state is checked straight
        // after, with no turn of the event loop.
        model.setService(&usage);
        QVERIFY2(model.isLoading(), "the first fetch starts with the service");
        QVERIFY2(!model.showsNoDataNote(), "nothing below the spinner while the first fetch runs");
        // Turns the event loop until the delayed answer has been handled.
        QTRY_VERIFY(!model.isLoading());

        // The banner shows exactly when the row names an error text.
        QCOMPARE(model.hasError(), !error.isEmpty());
        QCOMPARE(model.error(), error);
        QCOMPARE(titles(model), cards);
        QCOMPARE(model.hasBillingPeriod(), !period.isEmpty());
        QCOMPARE(model.billingPeriodText(), period);
        QCOMPARE(model.showsLimitsNote(), limitsNote);
        QCOMPARE(model.showsNoDataNote(), noDataNote);
    }

    // The third card, the minutes, keeps its symbol, a green tone and its decoded metric, negative
    // remaining included. The second card's symbol is checked too.
    void cardsCarryTheirLook()
    {
        BackendFixture backend(service);
        QVERIFY(backend.keychain.saveAPIKey("tok-usage", AuthenticationService::accessTokenKeychainKey));
        backend.fake.route("GET", "/usage", jsonFile("usage_full.json"));
        UsageService usage(backend.keychain, backend.client);
        UsageTrackingModel model;
        model.setService(&usage);
        // Waits for the answer before indexing cards().at(2) and cards().at(1).
        QTRY_COMPARE(model.cards().size(), 3);
        const QVariantMap minutes = model.cards().at(2).toMap();
        QCOMPARE(minutes.value("symbol").toString(), QStringLiteral("phone.fill"));
        QCOMPARE(minutes.value("tone").value<StatusColors::Tone>(), StatusColors::Tone::Green);
        const UsageMetric metric = minutes.value("metric").value<UsageMetric>();
        QCOMPARE(metric.used, 610);
        QCOMPARE(metric.remaining, -10);
        QCOMPARE(model.cards().at(1).toMap().value("symbol").toString(), QStringLiteral("star.message.fill"));
    }

    void aFailedRefreshKeepsTheCards()
    {
        BackendFixture backend(service);
        QVERIFY(backend.keychain.saveAPIKey("tok-usage", AuthenticationService::accessTokenKeychainKey));
        // The test needs the queued full answer for the first fetch and the route's dropped
        // connection for the refresh that follows.
        backend.fake.enqueue("GET", "/usage", jsonFile("usage_full.json"));
        backend.fake.route("GET", "/usage", dropped());
        UsageService usage(backend.keychain, backend.client);
        UsageTrackingModel model;
        model.setService(&usage);
        QTRY_COMPARE(model.cards().size(), 3);

        // Created after the first load, so it records only what the refresh emits.
        QSignalSpy changed(&model, &UsageTrackingModel::changed);
        model.refresh();
        // Checked without turning the event loop, so refresh must set loading and clear the old
        // banner synchronously.
        QVERIFY2(model.isLoading() && !model.hasError(), "refresh clears the banner at once");
        QTRY_VERIFY(!model.isLoading());
        QCOMPARE(model.error(), QStringLiteral("The network connection was lost."));
        // The three cards from the first answer stay in place under the new error banner.
        QCOMPARE(model.cards().size(), 3);
        QVERIFY(!changed.isEmpty());
    }

    void signingOutForgetsTheFigures()
    {
        BackendFixture backend(service);
        QVERIFY(backend.keychain.saveAPIKey("tok-usage", AuthenticationService::accessTokenKeychainKey));
        // A profile answer lets the session become authenticated before usage follows it.
        backend.fake.route("GET", "/auth/user", jsonFile("profile_snake.json"));
        backend.fake.route("GET", "/usage", jsonFile("usage_full.json"));
        AuthenticationService session(backend.keychain, backend.client);
        QTRY_VERIFY(session.isAuthenticated());

        UsageService usage(backend.keychain, backend.client);
        // Ties the usage service to the session, so that the session's sign-out reaches it.
        usage.followSession(session);
        UsageTrackingModel model;
        model.setService(&usage);
        QTRY_COMPARE(model.cards().size(), 3);

        // Checked right after the call: the figures, the banner and the cards must be gone within
        // signOut itself, and the empty section then shows the no-data note.
        session.signOut();
        QVERIFY(!usage.currentUsage());
        QVERIFY(!model.hasError());
        QVERIFY(model.cards().isEmpty());
        QVERIFY(model.showsNoDataNote());
    }

    // Shown, the section asks for figures only when those held are older
    // than a call (one started or ended since they were fetched) or belong
    // to no one (none yet, or forgotten at sign-out).
    void shownSectionFetchesWhatIsStale_data()
    {
        QTest::addColumn<QString>("since");
        QTest::addColumn<bool>("asks");
        QTest::newRow("fresh figures") << "nothing" << false;
        QTest::newRow("a call started or ended") << "call" << true;
        QTest::newRow("a sign-out forgot them") << "signOut" << true;
        QTest::newRow("a call during the fetch") << "callDuringFetch" << true;
    }
    // Constructing UsageService starts its own fetch, which the test lets finish before the model
    // exists; each row then changes how old those figures are. For "call" there is one request at
    // construction, then markStale, then appeared() asks once more, so the count grows by 1. For
    // "nothing" the count stays the same.
    void shownSectionFetchesWhatIsStale()
    {
        QFETCH(QString, since);
        QFETCH(bool, asks);
        BackendFixture backend(service);
        QVERIFY(backend.keychain.saveAPIKey("tok-usage", AuthenticationService::accessTokenKeychainKey));
        HttpFake::Reply reply = jsonFile("usage_full.json");
        // The 200 ms delay keeps the construction's fetch open, so markStale lands while that
        // fetch is still under way.
        if (since == QLatin1String("callDuringFetch"))
            reply.delayMs = 200;
        backend.fake.route("GET", "/usage", reply);
        UsageService usage(backend.keychain, backend.client);
        if (since == QLatin1String("callDuringFetch")) {
            // Waits until the request has gone out, so the figures marked stale belong to a fetch
            // already sent.
            QVERIFY(backend.fake.waitForRequests(1));
            usage.markStale();
        }
        QTRY_VERIFY(usage.currentUsage());
        QTRY_VERIFY(!usage.isLoading());
        if (since == QLatin1String("call"))
            usage.markStale();
        else if (since == QLatin1String("signOut"))
            usage.forgetAccount();
        // Counts the requests made so far, so the comparison below counts only what the shown
        // section asks for.
        const int before = int(backend.fake.requestsTo("/usage").size());

        UsageTrackingModel model;
        model.setService(&usage);
        // appeared() stands for the section coming into view. Checking the loading state at once
        // shows whether it started a fetch.
        model.appeared();
        QCOMPARE(model.isLoading(), asks);
        QTRY_VERIFY(!model.isLoading());
        QCOMPARE(int(backend.fake.requestsTo("/usage").size()) - before, asks ? 1 : 0);
        // Whether or not it fetched again, the section shows the three cards of the full answer.
        QCOMPARE(model.cards().size(), 3);
        // Fetched now: shown again, it asks no more.
        model.appeared();
        QVERIFY(!model.isLoading());
    }

    void signingOutDropsAFetchUnderWay()
    {
        BackendFixture backend(service);
        QVERIFY(backend.keychain.saveAPIKey("tok-usage", AuthenticationService::accessTokenKeychainKey));
        backend.fake.route("GET", "/auth/user", jsonFile("profile_snake.json"));
        AuthenticationService session(backend.keychain, backend.client);
        QTRY_VERIFY(session.isAuthenticated());

        HttpFake::Reply late = jsonFile("usage_full.json");
        // The 300 ms delay keeps the usage answer in flight until after the sign-out below.
        late.delayMs = 300;
        backend.fake.route("GET", "/usage", late);
        UsageService usage(backend.keychain, backend.client);
        usage.followSession(session);
        // Following an authenticated session starts a fetch at once.
        QVERIFY(usage.isLoading());
        // Waits for two requests, the profile and the usage fetch, so the usage request is really
        // out before signing out.
        QVERIFY(backend.fake.waitForRequests(2));

        // Signing out ends loading at once, without waiting for the late answer.
        session.signOut();
        QVERIFY(!usage.isLoading());
        // Waits twice the delay, so the late answer has had time to land and must have been
        // ignored.
        QTest::qWait(600);
        QVERIFY2(!usage.currentUsage(), "the previous account's answer arrived after signing out");
        // The dropped fetch leaves no error behind either.
        QCOMPARE(usage.error(), std::nullopt);

        // The next fetch is the next account's and lands as usual.
        QVERIFY(backend.keychain.saveAPIKey("tok-next", AuthenticationService::accessTokenKeychainKey));
        // A different answer for the next account, so the limit checked below shows whose answer
        // was kept.
        backend.fake.route("GET", "/usage", jsonFile("usage_without_billing_period.json"));
        usage.fetchUsage();
        QTRY_VERIFY(usage.currentUsage());
        // 4 is the minutes limit this test expects from the answer without a billing period.
        QCOMPARE(usage.currentUsage()->zudi_minutes.limit, 4);
    }
};

// Builds a main without a GUI but with a core event loop, which the QTRY_ waits turn.
QTEST_GUILESS_MAIN(UsageSectionTest)
#include "tst_usagesection.moc"
