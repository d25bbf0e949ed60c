/*
 * Tests AuthenticatedMCPTransport against SseFake, a local server that answers the event-stream
 * GET and the message POSTs. Each test builds a Rig that starts the fake, creates a transport for
 * its stream URL with an optional token, and records every messageReceived payload and every
 * closed reason. Most tests drive connect(), send() and disconnect(), then check what the server
 * received, the MCPError kind and description of each future, and the closed signals. The rest
 * feed bytes straight into appendToSseBufferAndProcessEvents() to check event parsing, tool-list
 * handling and the lines logged under McpLogCapture.
 */
#include "mcp/authenticatedmcptransport.h"
#include "mcp/mcplog.h"

#include "mcptesthelpers.h"
#include "ssefake.h"

#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTest>

// These types travel through QTest::addColumn and QFETCH in the data-driven tests, which needs
// them registered as metatypes.
Q_DECLARE_METATYPE(MCPError::Kind)
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(SseFake::Trickle)
Q_DECLARE_METATYPE(QtMsgType)

namespace {

// Members are destroyed in reverse order, so the transport goes before the server it talks to and
// before the QNetworkAccessManager it was given.
struct Rig
{
    QNetworkAccessManager network;
    SseFake server;
    std::unique_ptr<AuthenticatedMCPTransport> transport;
    QList<QByteArray> messages;
    QStringList closedReasons;

    // The fake listens before the transport is made, because the transport needs the fake's URL,
    // and the port is known only after listen().
    explicit Rig(const std::optional<QString> &token = std::nullopt, const QString &path = QStringLiteral("/sse"))
    {
        server.listen();
        make(server.url(path), token);
    }

    // Assigning a new transport destroys the previous one, so its lambdas go with it. The new
    // transport's payloads and closed reasons land in the same lists.
    void make(const QUrl &url, const std::optional<QString> &token)
    {
        transport = std::make_unique<AuthenticatedMCPTransport>(url, token, &network);
        QObject::connect(transport.get(), &MCPTransport::messageReceived,
                         [this](const QByteArray &message) { messages.append(message); });
        QObject::connect(transport.get(), &MCPTransport::closed,
                         [this](const QString &reason) { closedReasons.append(reason); });
    }

    QString sseUrl() const { return MCPLog::url(transport->sseConnectURL()); }
};

} // namespace

class TestAuthenticatedMCPTransport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Three token cases: none, which sends no Authorization header at all, a value, which sends
    // "Bearer tok-123", and an empty string.
    void connectsWithTheStreamRequest_data()
    {
        QTest::addColumn<std::optional<QString>>("token");
        QTest::addColumn<QByteArray>("authorization");
        QTest::newRow("no token") << std::optional<QString>() << QByteArray();
        QTest::newRow("token") << std::optional<QString>("tok-123") << QByteArray("Bearer tok-123");
        // An empty token still sends the header.
        QTest::newRow("empty token") << std::optional<QString>("") << QByteArray("Bearer");
    }

    // A successful connect, checked from the server's side: the headers of the stream GET, then
    // the endpoint and headers of the first POST.
    void connectsWithTheStreamRequest()
    {
        QFETCH(std::optional<QString>, token);
        QFETCH(QByteArray, authorization);
        Rig rig(token);
        const QFuture<void> connected = rig.transport->connect();
        QVERIFY(waitFor(connected));
        QVERIFY(!mcpErrorOf(connected));
        QVERIFY(rig.transport->isConnected());

        // The first request the fake recorded is the stream GET made by connect().
        const SseFake::Request request = rig.server.requests().value(0);
        QCOMPARE(request.method, QByteArray("GET"));
        QCOMPARE(request.header("Accept"), QByteArray("text/event-stream"));
        QCOMPARE(request.header("Cache-Control"), QByteArray("no-cache"));
        QCOMPARE(request.header("MCP-Protocol-Version"), QByteArray("2024-11-05"));
        // header() gives an empty value for a missing header, so for the "no token" row only
        // hasHeader() tells an absent header from an empty one.
        QCOMPARE(request.hasHeader("Authorization"), token.has_value());
        QCOMPARE(request.header("Authorization"), authorization);

        // The endpoint of the first chunk is in place when connect returns.
        QCOMPARE(rig.transport->messagePostURL(), rig.server.url("/messages?sessionId=s1"));
        // The POST goes to the endpoint the fake announced in its first chunk, and it carries the
        // same protocol version and Authorization value as the stream GET.
        QVERIFY(waitFor(rig.transport->send(R"({"jsonrpc":"2.0","id":1,"method":"ping"})")));
        const SseFake::Request post = rig.server.posts().value(0);
        QCOMPARE(post.path, QStringLiteral("/messages"));
        QCOMPARE(post.query.queryItemValue("sessionId"), QStringLiteral("s1"));
        QCOMPARE(post.header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(post.header("MCP-Protocol-Version"), QByteArray("2024-11-05"));
        QCOMPARE(post.header("Authorization"), authorization);
        QCOMPARE(post.body, QByteArray(R"({"jsonrpc":"2.0","id":1,"method":"ping"})"));
    }

    // Each row gives a reply status, a content type, the error text the reply should produce and
    // its kind. {url} stands for the stream's address, which is filled in once the rig exists. 401
    // and 403 give authentication errors. 201, 204 and 500 give network errors, so among these
    // rows only a 200 with an event-stream type connects. A 200 whose type is JSON gives a
    // protocol error.
    void refusedStreams_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QString>("detail"); // {url}: the stream's address
        QTest::addColumn<MCPError::Kind>("kind");

        // %1 is filled here with the status. {url} stays in the text, because the port is not
        // known until the fake listens.
        const QString auth = QStringLiteral("SSE Connection to {url} failed due to authentication (HTTP %1)");
        QTest::newRow("401") << 401 << QByteArray("text/plain") << auth.arg(401) << MCPError::Kind::authentication;
        QTest::newRow("403") << 403 << QByteArray("text/plain") << auth.arg(403) << MCPError::Kind::authentication;
        const QString other = QStringLiteral("SSE Connection to {url} failed (HTTP %1)");
        QTest::newRow("204") << 204 << QByteArray("text/event-stream") << other.arg(204) << MCPError::Kind::network;
        QTest::newRow("201") << 201 << QByteArray("text/event-stream") << other.arg(201) << MCPError::Kind::network;
        QTest::newRow("500") << 500 << QByteArray("text/html") << other.arg(500) << MCPError::Kind::network;
        QTest::newRow("200 as JSON") << 200 << QByteArray("application/json")
                                     << QStringLiteral("AuthenticatedMCPTransport: Invalid MimeType for {url}: application/json")
                                     << MCPError::Kind::protocol;
    }

    // A refused stream fails the connect future, emits closed once with the same text, and leaves
    // the transport unable to send.
    void refusedStreams()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, contentType);
        QFETCH(QString, detail);
        QFETCH(MCPError::Kind, kind);
        Rig rig(QStringLiteral("tok"));
        rig.server.streamReply.status = status;
        rig.server.streamReply.contentType = contentType;
        // The body is JSON, so nothing in the reply can pass for event-stream data.
        rig.server.streamReply.body = "{\"error\":\"no\"}";

        const QFuture<void> connected = rig.transport->connect();
        QVERIFY(waitFor(connected));
        const std::optional<MCPError> error = mcpErrorOf(connected);
        QVERIFY(error);
        // Every description here starts with "Internal error: ". The {url} marker becomes the
        // address as sseUrl() renders it.
        const QString expected = QStringLiteral("Internal error: ") + QString(detail).replace("{url}", rig.sseUrl());
        QCOMPARE(error->description(), expected);
        QCOMPARE(error->kind(), kind);
        // The incoming side ends with the same text, and nothing can be sent.
        QCOMPARE(rig.closedReasons, QStringList{expected});
        QVERIFY(!rig.transport->isConnected());
        // The send fails at once with a "Not connected" error and makes no POST, as the next line
        // confirms.
        QCOMPARE(mcpErrorOf(rig.transport->send("{}"))->description(),
                 QStringLiteral("Internal error: AuthenticatedMCPTransport: Not connected to %1").arg(rig.sseUrl()));
        QCOMPARE(rig.server.posts().size(), 0);
    }

    // The content type matches without regard to case and ignores a charset parameter after the
    // semicolon.
    void eventStreamTypesInOtherSpellings()
    {
        Rig rig;
        rig.server.streamReply.contentType = "Text/Event-Stream; charset=utf-8";
        const QFuture<void> connected = rig.transport->connect();
        QVERIFY(waitFor(connected));
        QVERIFY(!mcpErrorOf(connected));
    }

    // Headers alone do not make a connection; any first chunk does, also one
    // that is not UTF-8.
    void connectedOnlyByFirstData()
    {
        // With announceEndpoint off, the fake sends its headers but no first chunk, so the connect
        // stays pending.
        Rig rig;
        rig.server.streamReply.announceEndpoint = false;
        const QFuture<void> connected = rig.transport->connect();
        // The test waits until the GET has arrived and then gives the headers 200 ms more. The
        // connect must still be unfinished after that.
        QVERIFY(rig.server.waitForRequests(1));
        QTest::qWait(200);
        QVERIFY(!connected.isFinished());
        QVERIFY(!rig.transport->isConnected());
        QVERIFY(mcpErrorOf(rig.transport->send("{}")));

        // These two bytes are not UTF-8, yet they still count as the first data and finish the
        // connect.
        rig.server.write("\xff\xfe");
        QVERIFY(waitFor(connected));
        QVERIFY(!mcpErrorOf(connected));
        QVERIFY(rig.transport->isConnected());
        // No endpoint event came, so the POST address is still the stream URL itself.
        QCOMPARE(rig.transport->messagePostURL(), rig.transport->sseConnectURL());
    }

    // The server closes the stream after its headers but before any data. The connect then fails
    // as a network error, and closed is emitted exactly once.
    void streamEndsBeforeData()
    {
        Rig rig;
        rig.server.streamReply.announceEndpoint = false;
        const QFuture<void> connected = rig.transport->connect();
        QVERIFY(rig.server.waitForRequests(1));
        QTest::qWait(100);
        rig.server.closeStreams();
        QVERIFY(waitFor(connected));
        const std::optional<MCPError> error = mcpErrorOf(connected);
        QVERIFY(error);
        QCOMPARE(error->description(),
                 QStringLiteral("Internal error: SSE Task %1 completed with unknown error before connection fully established")
                     .arg(rig.sseUrl()));
        QCOMPARE(error->kind(), MCPError::Kind::network);
        QCOMPARE(rig.closedReasons.size(), 1);
    }

    // The fake is closed after its URL is taken, and the transport is rebuilt for that URL, so the
    // connect meets a port where nothing listens.
    void unreachableServer()
    {
        Rig rig;
        const QUrl url = rig.server.url();
        rig.server.close();
        rig.make(url, std::nullopt);
        const QFuture<void> connected = rig.transport->connect();
        QVERIFY(waitFor(connected));
        const std::optional<MCPError> error = mcpErrorOf(connected);
        QVERIFY(error);
        QCOMPARE(error->kind(), MCPError::Kind::network);
        QCOMPARE(rig.closedReasons.size(), 1);
    }

    // Three events arrive over two writes, with the second event split between them and a comment
    // line (": ping") in between. Exactly three messages come out, in order, and the comment is
    // not among them.
    void messagesInStreamOrder()
    {
        Rig rig;
        QVERIFY(waitFor(rig.transport->connect()));
        rig.server.write("event: message\ndata: {\"id\":1,\"result\":1}\n\nevent: message\ndata: {\"id\":2,");
        rig.server.write("\"result\":2}\n\n: ping\n\nevent: message\ndata: {\"id\":3,\"result\":3}\n\n");
        QTRY_COMPARE(rig.messages.size(), 3);
        QCOMPARE(rig.messages, QList<QByteArray>({"{\"id\":1,\"result\":1}", "{\"id\":2,\"result\":2}",
                                                  "{\"id\":3,\"result\":3}"}));
    }

    // The network may cut anywhere, also inside a character.
    void byteByByteOverTheNetwork()
    {
        Rig rig;
        QVERIFY(waitFor(rig.transport->connect()));
        // The stream mixes CRLF and LF line ends, holds a comment line, and ends with an event
        // that has two data lines. Those two lines are joined with "\n", as the last check shows.
        const QByteArray stream = "event: message\r\ndata: {\"t\":\"Grüße 東京 🚀\"}\r\n\r\n: note\n\n"
                                  "event: message\ndata: {\"a\":1,\ndata: \"b\":2}\n\n";
        // Each byte is written and delivered on its own, so multi-byte characters reach the
        // transport split over several chunks. The first message still arrives whole.
        for (char byte : stream) {
            rig.server.write(QByteArray(1, byte));
            QCoreApplication::processEvents();
        }
        QTRY_COMPARE(rig.messages.size(), 2);
        QCOMPARE(rig.messages.at(0), QByteArray("{\"t\":\"Grüße 東京 🚀\"}"));
        QCOMPARE(rig.messages.at(1), QByteArray("{\"a\":1,\n\"b\":2}"));
    }

    // Rows with an empty detail must succeed: a 202 whose JSON body is ignored, and a bare 200.
    // For those rows the kind is unused. Failed rows quote the status and the reply body in the
    // description, and 401 and 403 are the only authentication rows.
    void sendOutcomes_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("detail"); // %1: the message address without its query; empty: success
        QTest::addColumn<MCPError::Kind>("kind");

        QTest::newRow("202 with JSON") << 202 << QByteArray(R"({"jsonrpc":"2.0","id":9,"result":{}})") << QString()
                                       << MCPError::Kind::protocol;
        QTest::newRow("200") << 200 << QByteArray() << QString() << MCPError::Kind::protocol;
        // With an empty body the description ends in ": " with nothing after it.
        QTest::newRow("500, empty body") << 500 << QByteArray()
                                         << QStringLiteral("Send to %1 failed (HTTP 500): ") << MCPError::Kind::protocol;
        QTest::newRow("404 with text") << 404 << QByteArray("Session not found")
                                       << QStringLiteral("Send to %1 failed (HTTP 404): Session not found")
                                       << MCPError::Kind::protocol;
        // A body that is not UTF-8 is reported as "No readable response body" and is not quoted.
        QTest::newRow("403, not UTF-8") << 403 << QByteArray("\xff\xfe")
                                        << QStringLiteral("Send to %1 failed due to authentication (HTTP 403): No readable response body")
                                        << MCPError::Kind::authentication;
        QTest::newRow("401") << 401 << QByteArray("Unauthorized")
                             << QStringLiteral("Send to %1 failed due to authentication (HTTP 401): Unauthorized")
                             << MCPError::Kind::authentication;
    }

    // Besides the outcome of each reply, this checks that a failed send keeps the stream, and that
    // neither the reply body nor the session id reaches the log.
    void sendOutcomes()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, detail);
        QFETCH(MCPError::Kind, kind);
        // The log capture is created before the rig and destroyed after it, so every line the
        // rig's transport writes is captured.
        McpLogCapture log;
        Rig rig;
        rig.server.autoAnswer = false;
        QVERIFY(waitFor(rig.transport->connect()));
        rig.server.postStatus = status;
        rig.server.postBody = body;
        const QFuture<void> sent = rig.transport->send(R"({"jsonrpc":"2.0","id":1,"method":"ping"})");
        QVERIFY(waitFor(sent));
        const std::optional<MCPError> error = mcpErrorOf(sent);
        if (detail.isEmpty()) {
            QVERIFY(!error);
        } else {
            QVERIFY(error);
            // %1 is the POST address in MCPLog::url form, which is the message address without its
            // query.
            QCOMPARE(error->description(), QStringLiteral("Internal error: ") + detail.arg(MCPLog::url(rig.transport->messagePostURL())));
            QCOMPARE(error->kind(), kind);
            // The error also carries the HTTP status of the reply.
            QCOMPARE(error->httpStatus(), status);
        }
        // A reply's body never becomes a message, and a failed send keeps the connection.
        QTest::qWait(50);
        QVERIFY(rig.messages.isEmpty());
        QVERIFY(rig.transport->isConnected());
        // An empty body would match any log, so the body check runs only when there is a body.
        if (!body.isEmpty())
            QVERIFY(!log.contains(QString::fromLatin1(body)));
        QVERIFY(!log.contains(QStringLiteral("sessionId")));
    }

    // A POST whose answer trickles in ends at its deadline, counted over the
    // whole answer and not as silence; a disconnect ends it at once. Either
    // way the connection to the server is closed, not left trickling.
    void postsEndAtTheirDeadline_data()
    {
        // Two rows let the body or the headers trickle until the deadline. The third row
        // disconnects while the body trickles.
        QTest::addColumn<SseFake::Trickle>("trickle");
        QTest::addColumn<bool>("disconnect");
        QTest::newRow("the body trickles") << SseFake::Trickle::body << false;
        QTest::newRow("the headers trickle") << SseFake::Trickle::headers << false;
        QTest::newRow("disconnected while it trickles") << SseFake::Trickle::body << true;
    }
    // The fake's keep-alive of 50 ms is far below the 300 ms request timeout set next. Only a
    // deadline counted over the whole POST can end these requests.
    void postsEndAtTheirDeadline()
    {
        QFETCH(SseFake::Trickle, trickle);
        QFETCH(bool, disconnect);
        Rig rig;
        rig.server.autoAnswer = false;
        rig.server.trickledAnswers.insert("ping", trickle);
        rig.server.setKeepAlive(50);
        rig.transport->setRequestTimeout(300);
        QVERIFY(waitFor(rig.transport->connect()));
        const QFuture<void> sent = rig.transport->send(R"({"jsonrpc":"2.0","id":1,"method":"ping"})");
        // The test waits until the fake reports the POST as trickling, so any disconnect cuts a
        // live request.
        QTRY_COMPARE(rig.server.tricklingPosts(), 1);
        if (disconnect)
            rig.transport->disconnect();
        QVERIFY(waitFor(sent, 5000));
        const std::optional<MCPError> error = mcpErrorOf(sent);
        QVERIFY(error);
        if (disconnect) {
            QCOMPARE(error->kind(), MCPError::Kind::network);
        } else {
            // The timeout error quotes the limit in milliseconds and the POST address. The stream
            // stays connected, because only the POST failed.
            QCOMPARE(error->kind(), MCPError::Kind::timeout);
            QCOMPARE(error->description(), QStringLiteral("AuthenticatedMCPTransport: The POST to %1 was not answered within 300 ms")
                                               .arg(MCPLog::url(rig.transport->messagePostURL())));
            QVERIFY(rig.transport->isConnected());
        }
        // On the server side the trickling POST is closed in both cases, not left open.
        QTRY_COMPARE(rig.server.tricklingPosts(), 0);
    }

    // A send before any connect fails synchronously, since the future is already finished, and the
    // server never sees a request.
    void sendWithoutConnectionMakesNoRequest()
    {
        Rig rig;
        const QFuture<void> sent = rig.transport->send("{}");
        QVERIFY(sent.isFinished());
        QCOMPARE(mcpErrorOf(sent)->kind(), MCPError::Kind::network);
        QTest::qWait(50);
        QVERIFY(rig.server.requests().isEmpty());
    }

    // A second connect while the first is pending fails at once and makes no request of its own.
    // The comment line ": hello" then counts as first data and completes the first connect.
    void secondConnectWhileWaiting()
    {
        Rig rig;
        rig.server.streamReply.announceEndpoint = false;
        const QFuture<void> first = rig.transport->connect();
        const QFuture<void> second = rig.transport->connect();
        QVERIFY(second.isFinished());
        QCOMPARE(mcpErrorOf(second)->description(), QStringLiteral("Internal error: Connection already in progress"));
        QVERIFY(rig.server.waitForRequests(1));
        rig.server.write(": hello\n\n");
        QVERIFY(waitFor(first));
        QVERIFY(!mcpErrorOf(first));
        QCOMPARE(rig.server.streamRequests(), 1);
    }

    // A connect on a connected transport finishes at once with success, and the server sees no
    // second stream request.
    void connectWhenConnectedMakesNoRequest()
    {
        Rig rig;
        QVERIFY(waitFor(rig.transport->connect()));
        const QFuture<void> again = rig.transport->connect();
        QVERIFY(again.isFinished());
        QVERIFY(!mcpErrorOf(again));
        QTest::qWait(50);
        QCOMPARE(rig.server.streamRequests(), 1);
    }

    // There are three cases. A transport that never connected disconnects with no log lines and no
    // closed signal. Disconnecting during a pending connect fails that connect as cancelled.
    // Disconnecting after a connect closes the stream with an empty reason.
    void disconnect()
    {
        {
            // The log capture is opened before the rig, so any line from construction through
            // disconnect would show up.
            McpLogCapture log;
            Rig rig;
            rig.transport->disconnect();
            QVERIFY(log.lines().isEmpty());
            QVERIFY(rig.closedReasons.isEmpty());
        }
        {
            Rig rig;
            rig.server.streamReply.announceEndpoint = false;
            const QFuture<void> connected = rig.transport->connect();
            QVERIFY(rig.server.waitForRequests(1));
            rig.transport->disconnect();
            QVERIFY(waitFor(connected));
            QCOMPARE(mcpErrorOf(connected)->description(), QStringLiteral("Internal error: Connection cancelled during disconnect."));
            QCOMPARE(mcpErrorOf(connected)->kind(), MCPError::Kind::cancelled);
            // A local disconnect emits closed once, with an empty reason.
            QCOMPARE(rig.closedReasons, QStringList{QString()});
        }
        {
            Rig rig;
            QVERIFY(waitFor(rig.transport->connect()));
            QCOMPARE(rig.server.openStreams(), 1);
            // A tool list is fed in directly before the disconnect, to show that discovered tools
            // outlive it.
            rig.transport->appendToSseBufferAndProcessEvents("event: message\ndata: {\"method\":\"tools/list\",\"params\":{\"tools\":[{\"name\":\"a\"}]}}\n\n");
            rig.transport->disconnect();
            QVERIFY(!rig.transport->isConnected());
            QCOMPARE(rig.closedReasons, QStringList{QString()});
            // The stream is closed at the server too.
            QTRY_COMPARE(rig.server.openStreams(), 0);
            QCOMPARE(rig.transport->discoveredTools(), QStringList{"a"});
            // An ended transport does not connect again.
            QVERIFY(mcpErrorOf(rig.transport->connect()));
            QCOMPARE(rig.server.streamRequests(), 1);
        }
    }

    // A stream the server ends after connecting closes with a non-empty reason, unlike a local
    // disconnect. Later sends fail as network errors.
    void streamEndsAfterConnecting()
    {
        Rig rig;
        QVERIFY(waitFor(rig.transport->connect()));
        rig.server.closeStreams();
        QTRY_COMPARE(rig.closedReasons.size(), 1);
        QVERIFY(!rig.closedReasons.first().isEmpty());
        QVERIFY(!rig.transport->isConnected());
        QCOMPARE(mcpErrorOf(rig.transport->send("{}"))->kind(), MCPError::Kind::network);
    }

    // With a 300 ms request timeout, a stream that stays quiet after connecting is ended. The test
    // allows up to 5 s for the closed signal.
    void quietStreamTimesOut()
    {
        Rig rig;
        rig.transport->setRequestTimeout(300);
        QVERIFY(waitFor(rig.transport->connect()));
        QTRY_COMPARE_WITH_TIMEOUT(rig.closedReasons.size(), 1, 5000);
        QVERIFY(!rig.transport->isConnected());
    }

    // The limit is 1024 bytes, and the event has a 5000-byte data line and no end. The stream
    // closes on the size alone, before any event is complete, so no message is delivered.
    void oversizedEventEndsTheStream()
    {
        Rig rig;
        rig.transport->setMaxEventBytes(1024);
        QVERIFY(waitFor(rig.transport->connect()));
        rig.server.write("event: message\ndata: " + QByteArray(5000, 'x'));
        QTRY_COMPARE(rig.closedReasons.size(), 1);
        QVERIFY(rig.closedReasons.first().contains(QStringLiteral("exceeds 1024 bytes")));
        QVERIFY(!rig.transport->isConnected());
        QVERIFY(rig.messages.isEmpty());
    }

    // An https URL in any letter case may carry the token. Plain http may carry it only to
    // 127.x.y.z, [::1] or localhost in any letter case. Other hosts, LAN addresses and names that
    // merely start with a loopback address may not.
    void tokenTravelsOnlyWhereItIsSafe_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("https") << "https://mcp.example.com/sse" << true;
        QTest::newRow("HTTPS in capitals") << "HTTPS://mcp.example.com/sse" << true;
        QTest::newRow("http loopback v4") << "http://127.0.0.1:3000/sse" << true;
        QTest::newRow("http loopback v4, other address") << "http://127.1.2.3/sse" << true;
        QTest::newRow("http loopback v6") << "http://[::1]:3000/sse" << true;
        QTest::newRow("http localhost") << "http://LocalHost:3000/sse" << true;
        QTest::newRow("http elsewhere") << "http://mcp.example.com/sse" << false;
        QTest::newRow("http LAN address") << "http://192.168.1.10/sse" << false;
        QTest::newRow("http host named like loopback") << "http://127.0.0.1.example.com/sse" << false;
    }

    // Allowed rows stop after the static check. Refused rows also show that connect() fails
    // synchronously with a configuration error that names unencrypted HTTP and never contains the
    // token.
    void tokenTravelsOnlyWhereItIsSafe()
    {
        QFETCH(QString, url);
        QFETCH(bool, allowed);
        QCOMPARE(AuthenticatedMCPTransport::mayCarryToken(QUrl(url)), allowed);
        if (allowed)
            return;
        QNetworkAccessManager network;
        AuthenticatedMCPTransport transport(QUrl(url), QStringLiteral("secret"), &network);
        const QFuture<void> connected = transport.connect();
        QVERIFY(connected.isFinished());
        const std::optional<MCPError> error = mcpErrorOf(connected);
        QCOMPARE(error->kind(), MCPError::Kind::configuration);
        QVERIFY(error->description().contains(QStringLiteral("unencrypted HTTP")));
        QVERIFY(!error->description().contains(QStringLiteral("secret")));
    }

    // Each row gives the stream URL, the endpoint event's data and the POST URL that should
    // result. The path and query are kept, while the scheme, host and port always come from the
    // stream URL. An endpoint without a query drops the stream's query. A path without a leading
    // slash is ignored, which leaves the stream URL. Percent-encoding passes through unchanged.
    void endpointEvents_data()
    {
        QTest::addColumn<QString>("sse");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("post");

        QTest::newRow("path and query") << "http://127.0.0.1:8000/sse" << QByteArray("/messages?sessionId=abc&x=1")
                                        << "http://127.0.0.1:8000/messages?sessionId=abc&x=1";
        QTest::newRow("another host: only path and query")
            << "https://mcp.example.com/v1/sse" << QByteArray("https://evil.example:9/m?x=1") << "https://mcp.example.com/m?x=1";
        QTest::newRow("no query drops the stream's") << "http://127.0.0.1:8000/sse?key=a" << QByteArray("/m")
                                                     << "http://127.0.0.1:8000/m";
        QTest::newRow("relative path refused") << "http://127.0.0.1:8000/sse" << QByteArray("messages")
                                               << "http://127.0.0.1:8000/sse";
        QTest::newRow("percent-encoded query kept") << "http://127.0.0.1:8000/sse" << QByteArray("/m?a=b%20c")
                                                    << "http://127.0.0.1:8000/m?a=b%20c";
    }

    // The events are fed without connecting, so only parsing sets the POST address.
    void endpointEvents()
    {
        QFETCH(QString, sse);
        QFETCH(QByteArray, data);
        QFETCH(QString, post);
        QNetworkAccessManager network;
        AuthenticatedMCPTransport transport{QUrl(sse), std::nullopt, &network};
        transport.appendToSseBufferAndProcessEvents("event: endpoint\ndata: " + data + "\n\n");
        QCOMPARE(transport.messagePostURL(), QUrl(post));
        // The same endpoint again changes nothing.
        transport.appendToSseBufferAndProcessEvents("event: endpoint\ndata: " + data + "\n\n");
        QCOMPARE(transport.messagePostURL(), QUrl(post));
    }

    // A tools/list notification with no id and with tools given as named objects is consumed. Its
    // names are kept in order with duplicates, as in a, b, a, and it is never emitted.
    void toolListsSentUnasked()
    {
        QNetworkAccessManager network;
        AuthenticatedMCPTransport transport{QUrl("http://127.0.0.1:1/sse"), std::nullopt, &network};
        QList<QByteArray> messages;
        connect(&transport, &MCPTransport::messageReceived, this, [&](const QByteArray &m) { messages.append(m); });

        transport.appendToSseBufferAndProcessEvents(R"(event: message
data: {"jsonrpc":"2.0","method":"tools/list","params":{"tools":[{"name":"a"},{"name":"b"},{"name":"a"}]}}

)");
        QCOMPARE(transport.discoveredTools(), QStringList({"a", "b", "a"}));
        QVERIFY(messages.isEmpty());

        // Three messages are handed on as ordinary messages and leave the stored names as they
        // were: one with an id, even a null one, one with an empty tools array, and one whose
        // array holds a bare string among the objects.
        const QByteArray withId = R"({"jsonrpc":"2.0","id":null,"method":"tools/list","params":{"tools":[{"name":"c"}]}})";
        const QByteArray empty = R"({"jsonrpc":"2.0","method":"tools/list","params":{"tools":[]}})";
        const QByteArray mixed = R"({"jsonrpc":"2.0","method":"tools/list","params":{"tools":[{"name":"d"},"e"]}})";
        for (const QByteArray &message : {withId, empty, mixed})
            transport.appendToSseBufferAndProcessEvents("event: message\ndata: " + message + "\n\n");
        QCOMPARE(messages, QList<QByteArray>({withId, empty, mixed}));
        QCOMPARE(transport.discoveredTools(), QStringList({"a", "b", "a"}));
    }

    // What the transport says about the stream it cuts, and at which level:
    // lengths, counts, field names, ids and what became of each message,
    // never its data.
    void streamDiagnostics_data()
    {
        // Each row feeds chunks and names one exact log line and the level it must have when it
        // first appears.
        QTest::addColumn<QByteArrayList>("chunks");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QtMsgType>("level");
        const QString append = QStringLiteral("AuthenticatedMCPTransport: [appendToSseBufferAndProcessEvents] ");
        const QString event = QStringLiteral("AuthenticatedMCPTransport: [handleCompleteSseEvent] ");
        const QString transport = QStringLiteral("AuthenticatedMCPTransport: ");
        const QString shape = QStringLiteral("notification (method=tools/list, params.tools)");
        const QByteArray notice = R"({"jsonrpc":"2.0","method":"tools/list","params":{"tools":[{"name":"a"},{"name":"b"}]}})";
        const QByteArray reply = R"({"jsonrpc":"2.0","id":1,"result":{"secret":"payload-secret"}})";
        const QByteArray progress = R"({"jsonrpc":"2.0","method":"notifications/progress","params":{"note":"payload-secret"}})";
        const QString replySize = QString::number(reply.size());
        // %1 is the event id, or "N/A" when none is in effect, and %2 is the data size in bytes.
        const QString dispatched = QStringLiteral(" 'message' data: Event: message, ID: %1, Data: %2 bytes");

        // The chunk has no blank line yet, so the buffer waits for more data. The same chunk also
        // logs the end-of-chunk line checked in the next row.
        QTest::newRow("an unfinished event") << QByteArrayList{"event: message\ndata: {"}
                                             << append + "No complete event delimiter found in buffer. Waiting for more data."
                                             << QtDebugMsg;
        QTest::newRow("the end of a chunk") << QByteArrayList{"event: message\ndata: {"}
                                            << append + "Finished processing buffered SSE events for this data chunk."
                                            << QtDebugMsg;
        // Characters, not bytes: "é" and "ü" are two bytes each.
        QTest::newRow("an event cut") << QByteArrayList{"event: ping\ndata: \xc3\xa9\n\n\xc3\xbc"}
                                      << append + "Extracted complete SSE event (content length 19). Remaining buffer: 1 chars."
                                      << QtInfoMsg;
        // Counted down event by event within one chunk.
        QTest::newRow("the second event cut of a chunk")
            << QByteArrayList{": one\n\n: second\n\n\xc3\xa9\xc3\xa9"}
            << append + "Extracted complete SSE event (content length 8). Remaining buffer: 2 chars." << QtInfoMsg;
        // A chunk that is not UTF-8 is refused with a warning.
        QTest::newRow("not UTF-8") << QByteArrayList{"\xff\xfe"}
                                   << append + "Received non-UTF8 data chunk, cannot append to SSE buffer." << QtWarningMsg;
        QTest::newRow("an event field") << QByteArrayList{"event: message\ndata: " + reply + "\n\n"}
                                        << event + "Found field event: message" << QtDebugMsg;
        QTest::newRow("an id field") << QByteArrayList{"id: 7\nevent: ping\ndata: x\n\n"} << event + "Found field id: 7"
                                     << QtDebugMsg;
        // The CRLF blank line does not end the event in the buffer, only the later LF pair does.
        // The parser therefore meets it as an empty line inside one event, with one data line
        // gathered.
        QTest::newRow("an empty line inside an event")
            << QByteArrayList{"event: message\r\ndata: " + reply + "\r\n\r\nid: 1\n\n"}
            << event + "Encountered empty line within event. Current accumulated data lines: 1" << QtDebugMsg;
        // A new field after the data, here "event: ping", hands the gathered data on with the id
        // that was set, 7.
        QTest::newRow("handed on at a field change")
            << QByteArrayList{"id: 7\nevent: message\ndata: " + reply + "\nevent: ping\n\n"}
            << event + "Field change. Processing accumulated" + dispatched.arg("7", replySize) << QtInfoMsg;
        // The data is handed on at the blank line, before the id line is read, so no id is in
        // effect yet.
        QTest::newRow("handed on at an empty line, before the id")
            << QByteArrayList{"event: message\r\ndata: " + reply + "\r\n\r\nid: 1\n\n"}
            << event + "Empty line found. Processing accumulated" + dispatched.arg("N/A", replySize) << QtInfoMsg;
        // The id value "  42 " is logged as 42, so the spaces around it are trimmed.
        QTest::newRow("handed on at the end")
            << QByteArrayList{"event: message\nid:  42 \ndata: " + reply + "\n\n"}
            << event + "End of event. Processing final accumulated" + dispatched.arg("42", replySize) << QtInfoMsg;
        // After the first hand-off at the field change, the id 7 no longer applies, so the second
        // message goes out with "N/A".
        QTest::newRow("an id forgotten at a field change")
            << QByteArrayList{"id: 7\nevent: message\ndata: {}\nevent: message\ndata: " + reply + "\n\n"}
            << event + "End of event. Processing final accumulated" + dispatched.arg("N/A", replySize) << QtInfoMsg;
        // These three rows show that a tool-list notification is consumed wherever its data is
        // handed on: at a field change, at an empty line, or at the end of the event.
        QTest::newRow("consumed at a field change") << QByteArrayList{"event: message\ndata: " + notice + "\nevent: ping\n\n"}
                                                    << event + "Consumed tools/list message internally." << QtDebugMsg;
        QTest::newRow("consumed at an empty line") << QByteArrayList{"event: message\r\ndata: " + notice + "\r\n\r\nid: 1\n\n"}
                                                   << event + "Consumed tools/list message internally (on empty line)."
                                                   << QtDebugMsg;
        QTest::newRow("consumed at the end") << QByteArrayList{"event: message\ndata: " + notice + "\n\n"}
                                             << event + "Consumed tools/list message internally (end of event)." << QtDebugMsg;
        // Invalid JSON is logged at critical level with only its size: payload-secret is 14 bytes.
        // The JSON array in the next row is 18.
        QTest::newRow("not JSON") << QByteArrayList{"event: message\ndata: payload-secret\n\n"}
                                  << transport + "Failed to parse JSON from message (JSONSerialization failed or not a "
                                                 "dictionary): <14 bytes>"
                                  << QtCriticalMsg;
        QTest::newRow("JSON, not an object") << QByteArrayList{"event: message\ndata: [\"payload-secret\"]\n\n"}
                                             << transport + "Failed to parse JSON from message (JSONSerialization failed or "
                                                            "not a dictionary): <18 bytes>"
                                             << QtCriticalMsg;
        // A message with an id is passed on to the client, and only its size is logged.
        QTest::newRow("a reply") << QByteArrayList{"event: message\ndata: " + reply + "\n\n"}
                                 << transport + "Message has an \"id\", treating as a client-handled response. Yielding to "
                                                "client. JSON: " + replySize + " bytes"
                                 << QtDebugMsg;
        QTest::newRow("another notification")
            << QByteArrayList{"event: message\ndata: " + progress + "\n\n"}
            << transport + QStringLiteral("Message is NOT an ASYNCHRONOUS tools/list notification. Yielding to client. "
                                          "JSON: %1 bytes").arg(progress.size())
            << QtDebugMsg;
        // The last four rows follow one notification through recognition, parsing, storing and
        // confirming its two names, and show that it is not passed on.
        QTest::newRow("a tool list recognised")
            << QByteArrayList{"event: message\ndata: " + notice + "\n\n"}
            << "AuthenticatedMCPTransport: Identified tools via '" + shape + "'. toolsArray count: 2" << QtDebugMsg;
        QTest::newRow("its names parsed") << QByteArrayList{"event: message\ndata: " + notice + "\n\n"}
                                          << "AuthenticatedMCPTransport: Message IS an ASYNCHRONOUS tools/list notification "
                                             "(via " + shape + "). Parsed 2 distinct tool names: [\"a\", \"b\"]"
                                          << QtInfoMsg;
        QTest::newRow("its names kept") << QByteArrayList{"event: message\ndata: " + notice + "\n\n"}
                                        << "AuthenticatedMCPTransport: Updating self.discoveredTools with 2 tools from ASYNC "
                                           "notification: [\"a\", \"b\"]"
                                        << QtInfoMsg;
        QTest::newRow("its names confirmed") << QByteArrayList{"event: message\ndata: " + notice + "\n\n"}
                                             << "AuthenticatedMCPTransport: CONFIRMED self.discoveredTools (from async "
                                                "notification) is now: [\"a\", \"b\"] (count: 2)"
                                             << QtInfoMsg;
        QTest::newRow("not handed on") << QByteArrayList{"event: message\ndata: " + notice + "\n\n"}
                                       << "AuthenticatedMCPTransport: Consumed ASYNCHRONOUS tools/list notification. Not "
                                          "yielding to client."
                                       << QtDebugMsg;
    }

    // The transport is built before the log capture, so the capture holds only lines from the
    // chunks fed here. Every row also checks that no payload text is logged.
    void streamDiagnostics()
    {
        QFETCH(QByteArrayList, chunks);
        QFETCH(QString, line);
        QFETCH(QtMsgType, level);
        QNetworkAccessManager network;
        AuthenticatedMCPTransport transport{QUrl("http://127.0.0.1:1/sse?key=k-secret"), std::nullopt, &network};
        McpLogCapture log;
        for (const QByteArray &chunk : chunks)
            transport.appendToSseBufferAndProcessEvents(chunk);
        QVERIFY2(log.lines().contains(line), qPrintable(log.joined()));
        QCOMPARE(log.levelOf(line), std::optional<QtMsgType>(level));
        QVERIFY(!log.contains(QStringLiteral("payload-secret")));

        // receive() logs the stream URL without its query, so k-secret never appears.
        transport.receive();
        QVERIFY(log.lines().contains(
            QStringLiteral("AuthenticatedMCPTransport: receive() called for http://127.0.0.1:1/sse, returning message stream.")));
        QVERIFY(!log.contains(QStringLiteral("k-secret")));
    }

    // Logs tell sizes and kinds: no token, no message, no session id.
    void logsHoldNoSecretsOrBodies()
    {
        McpLogCapture log;
        Rig rig(QStringLiteral("tok-very-secret"));
        // The endpoint carries a session id, so both the POST address and the log are checked for
        // it.
        rig.server.endpointPath = "/messages?sessionId=session-secret";
        QVERIFY(waitFor(rig.transport->connect()));
        rig.server.sendEvent(R"({"jsonrpc":"2.0","id":1,"result":{"content":[{"type":"text","text":"payload-result"}]}})");
        QTRY_COMPARE(rig.messages.size(), 1);
        QVERIFY(waitFor(rig.transport->send(R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"arguments":{"q":"payload-argument"}}})")));
        rig.transport->disconnect();
        // Requiring more than five lines means the secret checks below run against a log with real
        // content, not an empty one.
        QVERIFY(log.lines().size() > 5);
        for (const QString secret : {"tok-very-secret", "session-secret", "payload-result", "payload-argument"})
            QVERIFY2(!log.contains(secret), qPrintable(secret));
    }
};

// The tests run with a core application only and no GUI. The network replies and timers still need
// its event loop.
QTEST_GUILESS_MAIN(TestAuthenticatedMCPTransport)
#include "tst_authenticatedmcptransport.moc"
