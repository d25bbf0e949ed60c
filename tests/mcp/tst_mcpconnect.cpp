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
#include "unusablesecrets.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QStandardPaths>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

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

// A sign-in that waits until the test answers it and ignores a cancel, like
// a browser whose user finishes the consent after all.
class HeldAuthorization : public MCPAuthorizationProvider
{
public:
    std::shared_ptr<QPromise<QString>> pending;

    QFuture<QString> authorize(const MCPRemoteConfig &) override
    {
        pending = std::make_shared<QPromise<QString>>();
        pending->start();
        return pending->future();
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
        // A key in the query is neither shown nor logged.
        QTest::newRow("no /sse, a key in the query")
            << "http://user:pw@127.0.0.1:9/mcp?api_key=secret-key#frag"
            << "Tool execution failed: Connection failed: Tool execution failed: Unsupported MCP server URL format: "
               "http://127.0.0.1:9/mcp. Must contain '/sse'.";
        QTest::newRow("does not parse, a key in the query")
            << "http://exa mple.com/sse?api_key=secret-key"
            << "Tool execution failed: Connection failed: Invalid parameter 'url': http://exa mple.com/sse";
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
        McpLogCapture log;
        QCOMPARE(rig.connect(config), message);
        if (!MCPTokenStore::origin(url).isEmpty())
            QVERIFY(rig.service->tokenStore().token(config));
        QVERIFY(log.contains(QStringLiteral("Failed to connect to Acme: ")));
        for (const QString &secret : {QStringLiteral("secret-key"), QStringLiteral("pw@"), QStringLiteral("frag")})
            QVERIFY2(!log.contains(secret), qPrintable(log.joined()));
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

    // Servers that keep the connection busy and never finish answering: the
    // connect gives up at the service's request time-out, one deadline over
    // all of its steps however the answers trickle in, and says what was not
    // answered; the server is not left connecting.
    void serversThatNeverAnswer_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("deadline");
        QTest::addColumn<int>("initializeDelay"); // the answer on the stream comes this late
        QTest::addColumn<QString>("message");     // {url}: the server's address
        QTest::newRow("keep-alive comments, initialize unanswered")
            << "keep-alive" << 500 << 0
            << "Tool execution failed: Connection failed: The server did not answer initialize within 500 ms";
        QTest::newRow("headers that never end")
            << "trickle" << 500 << 0
            << "Tool execution failed: Connection failed: The event stream of {url} sent nothing within 500 ms";
        QTest::newRow("the answer to the initialized notice trickles")
            << "notice body" << 1000 << 0
            << "Tool execution failed: Connection failed: The server did not answer notifications/initialized within 1 s";
        QTest::newRow("the headers of that answer trickle")
            << "notice headers" << 1000 << 0
            << "Tool execution failed: Connection failed: The server did not answer notifications/initialized within 1 s";
        // Each step on a deadline of its own would take 2 s plus 3 s.
        QTest::newRow("initialize answered late, then the notice trickles")
            << "notice body" << 3000 << 2000
            << "Tool execution failed: Connection failed: The server did not answer notifications/initialized within 3 s";
    }

    void serversThatNeverAnswer()
    {
        QFETCH(QString, mode);
        QFETCH(int, deadline);
        QFETCH(int, initializeDelay);
        QFETCH(QString, message);
        SseFake server;
        QVERIFY(server.listen());
        if (mode != QLatin1String("trickle"))
            server.setKeepAlive(50);
        if (initializeDelay > 0)
            server.answerDelayMs.insert("initialize", initializeDelay);
        QTimer trickle;
        if (mode == QLatin1String("keep-alive")) {
            server.unanswered.insert("initialize");
        } else if (mode == QLatin1String("trickle")) {
            // A header line that grows a byte at a time and never ends.
            server.streamReply.sendHeaders = false;
            connect(&trickle, &QTimer::timeout, &server, [&server, started = false]() mutable {
                if (server.openStreams() == 0)
                    return;
                server.write(started ? QByteArray("a") : QByteArray("HTTP/1.1 200 OK\r\nX-Slow: "));
                started = true;
            });
            trickle.start(50);
        } else {
            server.trickledAnswers.insert("notifications/initialized", mode == QLatin1String("notice body")
                                                                         ? SseFake::Trickle::body
                                                                         : SseFake::Trickle::headers);
        }
        MCPRemoteService::Timing timing = ServiceRig::quick();
        timing.requestTimeoutMs = deadline;
        ServiceRig rig(timing);
        const MCPRemoteConfig config = ServiceRig::server("Silent", server.url());
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(rig.connect(config, 20000), QString(message).replace("{url}", MCPLog::url(server.url())));
        // The deadline, and what a busy machine adds to it; never a second
        // deadline for a later step.
        QVERIFY2(clock.elapsed() < deadline + 1500, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(rig.service->connectionStatus().value("Silent", true), false);
        QVERIFY(rig.service->isConnectingList().isEmpty());
        QVERIFY(!rig.service->connectedIntegrations().contains("Silent"));
        // Nothing of the attempt is left open on the server.
        QTRY_COMPARE(server.tricklingPosts(), 0);
        QTRY_COMPARE(server.openStreams(), 0);
    }

    // A stored token with a line break or another control character (kept
    // before tokens were checked) would end its header and start another: it
    // is sent nowhere, and, like a token the server refused, it is dropped so
    // that the next connect signs in again.
    void storedTokenWithControlCharactersIsNotSent_data()
    {
        QTest::addColumn<QString>("token");
        for (const auto &[what, secret] : unusableSecrets())
            QTest::newRow(what) << secret;
    }
    void storedTokenWithControlCharactersIsNotSent()
    {
        QFETCH(QString, token);
        SseFake server;
        QVERIFY(server.listen());
        ServiceRig rig;
        McpLogCapture log;
        const MCPRemoteConfig config = ServiceRig::server("Acme", server.url(), true);
        QVERIFY(rig.service->tokenStore().save(config, token));
        QCOMPARE(rig.connect(config), authenticationFailed);
        QTest::qWait(100);
        QVERIFY(server.requests().isEmpty());
        QVERIFY(!rig.service->tokenStore().hasToken(config));
        QVERIFY(log.contains(QStringLiteral("Refusing to send an access token that contains a line break or another "
                                            "control character to 127.0.0.1")));
    }

    // A tool call whose POST is answered a byte at a time ends at its
    // deadline, and so does that POST: a server cannot hold the connections
    // to it open with answers that never end.
    void toolCallsWhosePostTrickles()
    {
        SseFake server;
        QVERIFY(server.listen());
        server.tools = toolsNamed({"slow"});
        server.unanswered.insert("tools/call");
        server.trickledAnswers.insert("tools/call", SseFake::Trickle::body);
        server.setKeepAlive(50);
        MCPRemoteService::Timing timing = ServiceRig::quick();
        timing.requestTimeoutMs = 1000;
        ServiceRig rig(timing);
        LocalToolManager registry(*rig.keychain);
        registry.setMCPService(rig.service.get());
        QCOMPARE(rig.connect(ServiceRig::server("Acme", server.url())), QString());
        QTRY_VERIFY(registry.tools().contains("mcp_acme_slow"));

        QElapsedTimer clock;
        clock.start();
        const QFuture<LocalToolResult> run = registry.executeTool("mcp_acme_slow", {});
        QVERIFY(waitFor(run, 20000));
        QVERIFY(clock.elapsed() < 1000 + 1500);
        QCOMPARE(run.result().output,
                 QStringLiteral("Failed to execute MCP tool 'slow': The server did not answer tools/call within 1 s"));
        QTRY_COMPARE(server.tricklingPosts(), 0);
        QVERIFY(rig.service->connectedIntegrations().value("Acme").isConnected);
    }

    // An approved tool call on a server that keeps its stream alive but never
    // answers the call ends at the deadline: the agent's turn goes on.
    void toolCallsEndAtTheirDeadline()
    {
        PeerProcess peer;
        QVERIFY(peer.start("mcp-sse-server.js"));
        MCPRemoteService::Timing timing = ServiceRig::quick();
        timing.requestTimeoutMs = 2000;
        ServiceRig rig(timing);
        LocalToolManager registry(*rig.keychain);
        registry.setMCPService(rig.service.get());
        QCOMPARE(rig.connect(ServiceRig::server("Acme", peer.url("/sse"))), QString());
        QVERIFY(rig.waitForTools("Acme"));
        QTRY_VERIFY(registry.tools().contains("mcp_acme_slow"));
        QVERIFY(peer.command({{"cmd", "keep-alive"}, {"ms", 100}}));

        const QFuture<LocalToolResult> run = registry.executeTool("mcp_acme_slow", {{"ms", 600000}});
        QVERIFY(waitFor(run, 20000));
        QVERIFY(!run.result().success);
        QCOMPARE(run.result().output,
                 QStringLiteral("Failed to execute MCP tool 'slow': The server did not answer tools/call within 2 s"));
        // The connection itself stays: only the call gave up.
        QVERIFY(rig.service->connectedIntegrations().value("Acme").isConnected);
    }

    // Removing a server while it connects stops the connect: a sign-in the
    // user finishes later stores nothing, an answer that comes later connects
    // nothing, and no tool is offered.
    void removingAServerStopsItsConnect_data()
    {
        QTest::addColumn<bool>("signingIn");
        QTest::newRow("during the sign-in") << true;
        QTest::newRow("before initialize is answered") << false;
    }

    void removingAServerStopsItsConnect()
    {
        QFETCH(bool, signingIn);
        SseFake server;
        QVERIFY(server.listen());
        server.tools = toolsNamed({"t"});
        QList<QJsonValue> initializeIds;
        if (!signingIn) {
            server.unanswered.insert("initialize");
            server.onMessage = [&](const QJsonObject &message) {
                if (message.value("method") == QLatin1String("initialize"))
                    initializeIds.append(message.value("id"));
            };
        }
        ServiceRig rig;
        LocalToolManager registry(*rig.keychain);
        registry.setMCPService(rig.service.get());
        // A sign-in that does not hear the cancel: the service itself must
        // drop what it answers later.
        auto *signIn = new HeldAuthorization;
        rig.service->setAuthorizationProvider(std::unique_ptr<MCPAuthorizationProvider>(signIn));
        rig.service->addCustomIntegration("Acme", server.url().toString(), signingIn, "d");
        const MCPRemoteConfig config = rig.service->customIntegrations().first();

        const QFuture<void> connected = rig.service->connectToIntegration(config);
        if (signingIn)
            QTRY_VERIFY(signIn->pending);
        else
            QTRY_COMPARE(initializeIds.size(), 1);
        rig.service->removeCustomIntegration(config);
        QVERIFY(rig.service->isConnectingList().isEmpty());
        QVERIFY(waitFor(connected));
        QVERIFY(!failureOf(connected).isEmpty());

        // What the server or the browser does afterwards changes nothing.
        if (signingIn) {
            signIn->pending->addResult(QStringLiteral("tok-late"));
            signIn->pending->finish();
        } else {
            server.reply(initializeIds.first(), QJsonObject{{"protocolVersion", "2024-11-05"}});
        }
        QTest::qWait(300);
        QVERIFY(rig.store->items.isEmpty());
        QVERIFY(!rig.service->connectedIntegrations().contains("Acme"));
        QVERIFY(!rig.service->availableTools().contains("Acme"));
        QVERIFY(rig.service->remoteTools().isEmpty());
        QVERIFY(mcpToolKeys(registry.tools()).isEmpty());
        QCOMPARE(server.streamRequests(), signingIn ? 0 : 1);
        QTRY_COMPARE(server.openStreams(), 0);
    }

    // What the server answers the ping with decides the health shown: any
    // answer, an error reply too, shows it alive; only silence past the
    // request time-out or a broken stream count against it.
    void healthFollowsTheAnswer_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("healthy");
        QTest::newRow("at once") << "now" << true;
        QTest::newRow("late, within the request time-out") << "late" << true;
        QTest::newRow("method not found") << "error" << true;
        QTest::newRow("never") << "never" << false;
        QTest::newRow("stream cut") << "cut" << false;
    }

    void healthFollowsTheAnswer()
    {
        QFETCH(QString, answer);
        QFETCH(bool, healthy);
        SseFake server;
        QVERIFY(server.listen());
        server.tools = toolsNamed({"t"});
        MCPRemoteService::Timing timing = ServiceRig::quick();
        timing.requestTimeoutMs = 3000;
        ServiceRig rig(timing);
        QCOMPARE(rig.connect(ServiceRig::server("Acme", server.url())), QString());
        QVERIFY(rig.waitForTools("Acme"));
        if (answer == QLatin1String("late"))
            server.answerDelayMs.insert("ping", 1500);
        else if (answer == QLatin1String("error"))
            server.errorAnswers.insert("ping", QJsonObject{{"code", -32601}, {"message", "Method not found"}});
        else if (answer == QLatin1String("never"))
            server.unanswered.insert("ping");
        else if (answer == QLatin1String("cut"))
            server.abortStreams();

        McpLogCapture log;
        QVERIFY(waitFor(rig.service->checkConnectionHealth(), 15000));
        QCOMPARE(rig.service->connectionStatus().value("Acme"), healthy);
        QCOMPARE(log.contains(QStringLiteral("Health check passed for Acme")), healthy);
        QCOMPARE(log.contains(QStringLiteral("Health check failed for Acme")), !healthy);
    }

    // A later page of the tool list that never comes: the tools of the pages
    // before it stay, and the list is marked as possibly incomplete.
    void toolsKeptWhenALaterPageNeverComes()
    {
        SseFake server;
        QVERIFY(server.listen());
        server.tools = toolsNamed({"a", "b", "c", "d", "e"});
        server.toolsPageSize = 2;
        server.toolPagesAnswered = 2;
        MCPRemoteService::Timing timing = ServiceRig::quick();
        timing.listToolsTimeoutMs = 2000;
        ServiceRig rig(timing);
        McpLogCapture log;
        QCOMPARE(rig.connect(ServiceRig::server("Acme", server.url())), QString());
        QVERIFY(rig.waitForTools("Acme"));
        QCOMPARE(rig.service->availableTools().value("Acme"), QStringList({"a", "b", "c", "d"}));
        const MCPRemoteService::MCPConnection record = rig.service->connectedIntegrations().value("Acme");
        QCOMPARE(record.tools.size(), 4);
        QVERIFY(record.toolListIncomplete);
        QCOMPARE(rig.service->connectedIntegrationsMap().value("Acme").toMap().value("toolListIncomplete").toBool(), true);
        QCOMPARE(rig.identifiers(), QStringList({"mcp_acme_a", "mcp_acme_b", "mcp_acme_c", "mcp_acme_d"}));
        QCOMPARE(rig.toolChanges, 1);
        QVERIFY2(log.contains(QStringLiteral("client.listTools() for Acme stopped after 4 tools: client.listTools() timed "
                                             "out. The tool list may be incomplete.")),
                 qPrintable(log.joined()));
        QVERIFY(!log.contains(QStringLiteral("Falling back to polling")));

        // A complete list, once connected again, is not marked.
        server.toolPagesAnswered = -1;
        rig.service->disconnectFromIntegration("Acme");
        QCOMPARE(rig.connect(ServiceRig::server("Acme", server.url())), QString());
        QVERIFY(rig.waitForTools("Acme"));
        QCOMPARE(rig.service->availableTools().value("Acme").size(), 5);
        QVERIFY(!rig.service->connectedIntegrations().value("Acme").toolListIncomplete);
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
        // Both streams stay busy: the silence limit of a stream is the
        // request time-out, kept short here for the unanswered ping.
        QVERIFY(peer.command({{"cmd", "keep-alive"}, {"ms", 100}}));
        quiet.setKeepAlive(100);
        MCPRemoteService::Timing timing = ServiceRig::quick();
        timing.requestTimeoutMs = 1000;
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

    // With no server connected the timer's check has nothing to ask, so the
    // timer waits (an idle session is not woken for it): it runs from the
    // first connection until the last one is lost or ended.
    void healthTimerRunsWhileAServerIsConnected()
    {
        SseFake server;
        QVERIFY(server.listen());
        MCPRemoteService::Timing timing = ServiceRig::quick();
        timing.healthIntervalMs = 100;
        ServiceRig rig(timing);
        QVERIFY(!rig.service->isHealthCheckRunning());

        QCOMPARE(rig.connect(ServiceRig::server("Acme", server.url())), QString());
        QCOMPARE(rig.connect(ServiceRig::server("Other", server.url())), QString());
        QVERIFY(rig.service->isHealthCheckRunning());
        QVERIFY(server.waitForPosted("ping", 2, 3000));
        rig.service->disconnectFromIntegration("Other");
        QVERIFY(rig.service->isHealthCheckRunning());

        // The stream ends: the record stays, disconnected, and has nothing to check.
        server.closeStreams();
        QTRY_COMPARE(rig.service->connectionStatus().value("Acme"), false);
        QVERIFY(!rig.service->isHealthCheckRunning());

        QCOMPARE(rig.connect(ServiceRig::server("Acme", server.url())), QString());
        QVERIFY(rig.service->isHealthCheckRunning());
        rig.service->disconnectFromIntegration("Acme");
        QVERIFY(!rig.service->isHealthCheckRunning());
        const int pings = server.postedMessages("ping").size();
        QTest::qWait(300);
        QCOMPARE(server.postedMessages("ping").size(), pings);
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
