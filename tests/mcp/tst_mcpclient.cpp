/*
 * Drives MCPClient end to end against SseFake, a local server that the client reaches through
 * AuthenticatedMCPTransport over a real QNetworkAccessManager. Each test builds a Rig and
 * connects, which posts initialize and then notifications/initialized. The test then either lets
 * the fake answer by itself or sets autoAnswer to false and scripts replies in onMessage, taking
 * ids from the posted requests to address them. Calls return QFutures that waitFor waits on and
 * mcpErrorOf inspects, while postedMessages records what the client sent, in order, so the tests
 * check both directions of the exchange.
 */
#include "mcp/authenticatedmcptransport.h"
#include "mcp/mcpclient.h"

#include "mcptesthelpers.h"
#include "ssefake.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

namespace {

// Serialises without whitespace, producing the one-line text that the tests hand to the fake's
// sendEvent.
QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Members are destroyed in reverse order of declaration, so the client, whose transport was given
// &network and the fake's url, goes before the network manager and the fake it uses.
struct Rig
{
    QNetworkAccessManager network;
    SseFake server;
    std::unique_ptr<MCPClient> client;

    Rig()
    {
        // The fake listens before url() is read on the next line, so the transport is built with
        // the address of a listening server.
        server.listen();
        client = std::make_unique<MCPClient>(QStringLiteral("Lumenquay"), QStringLiteral("1.0.22"),
                                             new AuthenticatedMCPTransport(server.url(), std::nullopt, &network));
    }

    // Returns true only when connect's future finishes within waitFor's wait and carries no MCP
    // error.
    bool connect()
    {
        const QFuture<void> connected = client->connect();
        return waitFor(connected) && !mcpErrorOf(connected);
    }
};

} // namespace

class TestMCPClient : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // With autoAnswer left on, connecting posts exactly two messages: initialize, with a numeric
    // id, protocol version, capabilities and the client name and version given to the Rig, and
    // then the initialized notification, which has no id. serverInfo is filled from the fake's
    // answer.
    void connectInitializesTheSession()
    {
        Rig rig;
        QVERIFY(rig.connect());
        QVERIFY(rig.client->isConnected());
        QCOMPARE(rig.client->serverInfo().value("name").toString(), QStringLiteral("sse-fake"));

        const QList<QJsonObject> posted = rig.server.postedMessages();
        QCOMPARE(posted.size(), 2);
        const QJsonObject initialize = posted.at(0);
        QCOMPARE(initialize.value("method").toString(), QStringLiteral("initialize"));
        QVERIFY(initialize.value("id").isDouble());
        const QJsonObject params = initialize.value("params").toObject();
        QCOMPARE(params.value("protocolVersion").toString(), QStringLiteral("2024-11-05"));
        QVERIFY(params.value("capabilities").isObject());
        QCOMPARE(params.value("clientInfo").toObject(),
                 QJsonObject({{"name", "Lumenquay"}, {"version", "1.0.22"}}));
        const QJsonObject initialized = posted.at(1);
        QCOMPARE(initialized.value("method").toString(), QStringLiteral("notifications/initialized"));
        QVERIFY(!initialized.contains("id"));
    }

    // An error reply becomes a server-kind error whose description joins the code and message. A
    // result lacking the protocol version, here an array, becomes a protocol-kind error. In both
    // cases the client stays disconnected and never sends the initialized notification.
    void initializeFailures_data()
    {
        QTest::addColumn<QByteArray>("answer"); // {ID} stands for the request's id
        QTest::addColumn<QString>("description");
        QTest::addColumn<int>("kind");
        QTest::newRow("error reply")
            << QByteArray(R"({"jsonrpc":"2.0","id":{ID},"error":{"code":-32602,"message":"Unsupported protocol version"}})")
            << QStringLiteral("MCP error -32602: Unsupported protocol version") << int(MCPError::Kind::server);
        QTest::newRow("result without a protocol version") << QByteArray(R"({"jsonrpc":"2.0","id":{ID},"result":[]})")
                                                         << QStringLiteral("Internal error: The server's answer to initialize is not usable")
                                                         << int(MCPError::Kind::protocol);
    }

    void initializeFailures()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, description);
        QFETCH(int, kind);
        Rig rig;
        rig.server.autoAnswer = false;
        // The answer text is a template: the numeric id of the posted initialize request replaces
        // {ID}, so the reply is matched to the pending call.
        rig.server.onMessage = [&](const QJsonObject &message) {
            if (message.value("method") == QLatin1String("initialize"))
                rig.server.sendEvent(QByteArray(answer).replace("{ID}", QByteArray::number(message.value("id").toInteger())));
        };
        const QFuture<void> connected = rig.client->connect();
        QVERIFY(waitFor(connected));
        const std::optional<MCPError> error = mcpErrorOf(connected);
        QVERIFY(error);
        QCOMPARE(error->description(), description);
        QCOMPARE(int(error->kind()), kind);
        QVERIFY(!rig.client->isConnected());
        QCOMPARE(rig.server.postedMessages("notifications/initialized").size(), 0);
    }

    // The fake sends three entries on the first page. The nameless one is dropped, leaving
    // "search" and "Search" as two distinct tools, plus a nextCursor. Any request that carries a
    // cursor gets the final page, which has no cursor.
    void listsToolsPageByPage()
    {
        Rig rig;
        rig.server.autoAnswer = false;
        rig.server.onMessage = [&](const QJsonObject &message) {
            const QJsonValue id = message.value("id");
            const QString method = message.value("method").toString();
            if (method == QLatin1String("initialize")) {
                rig.server.reply(id, QJsonObject{{"protocolVersion", "2024-11-05"}, {"capabilities", QJsonObject()}});
            } else if (method == QLatin1String("tools/list")) {
                const QString cursor = message.value("params").toObject().value("cursor").toString();
                if (cursor.isEmpty()) {
                    rig.server.reply(id, QJsonObject{
                        {"tools", QJsonArray{
                             QJsonObject{{"name", "search"}, {"description", "Finds things"},
                                         {"inputSchema", QJsonObject{{"type", "object"}, {"required", QJsonArray{"q"}}}}},
                             QJsonObject{{"description", "nameless"}},
                             QJsonObject{{"name", "Search"}}}},
                        {"nextCursor", "page-2"}});
                } else {
                    rig.server.reply(id, QJsonObject{{"tools", QJsonArray{QJsonObject{{"name", "last"}}}}});
                }
            }
        };
        QVERIFY(rig.connect());

        const QFuture<MCPToolsPage> first = rig.client->listTools();
        QVERIFY(waitFor(first));
        // Three entries were sent and one lacks a name, so two tools remain.
        QCOMPARE(first.result().tools.size(), 2);
        const MCPTool search = first.result().tools.at(0);
        QCOMPARE(search.name, QStringLiteral("search"));
        QCOMPARE(search.description, QStringLiteral("Finds things"));
        QVERIFY(search.inputSchema);
        QCOMPARE(search.inputSchema->object().value("required").array().value(0).toString(), QStringLiteral("q"));
        QCOMPARE(first.result().tools.at(1).name, QStringLiteral("Search"));
        QCOMPARE(first.result().nextCursor, std::optional<QString>("page-2"));
        // The first call passes no cursor, so the request leaves the cursor key out rather than
        // sending an empty one.
        QVERIFY(!rig.server.postedMessages("tools/list").at(0).value("params").toObject().contains("cursor"));

        const QFuture<MCPToolsPage> second = rig.client->listTools(QStringLiteral("page-2"));
        QVERIFY(waitFor(second));
        QCOMPARE(second.result().tools.value(0).name, QStringLiteral("last"));
        QVERIFY(!second.result().nextCursor);
        QCOMPARE(rig.server.postedMessages("tools/list").at(1).value("params").toObject().value("cursor").toString(),
                 QStringLiteral("page-2"));
    }

    // Arguments of every JSON type, including an explicit null, must reach the fake unchanged.
    // With autoAnswer on, the fake's answer to tools/call carries the text "ok".
    void callToolSendsNameAndArguments()
    {
        Rig rig;
        QVERIFY(rig.connect());
        const QJsonObject arguments{{"count", 3}, {"ratio", 0.5}, {"tags", QJsonArray{"a", "b"}},
                                    {"filter", QJsonObject{{"open", true}}}, {"none", QJsonValue::Null}};
        const QFuture<MCPCallToolResult> call = rig.client->callTool(QStringLiteral("search"), arguments);
        QVERIFY(waitFor(call));
        QCOMPARE(call.result().content.value(0).text, QStringLiteral("ok"));
        const QJsonObject params = rig.server.postedMessages("tools/call").value(0).value("params").toObject();
        QCOMPARE(params.value("name").toString(), QStringLiteral("search"));
        QCOMPARE(params.value("arguments").toObject(), arguments);

        // No arguments still send an empty map.
        QVERIFY(waitFor(rig.client->callTool(QStringLiteral("ping_tool"), {})));
        const QJsonObject bare = rig.server.postedMessages("tools/call").value(1).value("params").toObject();
        QVERIFY(bare.value("arguments").isObject());
    }

    // Each item is written as "type:text|uri", using the names table in readsToolResults. Image
    // and audio items carry no text. A resource takes its text and uri from the nested resource
    // object, so a blob resource keeps only its uri. The unknown type "later" maps to other.
    void readsToolResults_data()
    {
        QTest::addColumn<QByteArray>("result");
        QTest::addColumn<QStringList>("items"); // type:text|uri
        QTest::addColumn<int>("isError");       // -1 absent

        QTest::newRow("mixed")
            << QByteArray(R"({"content":[{"type":"text","text":"A"},{"type":"image","data":"x","mimeType":"image/png"},)"
                          R"({"type":"audio","data":"y","mimeType":"audio/wav"},{"type":"resource","resource":{"uri":"urn:a","text":"T"}},)"
                          R"({"type":"resource","resource":{"uri":"urn:b","blob":"z"}},{"type":"later"}]})")
                               << QStringList{"text:A|", "image:|", "audio:|", "resource:T|urn:a", "resource:|urn:b", "other:|"}
                               << -1;
        QTest::newRow("error flag") << QByteArray(R"({"isError":true,"content":[]})") << QStringList{} << 1;
        QTest::newRow("false error flag") << QByteArray(R"({"isError":false,"content":[{"type":"text","text":""}]})")
                                          << QStringList{"text:|"} << 0;
        QTest::newRow("no content") << QByteArray(R"({})") << QStringList{} << -1;
    }

    void readsToolResults()
    {
        QFETCH(QByteArray, result);
        QFETCH(QStringList, items);
        QFETCH(int, isError);
        const MCPCallToolResult read = MCPResults::readCallToolResult(QJsonDocument::fromJson(result).object());
        QStringList seen;
        // Looked up by the content type's integer value, so every type value needs a name at its
        // own index in this table.
        static const char *names[] = {"text", "image", "audio", "resource", "other"};
        for (const MCPContent &item : read.content)
            seen.append(QStringLiteral("%1:%2|%3").arg(QLatin1String(names[int(item.type)]), item.text, item.uri));
        QCOMPARE(seen, items);
        // -1 in the row means isError must be absent; 0 and 1 mean present and false or true.
        QCOMPARE(read.isError.has_value(), isError >= 0);
        if (isError >= 0)
            QCOMPARE(*read.isError, bool(isError));
    }

    // The server sends two requests of its own. ping must get an empty-object result with the
    // string id echoed back, and the unhandled sampling method must get an error with code -32601.
    // Posts 0 and 1 belong to connecting, so the two answers are expected at indexes 2 and 3, in
    // the order the requests were sent.
    void answersTheServersRequests()
    {
        Rig rig;
        QVERIFY(rig.connect());
        rig.server.sendEvent(R"({"jsonrpc":"2.0","id":"srv-1","method":"ping"})");
        rig.server.sendEvent(R"({"jsonrpc":"2.0","id":7,"method":"sampling/createMessage","params":{}})");
        // Waits for two more HTTP requests beyond those already made, one per answer. QTRY_COMPARE
        // then retries until the fake has recorded all four posts.
        QVERIFY(rig.server.waitForRequests(rig.server.requests().size() + 2));
        QTRY_COMPARE(rig.server.postedMessages().size(), 4);
        const QJsonObject pong = rig.server.postedMessages().at(2);
        QCOMPARE(pong.value("id").toString(), QStringLiteral("srv-1"));
        QCOMPARE(pong.value("result").toObject(), QJsonObject());
        const QJsonObject refusal = rig.server.postedMessages().at(3);
        QCOMPARE(refusal.value("id").toInteger(), 7);
        QCOMPARE(refusal.value("error").toObject().value("code").toInteger(), -32601);
    }

    // Whatever the server sends, a pending call still gets its own answer.
    void ignoresMalformedAndStrayMessages()
    {
        Rig rig;
        rig.server.autoAnswer = false;
        // listId stays -1 until onMessage sees the tools/list post, which is why waitForPosted
        // must return before the noise that embeds the id is built.
        qint64 listId = -1;
        rig.server.onMessage = [&](const QJsonObject &message) {
            const QString method = message.value("method").toString();
            if (method == QLatin1String("initialize"))
                rig.server.reply(message.value("id"), QJsonObject{{"protocolVersion", "2024-11-05"}});
            if (method == QLatin1String("tools/list"))
                listId = message.value("id").toInteger();
        };
        QVERIFY(rig.connect());
        const QFuture<MCPToolsPage> listing = rig.client->listTools();
        QVERIFY(rig.server.waitForPosted("tools/list"));

        // Covers text that is not JSON, an array of non-objects, a bare number, results for the
        // unknown ids 9999 and "x", a message with the pending id but no result or error, one with
        // the pending id but a non-object error, an unhandled notification, a non-string method
        // and an empty object. None of these may settle the listing or disconnect the client.
        const QList<QByteArray> noise{
            "not json at all",
            "[1, 2, 3]",
            "42",
            R"({"jsonrpc":"2.0","id":9999,"result":{"tools":[]}})",
            R"({"jsonrpc":"2.0","id":"x","result":{}})",
            R"({"jsonrpc":"2.0","id":)" + QByteArray::number(listId) + "}",
            R"({"jsonrpc":"2.0","id":)" + QByteArray::number(listId) + R"(,"error":"not an object"})",
            R"({"jsonrpc":"2.0","method":"notifications/message","params":{"level":"info"}})",
            R"({"jsonrpc":"2.0","method":42})",
            "{}",
        };
        for (const QByteArray &message : noise)
            rig.server.sendEvent(message);
        // The genuine answer is sent last, so the listing can only finish with "real".
        rig.server.sendEvent(compact(QJsonObject{{"jsonrpc", "2.0"}, {"id", listId},
                                                 {"result", QJsonObject{{"tools", QJsonArray{QJsonObject{{"name", "real"}}}}}}}));
        QVERIFY(waitFor(listing));
        QCOMPARE(listing.result().tools.value(0).name, QStringLiteral("real"));
        QVERIFY(rig.client->isConnected());
    }

    // Both pings are posted before any answer arrives, and the batch answers them in reverse
    // order. Both still succeed, so replies are matched by id, not by position.
    void batchReplies()
    {
        Rig rig;
        rig.server.autoAnswer = false;
        QList<qint64> pings;
        rig.server.onMessage = [&](const QJsonObject &message) {
            const QString method = message.value("method").toString();
            if (method == QLatin1String("initialize"))
                rig.server.reply(message.value("id"), QJsonObject{{"protocolVersion", "2024-11-05"}});
            if (method == QLatin1String("ping"))
                pings.append(message.value("id").toInteger());
        };
        QVERIFY(rig.connect());
        const QFuture<void> first = rig.client->ping();
        const QFuture<void> second = rig.client->ping();
        QVERIFY(rig.server.waitForPosted("ping", 2));
        // pings.at(1) comes first in the array, so the second ping's answer is read before the
        // first's.
        rig.server.sendEvent("[" + compact({{"jsonrpc", "2.0"}, {"id", pings.at(1)}, {"result", QJsonObject()}}) + ","
                             + compact({{"jsonrpc", "2.0"}, {"id", pings.at(0)}, {"result", QJsonObject()}}) + "]");
        QVERIFY(waitFor(first));
        QVERIFY(waitFor(second));
        QVERIFY(!mcpErrorOf(first));
        QVERIFY(!mcpErrorOf(second));
    }

    // An error reply fails the call: its description reads "MCP error <code>: <message>", and
    // rpcCode returns the same code.
    void errorRepliesFailTheCall()
    {
        Rig rig;
        rig.server.autoAnswer = false;
        rig.server.onMessage = [&](const QJsonObject &message) {
            const QString method = message.value("method").toString();
            if (method == QLatin1String("initialize"))
                rig.server.reply(message.value("id"), QJsonObject{{"protocolVersion", "2024-11-05"}});
            if (method == QLatin1String("tools/call"))
                rig.server.sendEvent(compact({{"jsonrpc", "2.0"}, {"id", message.value("id")},
                                              {"error", QJsonObject{{"code", -32603}, {"message", "The tool crashed"}}}}));
        };
        QVERIFY(rig.connect());
        const QFuture<MCPCallToolResult> call = rig.client->callTool(QStringLiteral("throws"), {});
        QVERIFY(waitFor(call));
        const std::optional<MCPError> error = mcpErrorOf(call);
        QCOMPARE(error->description(), QStringLiteral("MCP error -32603: The tool crashed"));
        QCOMPARE(error->rpcCode(), -32603);
    }

    // Cutting the event streams while tools/call is pending must fail that call with a network
    // error and emit closed exactly once. Afterwards, a new ping fails with a network error within
    // a second instead of waiting for a reply.
    void endOfStreamFailsPendingCalls()
    {
        Rig rig;
        rig.server.autoAnswer = false;
        rig.server.onMessage = [&](const QJsonObject &message) {
            if (message.value("method") == QLatin1String("initialize"))
                rig.server.reply(message.value("id"), QJsonObject{{"protocolVersion", "2024-11-05"}});
        };
        QVERIFY(rig.connect());
        QSignalSpy closed(rig.client.get(), &MCPClient::closed);
        const QFuture<MCPCallToolResult> call = rig.client->callTool(QStringLiteral("slow"), {});
        QVERIFY(rig.server.waitForPosted("tools/call"));
        rig.server.abortStreams();
        QVERIFY(waitFor(call));
        QCOMPARE(mcpErrorOf(call)->kind(), MCPError::Kind::network);
        QTRY_COMPARE(closed.size(), 1);
        QVERIFY(!rig.client->isConnected());
        const QFuture<void> later = rig.client->ping();
        QVERIFY(waitFor(later, 1000));
        QCOMPARE(mcpErrorOf(later)->kind(), MCPError::Kind::network);
    }

    void timeouts()
    {
        Rig rig;
        rig.server.autoAnswer = false;
        qint64 listId = -1;
        rig.server.onMessage = [&](const QJsonObject &message) {
            const QString method = message.value("method").toString();
            if (method == QLatin1String("initialize"))
                rig.server.reply(message.value("id"), QJsonObject{{"protocolVersion", "2024-11-05"}});
            if (method == QLatin1String("tools/list"))
                listId = message.value("id").toInteger();
        };
        QVERIFY(rig.connect());
        // No cursor, and a 200 ms deadline for this call alone. waitFor is given 3000 ms so the
        // deadline fires well before the wait ends.
        const QFuture<MCPToolsPage> listing = rig.client->listTools(std::nullopt, 200);
        QVERIFY(waitFor(listing, 3000));
        const std::optional<MCPError> error = mcpErrorOf(listing);
        QCOMPARE(error->kind(), MCPError::Kind::timeout);
        // The time-out text names the method and the deadline in milliseconds.
        QCOMPARE(error->description(), QStringLiteral("The server did not answer tools/list within 200 ms"));
        // The late answer finds nobody waiting and changes nothing.
        rig.server.reply(listId, QJsonObject{{"tools", QJsonArray()}});
        QTest::qWait(100);
        QVERIFY(rig.client->isConnected());

        // A call given no time of its own gets the client's request time-out,
        // however busy the server keeps the stream.
        rig.client->setRequestTimeout(300);
        rig.server.setKeepAlive(50);
        const QFuture<MCPCallToolResult> call = rig.client->callTool(QStringLiteral("slow"), {});
        QVERIFY(waitFor(call, 5000));
        QCOMPARE(mcpErrorOf(call)->kind(), MCPError::Kind::timeout);
        QCOMPARE(mcpErrorOf(call)->description(), QStringLiteral("The server did not answer tools/call within 300 ms"));
    }

    // An answer taken before the deadline wins, however late the thread
    // gets back to the time-out: no time-out line follows it.
    void answeredRequestStopsItsDeadline()
    {
        Rig rig;
        QVERIFY(rig.connect());
        // Captures log output for the whole test, so the final check can show that no time-out
        // line was written.
        McpLogCapture log;
        // Right after the client has taken the answer, the thread is held past
        // the deadline and then runs a loop of its own (a busy window thread,
        // a modal sheet) before it gets back.
        bool held = false;
        // Connected only after connect() has returned, so the handshake's messages do not trigger
        // it. std::exchange lets only the first message received, the ping's answer, hold the
        // thread: it sleeps 600 ms, well past the 200 ms deadline, then runs queued events, where
        // a deadline timer that was not stopped would fire.
        QObject::connect(rig.client->transport(), &MCPTransport::messageReceived, [&held] {
            if (std::exchange(held, true))
                return;
            QThread::msleep(600);
            QCoreApplication::processEvents();
        });
        const QFuture<void> ping = rig.client->ping(200);
        QVERIFY(waitFor(ping));
        QVERIFY(held);
        QVERIFY(!mcpErrorOf(ping));
        // Waits past the deadline once more, so a time-out that was still armed would have had
        // time to log.
        QTest::qWait(300);
        QVERIFY2(!log.contains(QStringLiteral("did not answer")), qPrintable(log.joined()));
    }

    // After a normal connect, the fake answers later posts with status 500 and the body "down".
    // With autoAnswer off, no event reply arrives, so the ping can only fail from the post itself
    // and must report that HTTP status.
    void failedSendFailsTheCall()
    {
        Rig rig;
        QVERIFY(rig.connect());
        rig.server.autoAnswer = false;
        rig.server.postStatus = 500;
        rig.server.postBody = "down";
        const QFuture<void> ping = rig.client->ping();
        QVERIFY(waitFor(ping));
        QCOMPARE(mcpErrorOf(ping)->httpStatus(), 500);
    }
};

QTEST_GUILESS_MAIN(TestMCPClient)
#include "tst_mcpclient.moc"
