// The integrations screen's presenter over a secret store in memory: its rows
// follow the service and the configuration, the add sheet, the connect,
// cancel, disconnect and remove actions against scripted servers, the local
// integrations and the configuration sheet, and the search.
#include "account/configurationmanager.h"
#include "account/keychainmanager.h"
#include "mcp/mcpauthorizationprovider.h"
#include "mcp/mcpremoteservice.h"
#include "ui/integrations/integrationspage.h"
#include "ui/integrations/mcpintegrationsscreen.h"

#include "agent/localtoolerror.h"
#include "consolecapture.h"
#include "memorysecretstore.h"
#include "ssefake.h"

#include <QPromise>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

namespace {

// A sign-in that waits until the test answers or the user cancels.
class WaitingSignIn : public MCPAuthorizationProvider
{
public:
    // Promises still waiting, keyed by server name; the test answers one, or cancel fails it and
    // removes it.
    QHash<QString, std::shared_ptr<QPromise<QString>>> pending;

    // Starts a promise and hands out its future unfinished, so the connect waits until the test or
    // a cancel ends it.
    QFuture<QString> authorize(const MCPRemoteConfig &server) override
    {
        auto promise = std::make_shared<QPromise<QString>>();
        // start() puts the future into the running state before anyone waits on it.
        promise->start();
        pending.insert(server.name, promise);
        return promise->future();
    }
    void cancel(const QString &serverName) override
    {
        // take() removes the entry, so a second cancel for the same name does nothing.
        if (auto promise = pending.take(serverName)) {
            // The exception is set before finish(), so whoever waits sees the cancel error rather
            // than an empty result.
            promise->setException(std::make_exception_ptr(
                LocalToolError::executionFailed(QStringLiteral("OAuth authentication was canceled"))));
            promise->finish();
        }
    }
};

// Returns the first row whose "name" matches. A miss gives an empty map, so lookups on it yield
// invalid values, e.g. toBool() is false.
QVariantMap rowNamed(const QVariantList &rows, const QString &name)
{
    for (const QVariant &row : rows) {
        if (row.toMap().value("name").toString() == name)
            return row.toMap();
    }
    return {};
}

// Names in row order, which lets tests compare section order as well as content.
QStringList names(const QVariantList &rows)
{
    QStringList result;
    for (const QVariant &row : rows)
        result << row.toMap().value("name").toString();
    return result;
}

} // namespace

// init rebuilds every member for each test, and cleanup tears them down. store and signIn are
// plain pointers into objects owned by the keychain and the service.
class IntegrationsScreenTest : public QObject
{
    Q_OBJECT

    MemorySecretStore *store = nullptr;
    // The members depend on each other in declaration order, and cleanup releases them in reverse
    // because each holds references to the ones before it.
    std::unique_ptr<KeychainManager> keychain;
    std::unique_ptr<ConfigurationManager> configuration;
    std::unique_ptr<MCPRemoteService> service;
    WaitingSignIn *signIn = nullptr;
    std::unique_ptr<MCPIntegrationsScreen> screen;
    // Lives for the whole run; pageLines clears it before reading so earlier output does not
    // count.
    ConsoleCapture console;

    // Looks up a stored custom integration by exact name; a miss returns a default config.
    MCPRemoteConfig custom(const QString &name) const
    {
        for (const MCPRemoteConfig &config : service->customIntegrations()) {
            if (config.name == name)
                return config;
        }
        return {};
    }

    // Drives the add sheet the way a user would and returns whatever add() reports.
    bool addServer(const QString &name, const QString &url, bool requiresAuth = false)
    {
        screen->openAddSheet();
        screen->setCustomName(name);
        screen->setCustomURL(url);
        screen->setCustomRequiresAuth(requiresAuth);
        return screen->add();
    }

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void init()
    {
        // Clears custom lists, enabled integrations and other stored values left by the previous
        // test.
        QSettings().clear();
        auto memory = std::make_unique<MemorySecretStore>();
        store = memory.get();
        keychain = std::make_unique<KeychainManager>(std::move(memory), QStringLiteral("LumenquayScreenTest"));
        configuration = std::make_unique<ConfigurationManager>(*keychain);
        MCPRemoteService::Timing timing;
        // One hour between health checks, so none fires during a test.
        timing.healthIntervalMs = 3600 * 1000;
        // The 2000 ms timeouts are what produce the "within 2 s" message in
        // connectFailureShowsTheAlert.
        timing.listToolsTimeoutMs = 2000;
        timing.requestTimeoutMs = 2000;
        service = std::make_unique<MCPRemoteService>(*keychain, timing);
        // Ownership moves into the service; signIn keeps a plain pointer for the tests to inspect
        // pending promises.
        auto provider = std::make_unique<WaitingSignIn>();
        signIn = provider.get();
        service->setAuthorizationProvider(std::move(provider));
        screen = std::make_unique<MCPIntegrationsScreen>(*configuration);
        screen->setService(service.get());
    }

    // The screen goes first because it holds the service; the service and configuration go before
    // the keychain they use.
    void cleanup()
    {
        screen.reset();
        service.reset();
        configuration.reset();
        keychain.reset();
    }

    // The six presets first, each needing a sign-in until its token is stored;
    // then the catalogue's integrations that are not coming soon.
    void presetsAndLocalRows()
    {
        // The preset order is fixed, and local rows leave out catalogue entries marked coming
        // soon.
        QCOMPARE(names(screen->prebuiltRows()),
                 (QStringList{"Linear", "Asana", "Intercom", "PayPal", "Sentry", "Square"}));
        QCOMPARE(names(screen->localRows()), (QStringList{"Brave Search", "Firecrawl", "Notion", "Resend"}));
        QVERIFY(!screen->hasCustom());
        QVERIFY(!screen->hasConnected());

        const QVariantMap linear = rowNamed(screen->prebuiltRows(), "Linear");
        // Before any token is stored, a preset has no status, needs sign-in and offers the plus
        // icon with an info button.
        QCOMPARE(linear.value("statusLine").toString(), "none");
        QCOMPARE(linear.value("authRequired").toBool(), true);
        QCOMPARE(linear.value("connectIcon").toString(), "plus.circle");
        QCOMPARE(linear.value("showInfoButton").toBool(), true);

        const MCPRemoteConfig linearConfig = MCPRemoteConfig::prebuiltIntegrations().first();
        // Storing the token does not redraw the rows on its own, so the search is changed and
        // restored before reading them again.
        QVERIFY(service->tokenStore().save(linearConfig, QStringLiteral("tok")));
        screen->setSearchText(QStringLiteral("x")); // any change redraws
        screen->setSearchText(QString());
        QCOMPARE(rowNamed(screen->prebuiltRows(), "Linear").value("authRequired").toBool(), false);
    }

    void searchNarrowsEverySection()
    {
        QVERIFY(addServer("Team Tools", "http://127.0.0.1:9/sse"));
        // Surrounding blanks are dropped and capitals ignored, so this matches like "search".
        screen->setSearchText(QStringLiteral("  SEARCH "));
        // In Brave Search's name and in descriptions, in any letter case.
        QCOMPARE(names(screen->prebuiltRows()), (QStringList{"Linear", "Asana", "Sentry", "Square"}));
        QCOMPARE(names(screen->localRows()), (QStringList{"Brave Search", "Firecrawl", "Notion"}));
        QVERIFY(!screen->hasCustom());
        QCOMPARE(screen->customCount(), 1); // the badge counts them all
        QVERIFY(!screen->nothingFound());

        // Only the custom server's name contains "team", so the preset section empties.
        screen->setSearchText(QStringLiteral("team"));
        QCOMPARE(names(screen->customRows()), QStringList{"Team Tools"});
        QVERIFY(screen->prebuiltRows().isEmpty());

        screen->setSearchText(QStringLiteral("zzz"));
        // nothingFound holds only when every section is empty.
        QVERIFY(screen->nothingFound());
        screen->setSearchText(QString());
        QCOMPARE(screen->prebuiltRows().size(), 6);
        QVERIFY(!screen->nothingFound());
    }

    // An empty `failure` means the add should succeed; otherwise it is the exact error shown.
    void addSheet_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("failure"); // empty: added
        QTest::addColumn<QString>("storedDescription");
        QTest::newRow("default description") << "Mine" << "https://mcp.example.com/sse" << "" << ""
                                             << "Custom MCP integration";
        QTest::newRow("own description") << "Mine" << "https://mcp.example.com/sse" << "Ours" << "" << "Ours";
        // The name clash with a preset is reported with the name as typed.
        QTest::newRow("same name as a preset") << "Linear" << "https://mcp.example.com/sse" << "" << "Tool execution failed: An integration with the name 'Linear' already exists" << "";
        QTest::newRow("preset name in other case") << "linear" << "https://mcp.example.com/sse" << ""
                                                   << "Tool execution failed: An integration with the name 'linear' already exists"
                                                   << "";
        // canAdd accepts this address, yet add() refuses it, so the error shows only after the
        // button is pressed.
        QTest::newRow("scheme in capitals") << "Mine" << "HTTPS://mcp.example.com/sse" << ""
                                            << "Invalid parameter 'url': HTTPS://mcp.example.com/sse" << "";
    }
    // canAdd is true for every row, so each refusal here comes from add() itself. On failure the
    // sheet stays open with the error and nothing is stored.
    void addSheet()
    {
        QFETCH(QString, name);
        QFETCH(QString, url);
        QFETCH(QString, description);
        QFETCH(QString, failure);
        QFETCH(QString, storedDescription);

        screen->openAddSheet();
        QVERIFY(screen->showingCustomIntegration());
        screen->setCustomName(name);
        screen->setCustomURL(url);
        screen->setCustomDescription(description);
        screen->setCustomRequiresAuth(false);
        QVERIFY(screen->canAdd());
        const bool added = screen->add();
        QCOMPARE(added, failure.isEmpty());
        if (added) {
            QVERIFY(!screen->showingCustomIntegration());
            QCOMPARE(custom(name).description, storedDescription);
            QCOMPARE(custom(name).requiresAuth, false);
            // The form starts afresh.
            QCOMPARE(screen->customName(), QString());
            QCOMPARE(screen->customURL(), QString());
            // After a successful add, the form's sign-in switch goes back to on.
            QCOMPARE(screen->customRequiresAuth(), true);
            QVERIFY(!screen->hasURLValidationMessage());
            QVERIFY(!screen->showingError());
        } else {
            QVERIFY(screen->showingCustomIntegration());
            QVERIFY(screen->showingError());
            QCOMPARE(screen->errorMessageText(), failure);
            QCOMPARE(screen->customName(), name); // kept for a correction
            // A failed add stores nothing.
            QVERIFY(service->customIntegrations().isEmpty());
            screen->dismissAddError();
            QVERIFY(!screen->showingError());
        }
    }

    // Cancel stores nothing and empties the form; closing the sheet some
    // other way keeps what was typed.
    void cancelAndClose()
    {
        screen->openAddSheet();
        screen->setCustomName(QStringLiteral("Mine"));
        screen->setCustomURL(QStringLiteral("ftp://x"));
        // A scheme other than http or https is red and blocks the add.
        QCOMPARE(screen->urlValidationColor(), "red");
        QVERIFY(!screen->canAdd());
        screen->setCustomURL(QStringLiteral("http://127.0.0.1/sse"));
        // Plain http is accepted but shown orange rather than red.
        QCOMPARE(screen->urlValidationColor(), "orange");
        QVERIFY(screen->canAdd());
        screen->setCustomDescription(QStringLiteral("d"));
        screen->setCustomRequiresAuth(false);

        // Closing keeps the typed fields, as reopening shows, while cancelling clears them.
        screen->closeAddSheet();
        QVERIFY(!screen->showingCustomIntegration());
        screen->openAddSheet();
        QCOMPARE(screen->customName(), "Mine");
        QCOMPARE(screen->customRequiresAuth(), false);

        // Cancel also sets the sign-in switch back to its default of on.
        screen->cancelAddSheet();
        QVERIFY(!screen->showingCustomIntegration());
        QVERIFY(service->customIntegrations().isEmpty());
        QCOMPARE(screen->customName(), QString());
        QCOMPARE(screen->customURL(), QString());
        QCOMPARE(screen->customDescription(), QString());
        QCOMPARE(screen->customRequiresAuth(), true);
        QVERIFY(!screen->hasURLValidationMessage());
        // Add is refused while the sheet is closed.
        screen->setCustomName(QStringLiteral("Late"));
        screen->setCustomURL(QStringLiteral("https://mcp.example.com/sse"));
        QVERIFY(!screen->add());
        QVERIFY(service->customIntegrations().isEmpty());
    }

    // Connect, see the placeholder and then the tools, disconnect, remove.
    void connectDisconnectRemove()
    {
        // The fake server offers two tools, giving "2 tools" on the row and two chips on the card.
        SseFake server;
        server.tools = QJsonArray{QJsonObject{{"name", "alpha"}, {"inputSchema", QJsonObject{{"type", "object"}}}},
                                  QJsonObject{{"name", "beta"}, {"inputSchema", QJsonObject{{"type", "object"}}}}};
        QVERIFY(server.listen());
        QVERIFY(addServer("Mine", server.url().toString()));

        // The connect runs asynchronously: the row says it is connecting at once, and QTRY waits
        // for the connected state.
        screen->connectServer(QStringLiteral("Mine"));
        QCOMPARE(rowNamed(screen->customRows(), "Mine").value("connectText").toString(), "Connecting...");
        QTRY_VERIFY(rowNamed(screen->customRows(), "Mine").value("isConnected").toBool());
        QTRY_COMPARE(rowNamed(screen->customRows(), "Mine").value("customToolCount").toString(), "2 tools");
        QVERIFY(!screen->hasLastError());

        const QVariantMap card = rowNamed(screen->connectedCards(), "Mine");
        QCOMPARE(card.value("toolsLabel").toString(), "2 tools available");
        QCOMPARE(card.value("chips").toStringList(), (QStringList{"alpha", "beta"}));
        QCOMPARE(card.value("healthText").toString(), "Healthy");
        // The debug line lists the tool names in the order the server sent them.
        QVERIFY(console.lines().contains("🔧 DEBUG: Mine has 2 tools: [\"alpha\", \"beta\"]"));

        screen->disconnectServer(QStringLiteral("Mine"));
        QVERIFY(!screen->hasConnected());
        // Disconnect must close the server's event stream, not just clear the screen's state.
        QTRY_COMPARE(server.openStreams(), 0);
        // A disconnect leaves a false status: the next Connect shows the warning.
        QCOMPARE(rowNamed(screen->customRows(), "Mine").value("connectIcon").toString(),
                 "exclamationmark.triangle.fill");

        // Removal goes by the row's id, not by its name.
        screen->removeServer(rowNamed(screen->customRows(), "Mine").value("id").toString());
        QVERIFY(!screen->hasCustom());
        QVERIFY(service->customIntegrations().isEmpty());
    }

    void connectFailureShowsTheAlert_data()
    {
        QTest::addColumn<bool>("needsSignIn");
        QTest::addColumn<bool>("silent"); // the server keeps its stream alive and answers nothing
        QTest::addColumn<QString>("lastError");
        QTest::addColumn<bool>("alert");
        QTest::addColumn<QString>("oauthSheet");
        // The server listens long enough to get an address and is then closed, so the URL points
        // at nothing.
        QTest::newRow("unreachable") << false << false
                                     << "Tool execution failed: Cannot reach the MCP server. Check if the URL is "
                                        "correct and the server is running."
                                     << true << "";
        // initialize gets no answer while keep-alives hold the stream open, so the 2 s request
        // timeout from init ends the connect.
        QTest::newRow("never answers") << false << true
                                       << "Tool execution failed: Connection failed: The server did not answer "
                                          "initialize within 2 s"
                                       << true << "";
        // With the provider removed, a server that needs sign-in opens the OAuth sheet named after
        // the server instead of the alert.
        QTest::newRow("sign-in not available") << true << false
                                               << "Tool execution failed: OAuth authentication required for Dead. "
                                                  "Signing in to this server is not available yet."
                                               << false << "Dead";
    }
    // Each failure must set the last error, clear the connecting state and show either the alert
    // or the OAuth sheet, but not both.
    void connectFailureShowsTheAlert()
    {
        QFETCH(bool, needsSignIn);
        QFETCH(bool, silent);
        QFETCH(QString, lastError);
        QFETCH(bool, alert);
        QFETCH(QString, oauthSheet);
        if (needsSignIn)
            service->setAuthorizationProvider(nullptr);
        SseFake server;
        QVERIFY(server.listen());
        const QString url = server.url().toString();
        if (silent) {
            server.unanswered.insert("initialize");
            server.setKeepAlive(50);
        } else {
            server.close();
        }
        QVERIFY(addServer("Dead", url, needsSignIn));

        screen->connectServer(QStringLiteral("Dead"));
        // Up to 15 s is allowed, well past the 2 s timeouts.
        QTRY_VERIFY_WITH_TIMEOUT(screen->hasLastError(), 15000);
        QCOMPARE(screen->lastErrorText(), lastError);
        QCOMPARE(screen->showingConnectError(), alert);
        QCOMPARE(screen->showingOAuthInfo(), oauthSheet);
        QCOMPARE(rowNamed(screen->customRows(), "Dead").value("isConnecting").toBool(), false);

        // Closing the sheet keeps the error for it; the alert's OK clears it.
        screen->closeOAuthInfo();
        QCOMPARE(screen->showingOAuthInfo(), QString());
        QVERIFY(screen->hasLastError());
        screen->dismissConnectError();
        QVERIFY(!screen->hasLastError());
        QVERIFY(!screen->showingConnectError());
    }

    // Cancelling a connect whose sign-in runs in the browser ends the sign-in;
    // nothing is reported, stored or marked failed.
    void cancelEndsTheSignInSilently()
    {
        // Requiring sign-in sends the connect to WaitingSignIn, where it stays pending until
        // cancelled.
        QVERIFY(addServer("Signed", "https://mcp.example.com/sse", true));
        screen->connectServer(QStringLiteral("Signed"));
        QTRY_VERIFY(signIn->pending.contains("Signed"));
        QCOMPARE(rowNamed(screen->customRows(), "Signed").value("isConnecting").toBool(), true);

        // cancelConnect reaches the provider's cancel, which drops the pending promise.
        screen->cancelConnect(QStringLiteral("Signed"));
        QCOMPARE(rowNamed(screen->customRows(), "Signed").value("isConnecting").toBool(), false);
        QVERIFY(!signIn->pending.contains("Signed"));
        QTRY_VERIFY(service->connectingNames().isEmpty());
        // Gives the failed sign-in time to come back; it still must not show as an error or a
        // status.
        QTest::qWait(50);
        QVERIFY(!screen->hasLastError());
        QCOMPARE(screen->showingOAuthInfo(), QString());
        QVERIFY(!service->connectionStatus().contains("Signed"));
        // The icon returns to plus, unlike the warning a disconnect leaves.
        QCOMPARE(rowNamed(screen->customRows(), "Signed").value("connectIcon").toString(), "plus.circle");
        // No token was stored.
        QVERIFY(store->items.isEmpty());

        // A new attempt after the cancel works as usual.
        screen->connectServer(QStringLiteral("Signed"));
        QTRY_VERIFY(signIn->pending.contains("Signed"));
        screen->cancelConnect(QStringLiteral("Signed"));
    }

    // A cancel that comes too late to stop the connection still leaves the
    // server unconnected.
    void cancelTooLateDisconnects()
    {
        SseFake server;
        // Until the endpoint event arrives the connect cannot finish, so the cancel lands
        // mid-connect.
        server.streamReply.announceEndpoint = false; // the connect waits for the first event
        QVERIFY(server.listen());
        QVERIFY(addServer("Slow", server.url().toString()));
        screen->connectServer(QStringLiteral("Slow"));
        QVERIFY(server.waitForRequests(1));
        screen->cancelConnect(QStringLiteral("Slow"));
        // The endpoint arrives after the cancel; the late connection must be closed rather than
        // kept.
        server.sendEvent(server.endpointPath, "endpoint");
        QTRY_VERIFY(service->connectingNames().isEmpty());
        QTRY_VERIFY(!service->connectedIntegrations().contains("Slow"));
        QTRY_COMPARE(server.openStreams(), 0);
        QVERIFY(!screen->hasConnected());
        QVERIFY(!screen->hasLastError());
    }

    // A stored list that cannot be read: the screen says so and what it
    // means, an add is refused with that text rather than lost at the next
    // start, and "Start a New List" sets the old list aside.
    void unreadableCustomList()
    {
        // Malformed text goes under the custom-list key before the new service reads it.
        QSettings().setValue(QString::fromLatin1(MCPRemoteService::customIntegrationsKey), QStringLiteral("{broken"));
        // Detached first, because reassigning the pointer destroys the old service the screen
        // still refers to.
        screen->setService(nullptr);
        MCPRemoteService::Timing timing;
        timing.healthIntervalMs = 3600 * 1000;
        service = std::make_unique<MCPRemoteService>(*keychain, timing);
        QSignalSpy changed(screen.get(), &MCPIntegrationsScreen::customListChanged);
        screen->setService(service.get());
        QVERIFY(changed.size() >= 1);
        QVERIFY(screen->customListUnreadable());
        QCOMPARE(screen->customListMessage(), MCPRemoteService::unreadableListText());
        // The message names the settings file that could not be read.
        QVERIFY(screen->customListMessage().contains(QSettings().fileName()));

        // The add is refused rather than overwriting the unreadable list.
        QVERIFY(!addServer("Acme", "https://mcp.acme.example/sse"));
        QVERIFY(screen->showingError());
        QCOMPARE(screen->errorMessageText(), "Tool execution failed: " + MCPRemoteService::unreadableListText());
        QVERIFY(screen->showingCustomIntegration()); // the form keeps what was typed
        screen->dismissAddError();

        changed.clear();
        // The add below succeeds because the form still holds what was typed before the error.
        screen->startNewCustomList();
        QCOMPARE(changed.size(), 1);
        QVERIFY(!screen->customListUnreadable());
        QCOMPARE(screen->customListMessage(), QString());
        QVERIFY(screen->add());
        QCOMPARE(screen->customCount(), 1);
        // The old text is kept under a separate key rather than deleted.
        QCOMPARE(QSettings().value(QString::fromLatin1(MCPRemoteService::unreadableCustomIntegrationsKey)).toString(),
                 QStringLiteral("{broken"));
    }

    // A tool list whose later page never came says so on the card.
    void anIncompleteToolListIsMarked()
    {
        // Three tools in pages of two, and only the first page is answered, so the third tool
        // never arrives.
        SseFake server;
        server.tools = QJsonArray{QJsonObject{{"name", "alpha"}}, QJsonObject{{"name", "beta"}}, QJsonObject{{"name", "gamma"}}};
        server.toolsPageSize = 2;
        server.toolPagesAnswered = 1;
        QVERIFY(server.listen());
        QVERIFY(addServer("Paged", server.url().toString()));
        screen->connectServer(QStringLiteral("Paged"));
        // Waits up to 15 s for the first page to land on the card.
        QTRY_VERIFY_WITH_TIMEOUT(rowNamed(screen->connectedCards(), "Paged").value("chips").toStringList()
                                     == (QStringList{"alpha", "beta"}),
                                 15000);
        QCOMPARE(rowNamed(screen->connectedCards(), "Paged").value("toolsLabel").toString(),
                 "2 tools available (the list may be incomplete)");
        // The same incomplete marker appears on the row as on the card.
        QCOMPARE(rowNamed(screen->customRows(), "Paged").value("toolsLabel").toString(),
                 "2 tools available (the list may be incomplete)");
    }

    // Removing a server that signed in deletes its token.
    void removeDeletesTheToken()
    {
        // Signing in is simulated by saving a token for the server straight into the token store.
        QVERIFY(addServer("Signed", "https://mcp.example.com/sse", true));
        QVERIFY(service->tokenStore().save(custom("Signed"), QStringLiteral("secret")));
        QVERIFY(!store->items.isEmpty());
        screen->removeServer(rowNamed(screen->customRows(), "Signed").value("id").toString());
        QVERIFY(store->items.isEmpty());
    }

    void localIntegrations()
    {
        // Local rows are reached by id, as the screen's actions expect.
        const QString notionId = rowNamed(screen->localRows(), "Notion").value("id").toString();
        QCOMPARE(rowNamed(screen->localRows(), "Notion").value("statusText").toString(), "Disconnected");

        QSignalSpy saved(configuration.get(), &ConfigurationManager::integrationsChanged);
        // Enabling marks the row connected but still needing setup, because no key is stored yet;
        // the name is saved in the enabled list.
        QVERIFY(screen->setIntegrationEnabled(notionId, true));
        QVariantMap notion = rowNamed(screen->localRows(), "Notion");
        QCOMPARE(notion.value("statusText").toString(), "Connected");
        QCOMPARE(notion.value("setupRequired").toBool(), true);
        QVERIFY(QSettings().value("enabledIntegrations").toStringList().contains("Notion"));

        // Configure opens the sheet; a save announces the configuration once.
        screen->configure(notionId);
        QVERIFY(screen->isConfiguring());
        QCOMPARE(screen->configuringIntegration().value("name").toString(), "Notion");
        QCOMPARE(screen->configuringIntegration().value("authType").toString(), "apiKey");
        // The key is written under keyId directly, as the configuration sheet would, before
        // completion is reported.
        QVERIFY(keychain->saveAPIKey(QStringLiteral("secret_abc"), ConfigurationManager::keyId("Notion")));
        QSignalSpy announced(configuration.get(), &ConfigurationManager::integrationsConfigChanged);
        // Completion announces the configuration once, closes the sheet and clears setupRequired.
        screen->configurationCompleted(true);
        QCOMPARE(announced.size(), 1);
        QVERIFY(!screen->isConfiguring());
        QCOMPARE(rowNamed(screen->localRows(), "Notion").value("setupRequired").toBool(), false);

        // Dismissed: nothing announced; a completion after that counts for nothing.
        screen->configure(notionId);
        // After a dismiss, a completion that follows is ignored, so the announcement count stays
        // at one.
        screen->configurationDismissed();
        screen->configurationCompleted(true);
        QCOMPARE(announced.size(), 1);

        QVERIFY(screen->setIntegrationEnabled(notionId, false));
        // Two saves: the enable and the disable.
        QCOMPARE(saved.size(), 2);
        QVERIFY(!QSettings().value("enabledIntegrations").toStringList().contains("Notion"));
        // An id that no row has is refused and announces nothing.
        QVERIFY(!screen->setIntegrationEnabled(QStringLiteral("00000000-0000-0000-0000-000000000000"), true));
        QCOMPARE(saved.size(), 2);
    }

    void pageLines()
    {
        // A separate page object over the same configuration and service; its first appearance
        // prints five lines.
        IntegrationsPage page(*configuration);
        page.setService(service.get());
        console.clear();
        page.appeared();
        const QString tag = "IntegrationsView[" + page.debugViewId() + "]: ";
        // The view id is eight characters long and tags every line.
        QCOMPARE(page.debugViewId().size(), 8);
        const QStringList lines = console.lines();
        QCOMPARE(lines.size(), 5);
        // Brave Search is on in the catalogue, but without its key it loads off.
        QCOMPARE(lines.at(0), "📱 " + tag + "Loaded configuration with 0 enabled integrations");
        QCOMPARE(lines.at(1), "🔗 " + tag + "Using global MCP service (setup handled in ContentView)");
        // This line holds a pointer address that changes from run to run, so only its start is
        // compared.
        QVERIFY(lines.at(2).startsWith("🔗 " + tag + "MCP Service instance: 0x"));
        QCOMPARE(lines.at(3), "🔗 " + tag + "Connected integrations: []");
        QCOMPARE(lines.at(4), "🔗 " + tag + "Connection status: [:]");
    }
};

// Builds a QCoreApplication without a GUI, which is enough since no window is shown.
QTEST_GUILESS_MAIN(IntegrationsScreenTest)
#include "tst_integrationsscreen.moc"
