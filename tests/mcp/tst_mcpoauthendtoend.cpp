// Connecting a server that needs OAuth, end to end: the SDK's authorization
// router (demo provider, PKCE required) in front of an SSE server that wants
// its bearer token. The "browser" follows the authorize redirect over HTTP and
// hands the callback to a second `lumenquay` process, which passes it through
// the single-instance hand-off to this process, as the desktop would; from
// there it takes the application's own route to the waiting sign-in.
#include "account/posthogservice.h"
#include "app/rootcontent.h"
#include "app/singleinstance.h"
#include "mcp/mcpoauthcallbackrouter.h"
#include "mcp/mcpoauthsignin.h"
#include "mcp/mcptokenstore.h"
#include "platform/analyticsclient.h"
#include "platform/appnotifications.h"
#include "platform/urlopener.h"

#include "mcpservicerig.h"
#include "peerprocess.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

namespace {

// Follows the authorization page's redirect like a browser whose user agrees
// at once, then opens the lumenquay:// address it leads to with the app.
class FollowingBrowser : public UrlOpener
{
public:
    std::function<QUrl(QUrl)> tamper; // changes the authorization address first, when set
    QProcessEnvironment environment;
    QList<QUrl> opened;
    QList<QUrl> handedOver;
    int secondProcessExit = -1;

    ~FollowingBrowser() override
    {
        // The second app processes go with the browser that started them.
        for (const std::unique_ptr<QProcess> &process : m_processes) {
            process->disconnect();
            if (process->state() != QProcess::NotRunning && !process->waitForFinished(10000)) {
                process->kill();
                process->waitForFinished();
            }
        }
    }

    bool openUrl(const QUrl &url) override
    {
        const QUrl target = tamper ? tamper(url) : url;
        opened << target;
        QNetworkRequest request(target);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        QNetworkReply *reply = m_network.get(request);
        QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply] {
            reply->deleteLater();
            const QUrl location = reply->header(QNetworkRequest::LocationHeader).toUrl();
            if (location.scheme() != QLatin1String("lumenquay"))
                return;
            handedOver << location;
            QProcess *second = m_processes.emplace_back(std::make_unique<QProcess>()).get();
            second->setProcessEnvironment(environment);
            QObject::connect(second, &QProcess::finished, second, [this](int code) { secondProcessExit = code; });
            second->start(QStringLiteral(LUMENQUAY_APP_BINARY), {location.toString(QUrl::FullyEncoded)});
        });
        return true;
    }

private:
    QNetworkAccessManager m_network;
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

} // namespace

class MCPOAuthEndToEndTest : public QObject
{
    Q_OBJECT

    QTemporaryDir scratch;
    PeerProcess peer;
    std::unique_ptr<SingleInstance> instance;
    AnalyticsClient analyticsClient;
    std::unique_ptr<PostHogService> analytics;
    std::unique_ptr<RootContent> root;
    QList<QUrl> accountRedirects;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(scratch.isValid());
        const QString runtime = scratch.filePath("run");
        QVERIFY(QDir().mkpath(runtime));
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());

        // This process is the running app: the hand-off arrives here and
        // goes the way the app's own does.
        instance = std::make_unique<SingleInstance>();
        QCOMPARE(instance->start({}), SingleInstance::Role::Primary);
        connect(instance.get(), &SingleInstance::urlsReceived, this, [](const QList<QUrl> &urls) {
            for (const QUrl &url : urls)
                Q_EMIT AppNotifications::instance().handleURL(url);
        });
        analytics = std::make_unique<PostHogService>(&analyticsClient);
        root = std::make_unique<RootContent>(*analytics);
        root->setRedirectHandler([this](const QUrl &url) { accountRedirects << url; });

        QVERIFY(peer.start("mcp-oauth-server.js"));
    }

    void cleanupTestCase()
    {
        root.reset();
        instance.reset();
        peer.stop();
    }

    // The peer reports an answer once it has gone out, so the last one of the
    // previous function may still be on its way: a command's answer comes after
    // every report before it, and the drop-state reset is one every test wants.
    void init()
    {
        QVERIFY(peer.command({{"cmd", "drop-state"}, {"error", QJsonValue()}}));
        peer.clearEvents();
    }

    void connectSignsInStoresTheTokenAndListsTools()
    {
        ServiceRig rig;
        FollowingBrowser browser;
        browser.environment = secondProcessEnvironment();
        rig.service->setAuthorizationProvider(
            std::make_unique<MCPOAuthSignIn>(MCPOAuthCallbackRouter::shared(), browser));
        const MCPRemoteConfig config = ServiceRig::server(QStringLiteral("Tracker"), peer.url("/sse"), true);

        const QString failure = rig.connect(config, 60000);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QTRY_COMPARE_WITH_TIMEOUT(browser.secondProcessExit, 0, 20000);
        QVERIFY(accountRedirects.isEmpty());
        QVERIFY(rig.waitForTools(config.name));
        QCOMPARE(rig.service->availableTools().value(config.name), (QStringList{"add", "whoami"}));

        // Registered with the request's body, authorized with S256, and the
        // token request carried the verifier of that challenge.
        const QJsonObject registered = peer.waitForEvent("register").value("body").toObject();
        QCOMPARE(registered.value("client_name").toString(), "Lumenquay");
        QCOMPARE(registered.value("redirect_uris").toArray(), QJsonArray{"lumenquay://oauth/callback"});
        const QJsonObject authorize = peer.waitForEvent("authorize").value("query").toObject();
        QCOMPARE(authorize.value("code_challenge_method").toString(), "S256");
        const QJsonObject tokenEvent = peer.waitForEvent("token");
        QCOMPARE(tokenEvent.value("status").toInt(), 200);
        const QJsonObject exchange = tokenEvent.value("fields").toObject();
        QCOMPARE(MCPOAuthSignIn::codeChallenge(exchange.value("code_verifier").toString()),
                 authorize.value("code_challenge").toString());

        // Stored for the server's origin; the event stream carried it.
        MCPTokenStore tokens(*rig.keychain);
        const std::optional<QString> token = tokens.token(config);
        QVERIFY(token);
        const QJsonObject stored =
            QJsonDocument::fromJson(rig.keychain->getAPIKey(MCPTokenStore::key(config.name)).value_or(QString()).toUtf8())
                .object();
        QCOMPARE(stored.value("origin").toString(), MCPTokenStore::origin(config.url));
        QCOMPARE(peer.waitForEvent("sse-open").value("authorization").toString(), "Bearer " + *token);
    }

    // The SDK checks the proof key: without the challenge the authorization is
    // refused, and with another verifier's challenge the code is worthless.
    void proofKeyIsChecked_data()
    {
        QTest::addColumn<QString>("tamper");
        QTest::addColumn<QString>("redirect");
        QTest::addColumn<QString>("failure");
        // The SDK's refusal carries no state: the one sign-in waiting takes it
        // and ends at once with the provider's error.
        QTest::newRow("no challenge") << "remove" << "error=invalid_request" << "OAuth error: invalid_request";
        QTest::newRow("another verifier's challenge") << "replace" << "code=" << "Token exchange failed (HTTP 400)";
    }
    void proofKeyIsChecked()
    {
        QFETCH(QString, tamper);
        QFETCH(QString, redirect);
        QFETCH(QString, failure);
        FollowingBrowser browser;
        browser.environment = secondProcessEnvironment();
        browser.tamper = [tamper](QUrl url) {
            QUrlQuery query(url);
            query.removeAllQueryItems("code_challenge");
            if (tamper == "remove")
                query.removeAllQueryItems("code_challenge_method");
            else
                query.addQueryItem("code_challenge", MCPOAuthSignIn::codeChallenge(MCPOAuthSignIn::newCodeVerifier()));
            url.setQuery(query);
            return url;
        };
        // The callback comes through the shared router, as in the app.
        MCPOAuthTiming timing;
        timing.flowTimeoutMs = 20000;
        MCPOAuthSignIn signIn(MCPOAuthCallbackRouter::shared(), browser, timing);
        const QFuture<QString> token = signIn.authorize(ServiceRig::server(QStringLiteral("Tracker"), peer.url("/sse"), true));
        QVERIFY(waitFor(token, 60000));
        QVERIFY2(failureOf(token).contains(failure), qPrintable(failureOf(token)));
        QCOMPARE(browser.handedOver.size(), 1);
        QVERIFY2(browser.handedOver.first().query().contains(redirect), qPrintable(browser.handedOver.first().query()));
    }

    // A provider that refuses and drops the state: the connect ends at once
    // with the refusal instead of waiting out the sign-in's ten minutes; the
    // server is not left connecting, and nothing is stored.
    void aRefusalWithoutTheStateEndsTheConnect()
    {
        QVERIFY(peer.command({{"cmd", "drop-state"}, {"error", "access_denied"}}));
        ServiceRig rig;
        FollowingBrowser browser;
        browser.environment = secondProcessEnvironment();
        rig.service->setAuthorizationProvider(
            std::make_unique<MCPOAuthSignIn>(MCPOAuthCallbackRouter::shared(), browser));
        const MCPRemoteConfig config = ServiceRig::server(QStringLiteral("Refusing"), peer.url("/sse"), true);
        McpLogCapture log;
        const QString failure = rig.connect(config, 60000);
        QVERIFY(peer.command({{"cmd", "drop-state"}, {"error", QJsonValue()}}));
        QCOMPARE(failure,
                 QStringLiteral("Tool execution failed: Authentication failed. Please try connecting again to re-authenticate."));
        QVERIFY(log.contains(QStringLiteral("OAuth authorization error for Refusing: access_denied")));
        QCOMPARE(browser.handedOver.size(), 1);
        QVERIFY(!browser.handedOver.first().query().contains("state="));
        QVERIFY(rig.service->isConnectingList().isEmpty());
        QVERIFY(rig.store->items.isEmpty());
        QVERIFY(peer.eventsOf("token").isEmpty());
    }

private:
    QProcessEnvironment secondProcessEnvironment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_CONFIG_HOME", scratch.filePath("config"));
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        return environment;
    }
};

QTEST_GUILESS_MAIN(MCPOAuthEndToEndTest)
#include "tst_mcpoauthendtoend.moc"
