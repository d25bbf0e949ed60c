// Connecting remote servers: the SDK's own server over its SSE transport for
// the main paths, scripted servers for the failures; tool discovery, lost
// connections, the health check and what connecting makes of each failure.
#include "agent/localtoolerror.h"
#include "agent/localtoolmanager.h"
#include "mcp/mcpauthorizationprovider.h"
#include "mcp/mcpclient.h"
#include "mcp/mcplog.h"
#include "mcp/mcpremotetool.h"

#include "mcpservicerig.h"
#include "peerprocess.h"
#include "ssefake.h"

#include <QJsonArray>
#include <QStandardPaths>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

namespace {

const QString unreachable =
    QStringLiteral("Tool execution failed: Cannot reach the MCP server. Check if the URL is correct and the server is running.");
const QString authenticationFailed =
    QStringLiteral("Tool execution failed: Authentication failed. Please try connecting again to re-authenticate.");

class ScriptedAuthorization : public MCPAuthorizationProvider
{
public:
    std::optional<QString> token;
    std::exception_ptr error;
    QStringList servers;

    QFuture<QString> authorize(const MCPRemoteConfig &server) override
    {
        servers.append(server.name);
        QPromise<QString> promise;
        promise.start();
        if (error)
            promise.setException(error);
        else
            promise.addResult(token.value_or(QString()));
        promise.finish();
        return promise.future();
    }
};

QJsonArray toolsNamed(const QStringList &names)
{
    QJsonArray tools;
    for (const QString &name : names)
        tools.append(QJsonObject{{"name", name}});
    return tools;
}

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace

class TestMCPConnect : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init() { QSettings().clear(); }

    // A server that needs a token, with the token stored: connected, its
    // tools found with their schemas and handed to the registry.
    void connectsAndFindsTools()
    {
        PeerProcess peer;
        QVERIFY(peer.start("mcp-sse-server.js", {}, 0, {"TOKEN=tok-good"}));
        McpLogCapture log;
        ServiceRig rig;
        LocalToolManager registry(*rig.keychain);
        registry.setMCPService(rig.service.get());
        const MCPRemoteConfig acme = ServiceRig::server("Acme", peer.url("/sse"), true);
        QVERIFY(rig.service->tokenStore().save(acme, "tok-good"));

        QSignalSpy connecting(rig.service.get(), &MCPRemoteService::isConnectingChanged);
        QSignalSpy refreshed(&registry, &LocalToolManager::toolsUpdatedChanged);
        const QFuture<void> connected = rig.service->connectToIntegration(acme);
        QCOMPARE(rig.service->isConnectingList(), QStringList{"Acme"});
        QVERIFY(waitFor(connected));
        QCOMPARE(failureOf(connected), QString());
        QVERIFY(rig.service->isConnectingList().isEmpty());
        QCOMPARE(connecting.size(), 2);
        QCOMPARE(rig.service->connectionStatus().value("Acme"), true);
        QVERIFY(rig.service->connectedIntegrations().value("Acme").isConnected);

        const QJsonObject opened = peer.waitForEvent("sse-open");
        QCOMPARE(opened.value("authorization").toString(), QStringLiteral("Bearer tok-good"));
        QCOMPARE(opened.value("protocolVersion").toString(), QStringLiteral("2024-11-05"));
        QCOMPARE(peer.waitForEvent("post", {{"method", "initialize"}}).value("authorization").toString(),
                 QStringLiteral("Bearer tok-good"));

        QVERIFY(rig.waitForTools("Acme"));
        const QStringList names = rig.service->availableTools().value("Acme");
        QCOMPARE(names.mid(0, 3), QStringList({"echo_types", "add", "fail"}));
        const MCPRemoteService::MCPConnection record = rig.service->connectedIntegrations().value("Acme");
        QCOMPARE(record.toolNames, names);
        QCOMPARE(record.tools.size(), names.size());
        QCOMPARE(record.tools.at(1).description, QStringLiteral("Adds two numbers"));
        QVERIFY(record.tools.at(1).inputSchema);

        QTRY_COMPARE(mcpToolKeys(registry.tools()).size(), names.size());
        // Once when attached, once when the tools were found.
        QCOMPARE(refreshed.size(), 2);
        QVERIFY(registry.tools().contains("mcp_acme_add"));
        const auto add = registry.tool("mcp_acme_add");
        QCOMPARE(add->remoteRecord()->inputSchema->toObject().value("required").toArray(), QJsonArray({"a", "b"}));

        // Connected already: nothing new happens.
        const int streams = peer.eventsOf("sse-open").size();
        const QFuture<void> again = rig.service->connectToIntegration(acme);
        QVERIFY(again.isFinished());
        QCOMPARE(failureOf(again), QString());
        QTest::qWait(100);
        QCOMPARE(peer.eventsOf("sse-open").size(), streams);

        QVERIFY(log.contains(QStringLiteral("Using existing stored OAuth token for Acme.")));
        QVERIFY(log.contains(QStringLiteral("Successfully connected to Acme - tool discovery (hybrid approach) running in background")));
        QVERIFY(!log.contains(QStringLiteral("tok-good")));
    }

    // Every page of the list is read.
    void pagedToolLists()
    {
        PeerProcess peer;
        QVERIFY(peer.start("mcp-sse-server.js", {}, 0, {"PAGE_SIZE=3", "TOOL_COUNT=10"}));
        ServiceRig rig;
        QCOMPARE(rig.connect(ServiceRig::server("Paged", peer.url("/sse"))), QString());
        QVERIFY(rig.waitForTools("Paged"));
        QCOMPARE(rig.service->availableTools().value("Paged").size(), 18);
        QCOMPARE(rig.service->availableTools().value("Paged").last(), QStringLiteral("tool_9"));
        QCOMPARE(peer.eventsOf("post").size() >= 6 + 2, true);
    }

    // A second caller waits for the real outcome of the first attempt.
    void secondCallerWaitsForTheOutcome()
    {
        SseFake server;
        QVERIFY(server.listen());
        server.streamReply.announceEndpoint = false; // headers, then silence
        ServiceRig rig;
        McpLogCapture log;
        const MCPRemoteConfig config = ServiceRig::server("Slow", server.url());
        const QFuture<void> first = rig.service->connectToIntegration(config);
        const QFuture<void> second = rig.service->connectToIntegration(config);
        QVERIFY(log.contains(QStringLiteral("Connection to Slow already in progress, skipping")));
        QVERIFY(server.waitForRequests(1));
        QTest::qWait(200);
        QVERIFY(!first.isFinished());
        QVERIFY(!second.isFinished());
        server.closeStreams();
        QVERIFY(waitFor(first));
        QVERIFY(waitFor(second));
        QCOMPARE(failureOf(first), unreachable);
        QCOMPARE(failureOf(second), unreachable);
        QCOMPARE(server.streamRequests(), 1);
        QVERIFY(rig.service->isConnectingList().isEmpty());
    }

    // What the user reads for each failure, and whether the token survives.
    void failures_data()
    {
        QTest::addColumn<QString>("path");      // on the scripted server; {dead} for a closed port
        QTest::addColumn<bool>("requiresAuth"); // a token is stored when true
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QString>("message");   // {url}: the server's address without its query
        QTest::addColumn<bool>("tokenKept");

        QTest::newRow("token refused") << "/sse" << true << 401 << QByteArray("text/plain") << authenticationFailed << false;
        QTest::newRow("token forbidden") << "/sse" << true << 403 << QByteArray("text/plain") << authenticationFailed << false;
        QTest::newRow("no token needed, refused anyway")
            << "/sse" << false << 401 << QByteArray("text/plain")
            << "Tool execution failed: Connection failed: Internal error: SSE Connection to {url} failed due to "
               "authentication (HTTP 401)"
            << true;
        QTest::newRow("server error with 401 and oauth in the address")
            << "/oauth/401/unauthorized/sse" << true << 500 << QByteArray("text/plain") << unreachable << true;
        QTest::newRow("not an event stream")
            << "/sse" << true << 200 << QByteArray("application/json")
            << "Tool execution failed: Connection failed: Internal error: AuthenticatedMCPTransport: Invalid MimeType for "
               "{url}: application/json"
            << true;
        QTest::newRow("nothing listening") << "{dead}" << true << 200 << QByteArray("text/event-stream") << unreachable << true;
    }

    void failures()
    {
        QFETCH(QString, path);
        QFETCH(bool, requiresAuth);
        QFETCH(int, status);
        QFETCH(QByteArray, contentType);
        QFETCH(QString, message);
        QFETCH(bool, tokenKept);
        SseFake server;
        QVERIFY(server.listen());
        server.streamReply.status = status;
        server.streamReply.contentType = contentType;
        const QUrl url = path == QLatin1String("{dead}") ? QUrl(QStringLiteral("http://127.0.0.1:%1/sse").arg(freePort()))
                                                         : server.url(path);
        ServiceRig rig;
        const MCPRemoteConfig config = ServiceRig::server("Acme", url, requiresAuth);
        if (requiresAuth)
            QVERIFY(rig.service->tokenStore().save(config, "tok-old"));
        McpLogCapture log;
        QCOMPARE(rig.connect(config), QString(message).replace("{url}", MCPLog::url(url)));
        QCOMPARE(rig.service->connectionStatus().value("Acme", true), false);
        QVERIFY(!rig.service->connectedIntegrations().contains("Acme"));
        QVERIFY(rig.service->isConnectingList().isEmpty());
        QVERIFY(log.contains(QStringLiteral("Failed to connect to Acme: ")));
        if (requiresAuth)
            QCOMPARE(rig.service->tokenStore().token(config).has_value(), tokenKept);
        QCOMPARE(log.contains(QStringLiteral("Authentication failed for Acme. Token cleared.")), !tokenKept);
    }

    void addressFailures_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("message");
        QTest::newRow("no /sse") << "http://127.0.0.1:9/mcp"
                                 << "Tool execution failed: Connection failed: Tool execution failed: Unsupported MCP server "
                                    "URL format: http://127.0.0.1:9/mcp. Must contain '/sse'.";
        QTest::newRow("SSE in capitals") << "http://127.0.0.1:9/SSE"
                                         << "Tool execution failed: Connection failed: Tool execution failed: Unsupported MCP "
                                            "server URL format: http://127.0.0.1:9/SSE. Must contain '/sse'.";
        QTest::newRow("does not parse") << "http://exa mple.com/sse"
                                        << "Tool execution failed: Connection failed: Invalid parameter 'url': http://exa mple.com/sse";
        QTest::newRow("ws") << "ws://127.0.0.1:9/sse"
                            << "Tool execution failed: Connection failed: Tool execution failed: WebSocket addresses (ws, "
                               "wss) are not supported. Use the server's https or http address.";
        // The token stays here: plain HTTP to another machine.
        QTest::newRow("token over plain http")
            << "http://192.0.2.10/sse"
            << "Tool execution failed: Connection failed: Internal error: AuthenticatedMCPTransport: Refusing to send the "
               "access token over unencrypted HTTP to 192.0.2.10; use an https address";
    }

    void addressFailures()
    {
        QFETCH(QString, url);
        QFETCH(QString, message);
        ServiceRig rig;
        MCPRemoteConfig config = ServiceRig::server("Acme", QUrl(), true);
        config.url = url;
        if (!MCPTokenStore::origin(url).isEmpty())
            QVERIFY(rig.service->tokenStore().save(config, "tok-secret"));
        else
            rig.service->setAuthorizationProvider(std::make_unique<ScriptedAuthorization>());
        QCOMPARE(rig.connect(config), message);
        if (!MCPTokenStore::origin(url).isEmpty())
            QVERIFY(rig.service->tokenStore().token(config));
    }

    // Without a stored token the sign-in runs; what it stores, bound to the
    // server, is what connecting uses.
    void signInWhenNoTokenIsStored()
    {
        PeerProcess peer;
        QVERIFY(peer.start("mcp-sse-server.js", {}, 0, {"TOKEN=tok-fresh"}));
        ServiceRig rig;
        auto *signIn = new ScriptedAuthorization;
        signIn->token = "tok-fresh";
        rig.service->setAuthorizationProvider(std::unique_ptr<MCPAuthorizationProvider>(signIn));
        // A name the secret store refuses as a key gets a key derived from it.
        const MCPRemoteConfig config = ServiceRig::server("My Server", peer.url("/sse"), true);
        McpLogCapture log;
        QCOMPARE(rig.connect(config), QString());
        QCOMPARE(signIn->servers, QStringList{"My Server"});
        QCOMPARE(rig.service->tokenStore().token(config), std::optional<QString>("tok-fresh"));
        QVERIFY(log.contains(QStringLiteral("OAuth access token stored successfully for My Server")));
        QVERIFY(log.contains(QStringLiteral("OAuth flow completed and token acquired for My Server.")));
        QCOMPARE(peer.waitForEvent("sse-open").value("authorization").toString(), QStringLiteral("Bearer tok-fresh"));
    }

    void signInFailures()
    {
        ServiceRig rig;
        const MCPRemoteConfig config = ServiceRig::server("Acme", QUrl("https://mcp.acme.example/sse"), true);
        // No sign-in yet: the text that leads to the sign-in explanation.
        QCOMPARE(rig.connect(config),
                 QStringLiteral("Tool execution failed: OAuth authentication required for Acme. Signing in to this server "
                                "is not available yet."));
        QCOMPARE(rig.service->connectionStatus().value("Acme"), false);

        auto *signIn = new ScriptedAuthorization;
        signIn->error = std::make_exception_ptr(LocalToolError::executionFailed("The user cancelled"));
        rig.service->setAuthorizationProvider(std::unique_ptr<MCPAuthorizationProvider>(signIn));
        QCOMPARE(rig.connect(config), authenticationFailed);

        // A token the store cannot keep (too long) fails the sign-in.
        signIn->error = nullptr;
        signIn->token = QString(3000, 't');
        QCOMPARE(rig.connect(config), authenticationFailed);
        QCOMPARE(signIn->servers.size(), 2);
    }

    // A token stored for a server at one place never goes to another server
    // of the same name elsewhere.
    void tokensStayWithTheirServer()
    {
        PeerProcess first;
        QVERIFY(first.start("mcp-sse-server.js", {}, 0, {"TOKEN=tok-first"}));
        PeerProcess second;
        QVERIFY(second.start("mcp-sse-server.js"));
        ServiceRig rig;
        const MCPRemoteConfig original = ServiceRig::server("Acme", first.url("/sse"), true);
        QVERIFY(rig.service->tokenStore().save(original, "tok-first"));
        const MCPRemoteConfig moved = ServiceRig::server("Acme", second.url("/sse"), true);
        QVERIFY(rig.connect(moved).contains(QStringLiteral("OAuth authentication required")));
        QTest::qWait(100);
        QVERIFY(second.eventsOf("sse-open").isEmpty());
        // The first one still gets it.
        QCOMPARE(rig.connect(original), QString());
    }

    // A stream that ends shows the server as not connected, its tools leave
    // the registry, and connecting again works once it is back.
    void lostConnectionsAndReconnecting()
    {
        PeerProcess peer;
        QVERIFY(peer.start("mcp-sse-server.js"));
        ServiceRig rig;
        LocalToolManager registry(*rig.keychain);
        registry.setMCPService(rig.service.get());
        const MCPRemoteConfig config = ServiceRig::server("Acme", peer.url("/sse"));
        QCOMPARE(rig.connect(config), QString());
        QVERIFY(rig.waitForTools("Acme"));
        QTRY_VERIFY(!mcpToolKeys(registry.tools()).isEmpty());

        McpLogCapture log;
        QSignalSpy refreshed(&registry, &LocalToolManager::toolsUpdatedChanged);
        QVERIFY(peer.command({{"cmd", "stop"}}));
        QTRY_COMPARE(rig.service->connectionStatus().value("Acme"), false);
        QVERIFY(!rig.service->connectedIntegrations().value("Acme").isConnected);
        QTRY_COMPARE(refreshed.size(), 1);
        QVERIFY(mcpToolKeys(registry.tools()).isEmpty());
        QVERIFY(log.contains(QStringLiteral("Connection to Acme was lost")));
        QVERIFY(rig.service->remoteTools().isEmpty());

        // While it is down, connecting fails and says so.
        QCOMPARE(rig.connect(config), unreachable);

        QVERIFY(peer.command({{"cmd", "start"}}));
        QCOMPARE(rig.connect(config), QString());
        QVERIFY(rig.service->connectedIntegrations().value("Acme").isConnected);
        QVERIFY(rig.waitForTools("Acme"));
        QTRY_VERIFY(!mcpToolKeys(registry.tools()).isEmpty());
    }

    void disconnectClosesTheStream()
    {
        PeerProcess peer;
        QVERIFY(peer.start("mcp-sse-server.js"));
        ServiceRig rig;
        QCOMPARE(rig.connect(ServiceRig::server("Acme", peer.url("/sse"))), QString());
        rig.service->disconnectFromIntegration("Acme");
        QVERIFY(!peer.waitForEvent("sse-closed").isEmpty());
    }

    // A late answer of an older connection never replaces the newer one's.
    void lateDiscoveryKeepsTheNewerConnection()
    {
        SseFake server;
        QVERIFY(server.listen());
        server.autoAnswer = false;
        QList<QJsonValue> listIds;
        server.onMessage = [&](const QJsonObject &message) {
            const QString method = message.value("method").toString();
            if (method == QLatin1String("initialize"))
                server.reply(message.value("id"), QJsonObject{{"protocolVersion", "2024-11-05"}});
            if (method == QLatin1String("tools/list"))
                listIds.append(message.value("id"));
        };
        MCPRemoteService::Timing timing = ServiceRig::quick();
        timing.listToolsTimeoutMs = 5000;
        ServiceRig rig(timing);
        const MCPRemoteConfig config = ServiceRig::server("Acme", server.url());
        QCOMPARE(rig.connect(config), QString());
        QTRY_COMPARE(listIds.size(), 1);
        const std::shared_ptr<MCPClient> oldClient = rig.service->connectedIntegrations().value("Acme").client;

        rig.service->disconnectFromIntegration("Acme");
        server.onMessage = [&](const QJsonObject &message) {
            const QString method = message.value("method").toString();
            if (method == QLatin1String("initialize"))
                server.reply(message.value("id"), QJsonObject{{"protocolVersion", "2024-11-05"}});
            if (method == QLatin1String("tools/list"))
                server.reply(message.value("id"), QJsonObject{{"tools", toolsNamed({"fresh"})}});
        };
        QCOMPARE(rig.connect(config), QString());
        QVERIFY(rig.waitForTools("Acme"));
        QCOMPARE(rig.service->availableTools().value("Acme"), QStringList{"fresh"});

        // The old client's listing ends late, one way or the other: nothing changes.
        QTest::qWait(300);
        QCOMPARE(rig.service->availableTools().value("Acme"), QStringList{"fresh"});
        QVERIFY(rig.service->connectedIntegrations().value("Acme").client != oldClient);
        QCOMPARE(rig.identifiers(), QStringList{"mcp_acme_fresh"});
    }

    // The list a server sends unasked stands in when its answer has none.
    void toolsFromTheStreamWhenTheListIsEmpty()
    {
        SseFake server;
        QVERIFY(server.listen());
        server.autoAnswer = false;
        server.onMessage = [&](const QJsonObject &message) {
            const QString method = message.value("method").toString();
            if (method == QLatin1String("initialize"))
                server.reply(message.value("id"), QJsonObject{{"protocolVersion", "2024-11-05"}});
            if (method == QLatin1String("tools/list")) {
                server.sendEvent(R"({"jsonrpc":"2.0","method":"tools/list","params":{"tools":[{"name":"a"},{"name":"b"}]}})");
                server.reply(message.value("id"), QJsonObject{{"tools", QJsonArray()}});
            }
        };
        ServiceRig rig;
        McpLogCapture log;
        QCOMPARE(rig.connect(ServiceRig::server("Acme", server.url())), QString());
        QVERIFY(rig.waitForTools("Acme"));
        QCOMPARE(rig.service->availableTools().value("Acme"), QStringList({"a", "b"}));
        QVERIFY(rig.service->connectedIntegrations().value("Acme").tools.isEmpty());
        const auto tools = rig.service->remoteTools();
        QCOMPARE(tools.size(), 2);
        QVERIFY(!dynamic_cast<const MCPRemoteTool &>(*tools.first()).mcpTool());
        QVERIFY(log.contains(QStringLiteral("client.listTools() for Acme returned successfully but with 0 tools.")));
    }

    void nothingFound_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("line");
        QTest::newRow("empty list") << "empty" << "returned successfully but with 0 tools";
        QTest::newRow("listing fails") << "error" << "failed or timed out: MCP error";
        QTest::newRow("listing hangs") << "hang" << "failed or timed out: client.listTools() timed out";
    }

    void nothingFound()
    {
        QFETCH(QString, mode);
        QFETCH(QString, line);
        PeerProcess peer;
        QVERIFY(peer.start("mcp-sse-server.js"));
        QVERIFY(peer.command({{"cmd", "list"}, {"mode", mode}}));
        MCPRemoteService::Timing timing = ServiceRig::quick();
        timing.listToolsTimeoutMs = 500;
        ServiceRig rig(timing);
        McpLogCapture log;
        QCOMPARE(rig.connect(ServiceRig::server("Acme", peer.url("/sse"))), QString());
        QVERIFY(rig.waitForTools("Acme"));
        QCOMPARE(rig.service->availableTools().value("Acme"), QStringList{"Connected - No tools found"});
        QCOMPARE(rig.service->connectedIntegrations().value("Acme").toolNames, QStringList{"Connected - No tools found"});
        QCOMPARE(rig.toolChanges, 1);
        QVERIFY(rig.service->remoteTools().isEmpty());
        QVERIFY2(log.contains(line), qPrintable(log.joined()));
        QVERIFY(log.contains(QStringLiteral("Polling transport attempt 3/3: Transport has 0 tools for Acme")));
        QVERIFY(log.contains(QStringLiteral("No tools discovered for Acme by any method. UI will show 'No tools found'.")));
        QVERIFY(log.contains(QStringLiteral("Notified onToolsChanged callback for Acme")));
    }

    // The check asks each server; one that does not answer shows unhealthy,
    // one whose stream is gone shows disconnected.
    void healthChecks()
    {
        SseFake quiet;
        QVERIFY(quiet.listen());
        quiet.tools = toolsNamed({"t"});
        PeerProcess peer;
        QVERIFY(peer.start("mcp-sse-server.js"));
        MCPRemoteService::Timing timing = ServiceRig::quick();
        timing.healthPingTimeoutMs = 300;
        ServiceRig rig(timing);
        QCOMPARE(rig.connect(ServiceRig::server("Alive", peer.url("/sse"))), QString());
        QCOMPARE(rig.connect(ServiceRig::server("Quiet", quiet.url())), QString());
        quiet.onMessage = [&](const QJsonObject &message) {
            if (message.value("method") == QLatin1String("ping"))
                quiet.autoAnswer = false;
        };

        McpLogCapture log;
        QVERIFY(waitFor(rig.service->checkConnectionHealth()));
        QCOMPARE(rig.service->connectionStatus().value("Alive"), true);
        QCOMPARE(rig.service->connectionStatus().value("Quiet"), false);
        QVERIFY(log.contains(QStringLiteral("Health check passed for Alive")));
        QVERIFY(log.contains(QStringLiteral("Health check failed for Quiet")));
        QVERIFY(!peer.waitForEvent("post", {{"method", "ping"}}).isEmpty());

        // An answer brings it back.
        quiet.onMessage = nullptr;
        quiet.autoAnswer = true;
        QVERIFY(waitFor(rig.service->performHealthCheck()));
        QCOMPARE(rig.service->connectionStatus().value("Quiet"), true);

        QVERIFY(peer.command({{"cmd", "kill-streams"}}));
        QTRY_COMPARE(rig.service->connectionStatus().value("Alive"), false);
        QVERIFY(waitFor(rig.service->performHealthCheck()));
        QCOMPARE(rig.service->connectionStatus().value("Alive"), false);
    }

    // The timer asks every 30 s (here: quicker) and stops with the service.
    void healthTimer()
    {
        SseFake server;
        QVERIFY(server.listen());
        MCPRemoteService::Timing timing = ServiceRig::quick();
        timing.healthIntervalMs = 100;
        ServiceRig rig(timing);
        QCOMPARE(rig.connect(ServiceRig::server("Acme", server.url())), QString());
        QVERIFY(server.waitForPosted("ping", 2, 3000));
        rig.service.reset();
        QTest::qWait(100);
        const int pings = server.postedMessages("ping").size();
        QTest::qWait(400);
        QCOMPARE(server.postedMessages("ping").size(), pings);
    }
};

QTEST_GUILESS_MAIN(TestMCPConnect)
#include "tst_mcpconnect.moc"
