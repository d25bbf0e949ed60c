// The window's root content: the route on the account session's state, the
// actions of the sign-in and error screens, the analytics reaction to signing
// in and out, and "handleURL" going to the redirect handler (a remote server's
// OAuth callback to the OAuth sign-in).
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "../account/accountfixture.h"
#include "account/authenticationservice.h"
#include "account/posthogservice.h"
#include "app/rootcontent.h"
#include "httpfake.h"
#include "platform/analyticsclient.h"
#include "platform/appnotifications.h"
#include "platform/console.h"
#include "recordingopener.h"

Q_DECLARE_METATYPE(std::optional<SignedInUser>)
Q_DECLARE_METATYPE(RootContent::Route)

namespace {
// Both key names come from the service itself, so the tests read and seed the same keychain
// entries the service writes.
const QString accessKey = AuthenticationService::accessTokenKeychainKey;
const QString refreshKey = AuthenticationService::refreshTokenKeychainKey;
// The text is compared both with errorText() and inside the printed error-state line, so it must
// match the service's wording exactly.
const QString offlineError = QStringLiteral("Cannot connect to server. Please check your internet connection and try again.");

// A root content following an account session of the test's own, with a
// token pair stored (or not) before the session's start-up check runs.
struct Window {
    // The tokens, the profile route and the backend address are all set before the service is
    // created, so its start-up check already sees them; with storeTokens false the check finds no
    // session and the root stays on sign-in.
    explicit Window(bool storeTokens, bool offline)
    {
        if (storeTokens) {
            backend.keychain.saveAPIKey(QStringLiteral("tok-1"), accessKey);
            backend.keychain.saveAPIKey(QStringLiteral("ref-1"), refreshKey);
        }
        // Every profile request answers with the fixture profile, whose id the tests expect to be
        // "user-42".
        backend.fake.route("GET", "/auth/user", jsonFile("profile_snake.json"));
        setOffline(offline);
        service = std::make_unique<AuthenticationService>(backend.keychain, backend.client);
        // The recording opener collects the URLs the root would open, so sign-in and the legal
        // pages never reach a real browser.
        root.attach(*service);
        root.setUrlOpener(&opener);
    }
    // Restores the fake backend's address so a later test in the same process does not inherit the
    // closed port.
    ~Window() { setOffline(false); }

    void setOffline(bool offline)
    {
        // Offline points the backend address at a port nothing listens on, so every request fails
        // to connect; online points it at this fixture's fake server.
        qputenv("LUMENQUAY_BACKEND_URL", (offline ? closedPort() : backend.fake.url()).toString().toUtf8());
    }

    BackendFixture backend{QStringLiteral("LumenquayRouterTest")};
    AnalyticsClient client;
    PostHogService analytics{&client};
    RootContent root{analytics};
    RecordingOpener opener;
    // Members are built in declaration order and destroyed in reverse, so the service, declared
    // last, goes first, before the root attached to it and the backend whose keychain and client
    // it uses.
    std::unique_ptr<AuthenticationService> service;
};
} // namespace

class RootContentTest : public QObject
{
    Q_OBJECT

    HttpFake fake;

    // The events the client sent, in order.
    QJsonArray sentEvents(AnalyticsClient &client)
    {
        // Old requests are cleared so the first request after the flush is this flush's batch.
        fake.clearRequests();
        // The spy exists before flush() so a batch that finishes at once is not missed.
        QSignalSpy finished(&client, &AnalyticsClient::batchFinished);
        client.flush();
        // A batch that never finishes within the spy's wait, or sends nothing, yields an empty
        // array rather than a failure here.
        if (!finished.wait() || fake.requests().isEmpty())
            return {};
        // The fake keeps the raw body; the events sit in its top-level "batch" array, in the order
        // they were queued.
        return QJsonDocument::fromJson(fake.requests().constFirst().body).object().value("batch").toArray();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Test mode keeps standard paths away from the user's real data.
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(fake.listen());
        // Every analytics batch is answered with success, so flushes complete.
        fake.route("POST", "/batch/", HttpFake::Reply::json(R"({"status":1})"));
        qputenv("POSTHOG_API_KEY", "phc_test");
        // The analytics key and host point the real client at this test's fake server.
        qputenv("POSTHOG_HOST", fake.url().toString().toUtf8());
        // A sink that drops every line keeps console output out of the test log unless a test
        // installs its own.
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
        // Missing fields still produce a $set object: e-mail null, full name empty and plan
        // "unknown".
        QTest::newRow("no e-mail, name or plan")
            << std::optional(SignedInUser{"u-43", std::nullopt, std::nullopt, std::nullopt})
            << QStringList{"$identify", "User Authenticated", "$identify"}
            << QJsonObject{{"email", QJsonValue::Null}, {"full_name", ""}, {"subscription", "unknown"}};
        // A signed-in flag with no user sends only the logged-out event and no identify.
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
        // The anonymous id is taken before any sign-in, so the no-user row can check that the
        // identity changed.
        const QString anonymous = client.distinctId();

        // One call drives both the flag and the analytics reaction; the flag must change exactly
        // once.
        root.authenticationChanged(true, user);
        QVERIFY(root.isAuthenticated());
        QCOMPARE(flag.size(), 1);
        const QJsonArray sent = sentEvents(client);
        QStringList names;
        for (const QJsonValue &event : sent)
            names << event["event"].toString();
        QCOMPARE(names, events);

        if (user) {
            // Index 1 is "User Authenticated" and index 2 the second $identify, which carries the
            // profile as $set; both are sent under the user's id.
            QCOMPARE(sent[1]["distinct_id"].toString(), user->id);
            QCOMPARE(sent[1]["properties"]["auth_method"].toString(), QStringLiteral("google"));
            QCOMPARE(sent[2]["distinct_id"].toString(), user->id);
            QCOMPARE(sent[2]["properties"]["$set"].toObject(), userProperties);
        } else {
            // With no user, the root resets the analytics identity, so the distinct id differs
            // from the one captured before.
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
        // Draining the queue here means queuedCount() below counts only what the repeated call
        // added.
        sentEvents(client);
        root.authenticationChanged(true, SignedInUser{"u-1", {}, {}, {}});
        // A flag equal to the current one queues nothing, even when a user is passed again.
        QCOMPARE(client.queuedCount(), 0);

        root.authenticationChanged(false, std::nullopt);
        QVERIFY(!root.isAuthenticated());
        // After signing out, the client is back on its anonymous id.
        QCOMPARE(client.distinctId(), client.anonymousId());
        const QJsonArray sent = sentEvents(client);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0]["event"].toString(), QStringLiteral("User Logged Out"));
        // The logged-out event is still sent under the id of the user who signed out, though the
        // client's id was already reset.
        QCOMPARE(sent[0]["distinct_id"].toString(), QStringLiteral("u-1"));

        root.authenticationChanged(false, std::nullopt);
        // Signing out while already signed out queues nothing.
        QCOMPARE(client.queuedCount(), 0);
    }

    void handleURLGoesToTheRedirectHandler()
    {
        AnalyticsClient client;
        PostHogService analytics(&client);
        RootContent root(analytics);
        QList<QUrl> handled;
        // A URL emitted before any handler is set is dropped, not stored and replayed when one is
        // set.
        Q_EMIT AppNotifications::instance().handleURL(QUrl("lumenquay://before-wiring"));
        root.setRedirectHandler([&](const QUrl &url) { handled << url; });

        Q_EMIT AppNotifications::instance().handleURL(QUrl("lumenquay://auth?access_token=t"));
        // An empty URL never reaches the handler, so only one URL is recorded.
        Q_EMIT AppNotifications::instance().handleURL(QUrl());
        QCOMPARE(handled, QList<QUrl>{QUrl("lumenquay://auth?access_token=t")});
    }

    // A remote server's authorization redirect goes to the OAuth sign-in,
    // never to the account's redirect handler.
    void oauthCallbackGoesToTheRemoteServerSignIn()
    {
        AnalyticsClient client;
        PostHogService analytics(&client);
        RootContent root(analytics);
        QList<QUrl> account, oauth;
        root.setRedirectHandler([&](const QUrl &url) { account << url; });
        root.setOAuthCallbackHandler([&](const QUrl &url) { oauth << url; });

        const QUrl callback("lumenquay://oauth/callback?code=c&state=s");
        Q_EMIT AppNotifications::instance().handleURL(callback);
        // This URL names the callback only inside its query; the choice goes by path, so it goes
        // to the account handler.
        Q_EMIT AppNotifications::instance().handleURL(QUrl("lumenquay://auth?access_token=t&next=oauth/callback"));
        QCOMPARE(oauth, QList<QUrl>{callback});
        QCOMPARE(account, QList<QUrl>{QUrl("lumenquay://auth?access_token=t&next=oauth/callback")});
    }

    void firstMatchingRuleRoutes_data()
    {
        QTest::addColumn<bool>("hasUser");
        QTest::addColumn<bool>("isAuthenticating");
        QTest::addColumn<bool>("hasError");
        QTest::addColumn<RootContent::Route>("route");
        using R = RootContent::Route;
        // The rows fix the precedence: a user wins over loading and error, loading wins over an
        // error, an error wins over sign-in, and with none of them the route is sign-in.
        QTest::newRow("nothing") << false << false << false << R::SignIn;
        QTest::newRow("error") << false << false << true << R::ConnectionError;
        QTest::newRow("loading") << false << true << false << R::Loading;
        QTest::newRow("loading hides an error") << false << true << true << R::Loading;
        QTest::newRow("user") << true << false << false << R::MainApp;
        QTest::newRow("user hides loading and error") << true << true << true << R::MainApp;
        QTest::newRow("user hides an error") << true << false << true << R::MainApp;
    }
    void firstMatchingRuleRoutes()
    {
        QFETCH(bool, hasUser);
        QFETCH(bool, isAuthenticating);
        QFETCH(bool, hasError);
        QFETCH(RootContent::Route, route);
        // routeFor is static, so the rule is checked without a session or a root object.
        QCOMPARE(RootContent::routeFor(hasUser, isAuthenticating, hasError), route);
    }

    void launchRoutesOnTheStoredSession_data()
    {
        QTest::addColumn<bool>("storeTokens");
        QTest::addColumn<bool>("offline");
        QTest::addColumn<RootContent::Route>("route");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("lines");
        using R = RootContent::Route;
        // The stored session is checked after launch, so every launch first
        // shows the sign-in screen.
        const QStringList signIn{"🔐 [ContentView] Showing login screen (not authenticated, no error)",
                                 "🔐 AuthenticationView appeared - login screen should be visible"};
        QTest::newRow("nothing stored") << false << false << R::SignIn << QString() << signIn;
        QTest::newRow("stored session") << true << false << R::MainApp << QString()
                                        << signIn + QStringList{"🔐 [ContentView] Showing loading state (isAuthenticating=true)",
                                                                "🔐 [ContentView] Showing main app for user: ada@example.com"};
        // Offline at launch: the error screen, not the sign-in screen.
        QTest::newRow("stored session, offline") << true << true << R::ConnectionError << offlineError
                                                 << signIn + QStringList{"🔐 [ContentView] Showing loading state (isAuthenticating=true)",
                                                                         "🔐 [ContentView] Showing error state: " + offlineError};
    }
    void launchRoutesOnTheStoredSession()
    {
        QFETCH(bool, storeTokens);
        QFETCH(bool, offline);
        QFETCH(RootContent::Route, route);
        QFETCH(QString, error);
        QFETCH(QStringList, lines);

        QStringList printed;
        // Only the route lines are kept; other console output from the service is ignored.
        Console::setSink([&](const QString &line) {
            if (line.startsWith(QStringLiteral("🔐 [ContentView]")) || line.startsWith(QStringLiteral("🔐 AuthenticationView")))
                printed << line;
        });
        Window window(storeTokens, offline);
        // The route changes asynchronously, as the start-up check's requests complete, so the
        // comparison is retried.
        QTRY_COMPARE(window.root.route(), route);
        // Waiting for the check to end keeps errorText() and the printed lines from being read
        // mid-check.
        QTRY_VERIFY(!window.service->isAuthenticating());
        QCOMPARE(window.root.errorText(), error);
        // A user id is exposed only on the main-app route; on sign-in and error it is empty.
        QCOMPARE(window.root.currentUserId(), route == RootContent::Route::MainApp ? QStringLiteral("user-42") : QString());
        QCOMPARE(printed, lines);
        // The sink captured the local list by reference, so it is replaced before the list goes
        // out of scope.
        Console::setSink([](const QString &) {});
    }

    void errorScreenActions_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("backOnline");
        QTest::addColumn<RootContent::Route>("route");
        QTest::addColumn<bool>("tokensKept");
        using R = RootContent::Route;
        QTest::newRow("try again, back online") << "tryAgain" << true << R::MainApp << true;
        QTest::newRow("try again, still offline") << "tryAgain" << false << R::ConnectionError << true;
        QTest::newRow("back to login") << "backToLogin" << false << R::SignIn << false;
    }
    void errorScreenActions()
    {
        QFETCH(QString, action);
        QFETCH(bool, backOnline);
        QFETCH(RootContent::Route, route);
        QFETCH(bool, tokensKept);

        // Each row starts offline from a stored session, waits for the error screen and for the
        // check to end, and only then sets the network for the action.
        Window window(true, true);
        QTRY_COMPARE(window.root.route(), RootContent::Route::ConnectionError);
        QTRY_VERIFY(!window.service->isAuthenticating());
        window.setOffline(!backOnline);
        // The spy starts after the error screen is reached, so it counts only the changes caused
        // by the action.
        QSignalSpy routes(&window.root, &RootContent::routeChanged);

        // The action is invoked by name, so both tryAgain and backToLogin must be invokable
        // through the meta-object system.
        QVERIFY(QMetaObject::invokeMethod(&window.root, action.toLatin1().constData()));
        QTRY_COMPARE(window.root.route(), route);
        QTRY_VERIFY(!window.service->isAuthenticating());
        // The route is checked again once authentication has ended, so a route passed through
        // briefly during a retry does not satisfy the row.
        QCOMPARE(window.root.route(), route);
        QVERIFY(routes.size() >= 1);
        // Try again keeps both stored tokens whatever its outcome; back to login removes both.
        QCOMPARE(window.backend.keychain.getAPIKey(accessKey).has_value(), tokensKept);
        QCOMPARE(window.backend.keychain.getAPIKey(refreshKey).has_value(), tokensKept);
        // Neither action opens a URL.
        QVERIFY(window.opener.opened.isEmpty());
    }

    // A session that ends before the signed-in application showed (so before
    // any session container could delete its call history) still leaves none
    // of the last session's call history on disk; other files stay.
    void aSessionEndedBeforeItShowedLeavesNoCallHistory_data()
    {
        QTest::addColumn<bool>("offline");
        QTest::newRow("token and refresh refused at launch") << false;
        QTest::newRow("back to login from the error screen") << true;
    }
    void aSessionEndedBeforeItShowedLeavesNoCallHistory()
    {
        QFETCH(bool, offline);
        QTemporaryDir history;
        QVERIFY(history.isValid());
        // All three files get the same content; the test expects only notes.txt to survive, so the
        // first two names are the ones taken as call history.
        for (const QString &name : {QStringLiteral("6d894aa3ee802549d7f340e7c1cf0d1c.json"),
                                    QStringLiteral(".zudi-history-1234.tmp"), QStringLiteral("notes.txt")}) {
            QFile file(history.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(R"({"calls":[{"transcription":{"text":"Dana: the renewal"}}]})");
        }

        Window window(true, offline);
        // The history directory is set on the root after it is attached, before the session ends.
        window.root.setHistoryDirectory(history.path());
        if (offline) {
            QTRY_COMPARE(window.root.route(), RootContent::Route::ConnectionError);
            QTRY_VERIFY(!window.service->isAuthenticating());
            QVERIFY(QMetaObject::invokeMethod(&window.root, "backToLogin"));
        } else {
            // The queued 401 replies make the profile request and the refresh attempt both fail,
            // so the stored session is refused without any error-screen action.
            window.backend.fake.enqueue("GET", "/auth/user", HttpFake::Reply::json(R"({"error":"Invalid or expired token"})", 401));
            window.backend.fake.enqueue("POST", "/auth/refresh", HttpFake::Reply::json(R"({"success":false})", 401));
        }
        // The session has ended once the access token is gone from the keychain; the history check
        // waits for that.
        QTRY_VERIFY(!window.backend.keychain.getAPIKey(accessKey).has_value());
        QCOMPARE(window.root.currentUserId(), QString());
        // QDir::Hidden is needed for the dot-prefixed temporary file to be listed at all; without
        // it that file could remain unseen.
        QCOMPARE(QDir(history.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("notes.txt")});
    }

    // The error screen names what happened: a session the backend refused
    // has expired and wants a new sign-in; anything else is a connection error.
    void errorScreenTitle_data()
    {
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QString>("title");
        QTest::newRow("offline") << false << "Connection Error";
        QTest::newRow("token and refresh refused") << true << "Session Expired";
    }
    void errorScreenTitle()
    {
        QFETCH(bool, refused);
        QFETCH(QString, title);
        // The refused case runs online, so the backend is reachable and refuses the tokens; the
        // other case is simply offline.
        Window window(true, !refused);
        if (refused) {
            window.backend.fake.enqueue("GET", "/auth/user", HttpFake::Reply::json(R"({"error":"Invalid or expired token"})", 401));
            window.backend.fake.enqueue("POST", "/auth/refresh", HttpFake::Reply::json(R"({"success":false})", 401));
        }
        QTRY_COMPARE(window.root.route(), RootContent::Route::ConnectionError);
        QTRY_VERIFY(!window.service->isAuthenticating());
        QCOMPARE(window.root.errorTitle(), title);
        // The error text is the session-expired message exactly when the backend refused, and
        // something else when offline.
        QCOMPARE(window.root.errorText() == AuthenticationService::sessionExpiredMessage, refused);
    }

    void signInMarksASignInPendingAndOpensTheLoginPage()
    {
        // The login, terms and privacy addresses are all built from this base.
        qputenv("LUMENQUAY_WEB_URL", "https://web.example/");
        Window window(false, false);
        QTRY_COMPARE(window.root.route(), RootContent::Route::SignIn);
        QVERIFY(!window.service->isSignInPending());

        // Signing in twice opens the login page twice; the pending mark stays set and is not
        // toggled off.
        window.root.signIn();
        window.root.signIn();
        QVERIFY(window.service->isSignInPending());
        QCOMPARE(window.opener.opened, QList<QUrl>({QUrl("https://web.example/login?provider=google"),
                                                    QUrl("https://web.example/login?provider=google")}));

        window.root.openTermsOfService();
        window.root.openPrivacyPolicy();
        // The first two entries are the sign-in pages, so only the rest are compared.
        QCOMPARE(window.opener.opened.mid(2), QList<QUrl>({QUrl("https://web.example/terms"), QUrl("https://web.example/privacy")}));
        // The variable is removed so later tests use the default web address.
        qunsetenv("LUMENQUAY_WEB_URL");
    }

    void redirectAfterSignInShowsTheMainApp()
    {
        Window window(false, false);
        QTRY_COMPARE(window.root.route(), RootContent::Route::SignIn);
        window.root.signIn();
        // The redirect carries the token pair; it is handled as the sign-in result, stored, and
        // followed by a profile fetch.
        Q_EMIT AppNotifications::instance().handleURL(QUrl("lumenquay://auth/callback?access_token=acc-1&refresh_token=ref-1"));
        QTRY_COMPARE(window.root.route(), RootContent::Route::MainApp);
        QVERIFY(window.root.isAuthenticated());
        QCOMPARE(window.root.currentUserId(), QStringLiteral("user-42"));
        // The access token from the redirect replaces any keychain entry.
        QCOMPARE(window.backend.keychain.getAPIKey(accessKey), std::optional<QString>("acc-1"));
    }
};

QTEST_GUILESS_MAIN(RootContentTest)
#include "tst_rootcontent.moc"
