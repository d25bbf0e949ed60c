// The Socket.IO client against the reference server (tests/peers/socketio-*.js).
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include "peerprocess.h"
#include "platform/socketio/socketiomanager.h"
#include "platform/socketio/socketiosocket.h"
#include "requirement.h"

using namespace std::chrono_literals;

namespace {

// What the client told its handlers, in order.
struct Recorder
{
    struct Entry
    {
        QString event;
        QJsonArray items;
        bool onMainThread;
    };
    QList<Entry> entries;

    void listen(SocketIoSocket *socket, const QStringList &events)
    {
        for (const QString &event : events) {
            socket->on(event, [this, event](const QJsonArray &items) {
                entries.append({event, items, QThread::currentThread() == QCoreApplication::instance()->thread()});
            });
        }
    }
    QStringList events() const
    {
        QStringList out;
        for (const Entry &e : entries)
            out.append(e.event);
        return out;
    }
    QList<QJsonArray> itemsOf(const QString &event) const
    {
        QList<QJsonArray> out;
        for (const Entry &e : entries) {
            if (e.event == event)
                out.append(e.items);
        }
        return out;
    }
    qsizetype count(const QString &event) const { return itemsOf(event).size(); }
};

const QStringList clientEvents{"connect", "disconnect", "error", "reconnect"};

QJsonObject queryOf(const QJsonObject &event)
{
    return event.value("query").toObject();
}

quint16 unusedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

} // namespace

// A self-signed certificate for 127.0.0.1, valid for a day.
static bool makeCertificate(const QString &cert, const QString &key)
{
    QProcess openssl;
    openssl.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1",
                              "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", key, "-out", cert});
    return openssl.waitForFinished(30000) && openssl.exitStatus() == QProcess::NormalExit && openssl.exitCode() == 0;
}

class SocketIoClientTest : public QObject
{
    Q_OBJECT

private:
    static SocketIoManager::Options quickOptions()
    {
        SocketIoManager::Options options;
        options.connectParams = {{"token", "secret-token-value"}};
        return options;
    }

    static QUrl httpUrl(const PeerProcess &peer) { return peer.url(); }

    // Starts the echo peer limited to `transports` ("" for both).
    static bool startEcho(PeerProcess &peer, const QString &transports, const QStringList &env = {}, quint16 port = 0)
    {
        QStringList environment = env;
        if (!transports.isEmpty())
            environment.append("TRANSPORTS=" + transports);
        return peer.start("socketio-echo.js", {}, port, environment);
    }

    static void addTransportRows()
    {
        QTest::addColumn<QString>("transports");
        QTest::newRow("polling upgraded to websocket") << QString();
        QTest::newRow("polling only") << QStringLiteral("polling");
        QTest::newRow("websocket only") << QStringLiteral("websocket");
    }

private Q_SLOTS:
    void handshakeCarriesTheConnectParameters()
    {
        PeerProcess peer;
        QVERIFY(startEcho(peer, {}));
        SocketIoManager::Options options;
        const QString awkward = QString::fromUtf8("eyJ.a+b/c=&d e#f?\xc3\xa9");
        options.connectParams = {{"token", awkward}, {"zudiId", "user-7"}};
        SocketIoManager manager(httpUrl(peer), options);
        SocketIoSocket *socket = manager.socket("/calls");
        QCOMPARE(manager.socket("calls"), socket);
        Recorder recorder;
        recorder.listen(socket, clientEvents);

        socket->connectToServer();
        QTRY_COMPARE(recorder.count("connect"), 1);
        QCOMPARE(recorder.itemsOf("connect").first(), QJsonArray{"/calls"});
        const QJsonObject connection = peer.waitForEvent("connection");
        QCOMPARE(queryOf(connection).value("token").toString(), awkward);
        QCOMPARE(queryOf(connection).value("zudiId").toString(), QStringLiteral("user-7"));
        QCOMPARE(queryOf(connection).value("EIO").toString(), QStringLiteral("4"));
        QCOMPARE(socket->status(), SocketIoSocket::Status::Connected);
    }

    void compressionIsAskedForOnlyWhenWanted_data()
    {
        QTest::addColumn<bool>("compress");
        QTest::addColumn<QString>("acceptEncoding");
        QTest::newRow("on") << true << "gzip";
        QTest::newRow("off") << false << "identity";
    }
    void compressionIsAskedForOnlyWhenWanted()
    {
        QFETCH(bool, compress);
        QFETCH(QString, acceptEncoding);
        PeerProcess peer;
        QVERIFY(startEcho(peer, "polling"));
        SocketIoManager::Options options = quickOptions();
        options.compress = compress;
        SocketIoManager manager(httpUrl(peer), options);
        SocketIoSocket *socket = manager.socket("/calls");
        Recorder recorder;
        recorder.listen(socket, clientEvents + QStringList{"big"});
        socket->connectToServer();
        QTRY_COMPARE(recorder.count("connect"), 1);
        QVERIFY(peer.waitForEvent("engine-connection").value("acceptEncoding").toString().contains(acceptEncoding));
        // Compressed or not, a large answer arrives intact.
        QVERIFY(peer.command({{"cmd", "emitBig"}, {"event", "big"}, {"size", 300000}}));
        QTRY_COMPARE(recorder.count("big"), 1);
        QCOMPARE(recorder.itemsOf("big").first(), QJsonArray{QString(300000, QLatin1Char('x'))});
    }

    void loggingNeverShowsTheConnectParameters()
    {
        static QStringList lines;
        lines.clear();
        const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &text) {
            lines.append(text);
        });
        {
            PeerProcess peer;
            QVERIFY(startEcho(peer, {}));
            SocketIoManager::Options options = quickOptions();
            options.log = true;
            SocketIoManager manager(httpUrl(peer), options);
            SocketIoSocket *socket = manager.socket("/calls");
            Recorder recorder;
            recorder.listen(socket, clientEvents);
            socket->connectToServer();
            QTRY_COMPARE(recorder.count("connect"), 1);
            peer.waitForEvent("upgrade");
            peer.stop(); // a lost connection and failing attempts are logged too
            QTRY_VERIFY(recorder.count("error") >= 1);
            socket->disconnectFromServer();
        }
        qInstallMessageHandler(previous);
        QVERIFY(!lines.isEmpty());
        for (const QString &line : std::as_const(lines))
            QVERIFY2(!line.contains("secret-token-value"), qPrintable(line));
    }

    void connectsOverEveryTransport_data() { addTransportRows(); }
    void connectsOverEveryTransport()
    {
        QFETCH(QString, transports);
        PeerProcess peer;
        QVERIFY(startEcho(peer, transports));
        SocketIoManager manager(httpUrl(peer), quickOptions());
        SocketIoSocket *socket = manager.socket("/calls");
        Recorder recorder;
        recorder.listen(socket, clientEvents + QStringList{"echo"});

        QList<SocketIoSocket::Status> statuses;
        connect(socket, &SocketIoSocket::statusChanged, this, [&statuses](SocketIoSocket::Status s) { statuses.append(s); });
        QCOMPARE(socket->status(), SocketIoSocket::Status::NotConnected);
        socket->connectToServer();
        QTRY_COMPARE(recorder.count("connect"), 1);
        QCOMPARE(statuses, (QList{SocketIoSocket::Status::Connecting, SocketIoSocket::Status::Connected}));

        const QJsonObject engine = peer.waitForEvent("engine-connection");
        if (transports.isEmpty()) {
            QCOMPARE(engine.value("transport").toString(), QStringLiteral("polling"));
            QCOMPARE(peer.waitForEvent("upgrade").value("transport").toString(), QStringLiteral("websocket"));
        } else {
            QCOMPARE(engine.value("transport").toString(), transports);
        }

        socket->emitEvent("echo", {"after connect"});
        QTRY_COMPARE(recorder.count("echo"), 1);
        QCOMPARE(recorder.itemsOf("echo").first(), QJsonArray{"after connect"});
        if (transports.isEmpty())
            QVERIFY(peer.eventsOf("upgrade").size() == 1);
        QCOMPARE(recorder.count("error"), 0);
    }

    void eventsTravelBothWaysInOrder_data() { addTransportRows(); }
    void eventsTravelBothWaysInOrder()
    {
        QFETCH(QString, transports);
        PeerProcess peer;
        QVERIFY(startEcho(peer, transports));
        SocketIoManager manager(httpUrl(peer), quickOptions());
        SocketIoSocket *socket = manager.socket("/calls");
        Recorder recorder;
        recorder.listen(socket, clientEvents + QStringList{"echo", "big"});

        const QString megabyte(1 << 20, QLatin1Char('m'));
        const QJsonObject nested{{"level1", QJsonObject{{"level2", QJsonArray{1, 2.5, -0.125, true, false, QJsonValue::Null,
                                                                              QJsonObject{{"deep", "x"}}}}}},
                                 {"emptyObject", QJsonObject{}},
                                 {"emptyArray", QJsonArray{}},
                                 {"big", 9007199254740991.0}};
        const QString unicode = QString::fromUtf8("h\xc3\xa9llo \xe4\xb8\x96\xe7\x95\x8c \xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7 "
                                                  "\xf0\x9f\x8e\x89 e\xcc\x81 \xe2\x80\xa8 ")
                                + QChar(0x1e) + QStringLiteral("\" \\ / \n\t") + QChar(0);
        const QList<QJsonArray> sent{
            {1, "first"},
            {2, nested},
            {3, unicode, QJsonObject{{unicode, unicode}}},
            {4, megabyte},
            {5},
            {6, QJsonArray{QJsonArray{QJsonArray{}}}, "last"},
        };

        socket->connectToServer();
        QTRY_COMPARE(recorder.count("connect"), 1);
        // Straight after connecting: over the default transports this burst
        // crosses the move to WebSocket.
        for (const QJsonArray &items : sent)
            socket->emitEvent("echo", items);
        QTRY_COMPARE_WITH_TIMEOUT(recorder.count("echo"), sent.size(), 20000);
        QCOMPARE(recorder.itemsOf("echo"), sent);

        const QList<QJsonObject> received = peer.eventsOf("received");
        QCOMPARE(received.size(), sent.size());
        QCOMPARE(received.at(3).value("size").toInt(), QJsonDocument(QJsonArray{4, megabyte}).toJson(QJsonDocument::Compact).size());

        QVERIFY(peer.command({{"cmd", "emitBig"}, {"event", "big"}, {"size", 1 << 20}}));
        QTRY_COMPARE_WITH_TIMEOUT(recorder.count("big"), 1, 20000);
        QCOMPARE(recorder.itemsOf("big").first(), QJsonArray{QString(1 << 20, QLatin1Char('x'))});
        QCOMPARE(recorder.count("error"), 0);
    }

    void pollingRequestsStayWithinTheServerLimit()
    {
        // The server closes the session on a request above its limit; a
        // burst of events must be spread over several requests.
        PeerProcess peer;
        QVERIFY(startEcho(peer, "polling", {"MAX_PAYLOAD=250000"}));
        SocketIoManager manager(httpUrl(peer), quickOptions());
        SocketIoSocket *socket = manager.socket("/calls");
        Recorder recorder;
        recorder.listen(socket, clientEvents + QStringList{"echo"});
        socket->connectToServer();
        QTRY_COMPARE(recorder.count("connect"), 1);

        QList<QJsonArray> sent;
        for (int i = 0; i < 8; ++i)
            sent.append(QJsonArray{i, QString(100000, QChar(u'a' + i))});
        for (const QJsonArray &items : std::as_const(sent))
            socket->emitEvent("echo", items);
        QTRY_COMPARE_WITH_TIMEOUT(recorder.count("echo"), sent.size(), 20000);
        QCOMPARE(recorder.itemsOf("echo"), sent);
        QCOMPARE(recorder.count("reconnect"), 0);
    }

    void acknowledgementsGoBothWays_data() { addTransportRows(); }
    void acknowledgementsGoBothWays()
    {
        QFETCH(QString, transports);
        PeerProcess peer;
        QVERIFY(startEcho(peer, transports));
        SocketIoManager manager(httpUrl(peer), quickOptions());
        SocketIoSocket *socket = manager.socket("/calls");
        Recorder recorder;
        recorder.listen(socket, clientEvents);
        socket->on("question", [](const QJsonArray &items, const SocketIoAck &ack) {
            QVERIFY(ack.isRequested());
            ack.send({"answer", items.first()});
            ack.send({"a second answer is never sent"});
        });
        socket->connectToServer();
        QTRY_COMPARE(recorder.count("connect"), 1);

        QList<QJsonArray> answers;
        socket->emitWithAck("ask", {"what", 1}, 0ms, [&answers](const QJsonArray &items) { answers.append(items); });
        socket->emitWithAck("silent", {}, 300ms, [&answers](const QJsonArray &items) { answers.append(items); });
        QTRY_COMPARE(answers.size(), 2);
        QCOMPARE(answers.at(0), (QJsonArray{QJsonObject{{"got", QJsonArray{"what", 1}}}}));
        QCOMPARE(answers.at(1), QJsonArray{SocketIoSocket::noAck()});

        QVERIFY(peer.command({{"cmd", "emitWithAck"}, {"event", "question"}, {"args", QJsonArray{42}}}));
        const QJsonObject response = peer.waitForEvent("ack-response");
        QCOMPARE(response.value("err"), QJsonValue(QJsonValue::Null));
        QCOMPARE(response.value("response").toArray(), (QJsonArray{"answer", 42}));
    }

    void pendingAcknowledgementsEndWithTheConnection()
    {
        PeerProcess peer;
        QVERIFY(startEcho(peer, {}));
        SocketIoManager manager(httpUrl(peer), quickOptions());
        SocketIoSocket *socket = manager.socket("/calls");
        Recorder recorder;
        recorder.listen(socket, clientEvents);
        socket->connectToServer();
        QTRY_COMPARE(recorder.count("connect"), 1);

        QList<QJsonArray> answers;
        socket->emitWithAck("silent", {}, 0ms, [&answers](const QJsonArray &items) { answers.append(items); });
        peer.waitForEvent("received", {{"event", "silent"}});
        socket->disconnectFromServer();
        QCOMPARE(answers, QList<QJsonArray>{QJsonArray{SocketIoSocket::noAck()}});

        // Not connected: refused at once, with the error and the callback.
        socket->emitWithAck("ask", {}, 0ms, [&answers](const QJsonArray &items) { answers.append(items); });
        QCOMPARE(answers.size(), 2);
        QCOMPARE(recorder.itemsOf("error").last(), QJsonArray{"Tried emitting ask when not connected"});
    }

    void namespaceRefusalReachesErrorHandlers_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("data");
        QTest::addColumn<QJsonArray>("items");
        QTest::newRow("message only") << "Authentication error: invalid token" << QString()
                                      << QJsonArray{"Authentication error: invalid token"};
        QTest::newRow("message and data") << "unauthorized" << R"({"reason":"expired"})"
                                          << QJsonArray{"unauthorized", QJsonObject{{"reason", "expired"}}};
    }
    void namespaceRefusalReachesErrorHandlers()
    {
        QFETCH(QString, message);
        QFETCH(QString, data);
        QFETCH(QJsonArray, items);
        PeerProcess peer;
        QStringList env{"REJECT_MESSAGE=" + message};
        if (!data.isEmpty())
            env.append("REJECT_DATA=" + data);
        QVERIFY(peer.start("socketio-reject.js", {}, 0, env));
        SocketIoManager manager(httpUrl(peer), quickOptions());
        SocketIoSocket *socket = manager.socket("/calls");
        Recorder recorder;
        recorder.listen(socket, clientEvents);

        socket->connectToServer();
        QTRY_COMPARE(recorder.count("error"), 1);
        QCOMPARE(recorder.itemsOf("error").first(), items);
        QCOMPARE(socket->status(), SocketIoSocket::Status::Disconnected);
        // The server said no: asking again on its own would only hammer it.
        QTest::qWait(2500);
        QCOMPARE(peer.eventsOf("middleware").size(), 1);
        QCOMPARE(recorder.events(), QStringList{"error"});
    }

    // A refusal is also told as its own signal, ahead of the error handlers.
    void namespaceRefusalIsSignalled()
    {
        PeerProcess peer;
        QVERIFY(peer.start("socketio-reject.js", {}, 0, {"REJECT_MESSAGE=invalid token"}));
        SocketIoManager manager(httpUrl(peer), quickOptions());
        SocketIoSocket *socket = manager.socket("/calls");
        QStringList order;
        connect(socket, &SocketIoSocket::refused, this, [&order](const QJsonArray &items) {
            order.append("refused " + items.first().toString());
        });
        socket->on("error", [&order](const QJsonArray &items) { order.append("error " + items.first().toString()); });
        socket->connectToServer();
        QTRY_COMPARE(order.size(), 2);
        QCOMPARE(order, QStringList({"refused invalid token", "error invalid token"}));
    }

    // Every reconnection asks for its connect parameters first (a token may
    // have expired while the server was away); an attempt without any is
    // skipped and the next one follows.
    void reconnectionAsksForConnectParameters()
    {
        PeerProcess peer;
        QVERIFY(startEcho(peer, {}));
        const quint16 port = peer.port();
        SocketIoManager::Options options = quickOptions();
        options.reconnectWait = std::chrono::milliseconds(100);
        options.reconnectWaitMax = std::chrono::milliseconds(200);
        SocketIoManager manager(httpUrl(peer), options);
        int asked = 0;
        QList<SocketIoManager::ConnectParamsCallback> later;
        manager.setReconnectParamsProvider([&](const SocketIoManager::ConnectParamsCallback &answer) {
            ++asked;
            if (asked == 1)
                answer(std::nullopt);
            else
                later.append(answer);
        });
        SocketIoSocket *socket = manager.socket("/calls");
        Recorder recorder;
        recorder.listen(socket, clientEvents);
        socket->connectToServer();
        QTRY_COMPARE(recorder.count("connect"), 1);
        QCOMPARE(asked, 0);
        QCOMPARE(queryOf(peer.waitForEvent("connection")).value("token").toString(), QStringLiteral("secret-token-value"));

        peer.stop();
        QVERIFY(startEcho(peer, {}, {}, port));
        QTRY_COMPARE_WITH_TIMEOUT(later.size(), 1, 15000);
        QCOMPARE(asked, 2);
        QVERIFY(recorder.itemsOf("error").contains(QJsonArray{"no connect parameters"}));
        QTest::qWait(300);
        QCOMPARE(asked, 2); // nothing more while the answer is awaited
        QCOMPARE(recorder.count("connect"), 1);

        later.first()(SocketIoManager::ConnectParams{{"token", "renewed-token"}});
        QTRY_COMPARE_WITH_TIMEOUT(recorder.count("connect"), 2, 15000);
        // The peer's report can come after the client's own "connect".
        QCOMPARE(queryOf(peer.waitForEvent("connection")).value("token").toString(), QStringLiteral("renewed-token"));
        // An answer after leaving is ignored.
        socket->disconnectFromServer();
        later.first()(SocketIoManager::ConnectParams{{"token", "too-late"}});
        QTest::qWait(300);
        QCOMPARE(peer.eventsOf("connection").size(), 1);
    }

    void restartedServerGivesReconnectThenConnect()
    {
        PeerProcess peer;
        QVERIFY(startEcho(peer, {}));
        const quint16 port = peer.port();
        SocketIoManager manager(httpUrl(peer), quickOptions());
        SocketIoSocket *socket = manager.socket("/calls");
        Recorder recorder;
        recorder.listen(socket, clientEvents + QStringList{"echo"});
        QList<SocketIoSocket::Status> statuses;
        connect(socket, &SocketIoSocket::statusChanged, this, [&statuses](SocketIoSocket::Status s) { statuses.append(s); });

        socket->connectToServer();
        QTRY_COMPARE(recorder.count("connect"), 1);
        peer.waitForEvent("upgrade");

        peer.stop();
        QTRY_COMPARE(recorder.count("reconnect"), 1);
        QCOMPARE(socket->status(), SocketIoSocket::Status::Connecting);
        // While away, emits are refused, not queued.
        socket->emitEvent("echo", {"while away"});
        QCOMPARE(recorder.itemsOf("error").last(), QJsonArray{"Tried emitting echo when not connected"});

        QVERIFY(startEcho(peer, {}, {}, port));
        QTRY_COMPARE_WITH_TIMEOUT(recorder.count("connect"), 2, 15000);
        QCOMPARE(queryOf(peer.waitForEvent("connection")).value("token").toString(), QStringLiteral("secret-token-value"));
        socket->emitEvent("echo", {"back again"});
        QTRY_COMPARE(recorder.count("echo"), 1);
        QCOMPARE(recorder.itemsOf("echo").first(), QJsonArray{"back again"});
        QCOMPARE(peer.eventsOf("received").size(), 1);

        // connect, reconnect, the refused emit, any failed attempts, connect.
        QStringList lifecycle = recorder.events();
        lifecycle.removeAll("echo");
        QCOMPARE(lifecycle.mid(0, 3), (QStringList{"connect", "reconnect", "error"}));
        QCOMPARE(lifecycle.last(), QStringLiteral("connect"));
        QCOMPARE(lifecycle.count("connect"), 2);
        QCOMPARE(recorder.count("disconnect"), 0);
        for (const QJsonArray &error : recorder.itemsOf("error")) {
            const QString text = error.first().toString();
            QVERIFY2(!text.contains("JWT") && !text.contains("token") && !text.contains("unauthorized"), qPrintable(text));
        }
        QCOMPARE(statuses, (QList{SocketIoSocket::Status::Connecting, SocketIoSocket::Status::Connected,
                                  SocketIoSocket::Status::Connecting, SocketIoSocket::Status::Connected}));
    }

    void unreachableServerIsTriedUntilItAnswers()
    {
        const quint16 port = unusedPort();
        SocketIoManager manager(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)), quickOptions());
        SocketIoSocket *socket = manager.socket("/calls");
        Recorder recorder;
        recorder.listen(socket, clientEvents);
        socket->connectToServer();
        QTRY_VERIFY(recorder.count("error") >= 1);
        QCOMPARE(socket->status(), SocketIoSocket::Status::Connecting);

        PeerProcess peer;
        QVERIFY(startEcho(peer, {}, {}, port));
        QTRY_COMPARE_WITH_TIMEOUT(recorder.count("connect"), 1, 15000);
        QCOMPARE(recorder.count("reconnect"), 0);
    }

    void serverDisconnectIsFinal_data()
    {
        QTest::addColumn<bool>("closeConnection");
        QTest::newRow("namespace only") << false;
        QTest::newRow("whole connection") << true;
    }
    void serverDisconnectIsFinal()
    {
        QFETCH(bool, closeConnection);
        PeerProcess peer;
        QVERIFY(startEcho(peer, {}));
        SocketIoManager manager(httpUrl(peer), quickOptions());
        SocketIoSocket *socket = manager.socket("/calls");
        Recorder recorder;
        recorder.listen(socket, clientEvents);
        socket->connectToServer();
        QTRY_COMPARE(recorder.count("connect"), 1);

        QVERIFY(peer.command({{"cmd", "disconnect"}, {"close", closeConnection}}));
        QTRY_COMPARE(recorder.count("disconnect"), 1);
        QCOMPARE(recorder.itemsOf("disconnect").first(), QJsonArray{"io server disconnect"});
        QCOMPARE(socket->status(), SocketIoSocket::Status::Disconnected);
        // Longer than the first reconnection delay can be.
        QTest::qWait(2500);
        QCOMPARE(peer.eventsOf("engine-connection").size(), 1);
        QCOMPARE(recorder.events(), (QStringList{"connect", "disconnect"}));
    }

    // On every transport the server hears the namespace leave before the
    // connection closes (a poll cut short ahead of the goodbye ended it as a
    // transport error).
    void clientDisconnectLeavesAndCanComeBack_data() { addTransportRows(); }
    void clientDisconnectLeavesAndCanComeBack()
    {
        QFETCH(QString, transports);
        PeerProcess peer;
        QVERIFY(startEcho(peer, transports));
        SocketIoManager manager(httpUrl(peer), quickOptions());
        SocketIoSocket *socket = manager.socket("/calls");
        Recorder recorder;
        recorder.listen(socket, clientEvents + QStringList{"echo"});
        socket->connectToServer();
        QTRY_COMPARE(recorder.count("connect"), 1);
        if (transports.isEmpty())
            peer.waitForEvent("upgrade");

        socket->disconnectFromServer();
        QCOMPARE(socket->status(), SocketIoSocket::Status::Disconnected);
        QCOMPARE(recorder.itemsOf("disconnect"), QList<QJsonArray>{QJsonArray{"io client disconnect"}});
        QCOMPARE(peer.waitForEvent("disconnect").value("reason").toString(), QStringLiteral("client namespace disconnect"));

        socket->connectToServer();
        QTRY_COMPARE(recorder.count("connect"), 2);
        QCOMPARE(peer.eventsOf("engine-connection").size(), 2);
        socket->emitEvent("echo", {"again"});
        QTRY_COMPARE(recorder.count("echo"), 1);
    }

    void nothingIsQueuedWhileNotConnected()
    {
        PeerProcess peer;
        QVERIFY(startEcho(peer, {}));
        SocketIoManager manager(httpUrl(peer), quickOptions());
        SocketIoSocket *socket = manager.socket("/calls");
        Recorder recorder;
        recorder.listen(socket, clientEvents + QStringList{"echo"});

        socket->emitEvent("initializeSession", {QJsonObject{{"direction", "outbound"}}});
        QCOMPARE(recorder.itemsOf("error"), QList<QJsonArray>{QJsonArray{"Tried emitting initializeSession when not connected"}});
        socket->connectToServer();
        socket->emitEvent("echo", {"while connecting"});
        QCOMPARE(recorder.count("error"), 2);
        QTRY_COMPARE(recorder.count("connect"), 1);
        socket->emitEvent("echo", {"connected"});
        QTRY_COMPARE(recorder.count("echo"), 1);
        QCOMPARE(recorder.itemsOf("echo").first(), QJsonArray{"connected"});
        QCOMPARE(peer.eventsOf("received").size(), 1);
    }

    void handlersRunOnTheMainThread()
    {
        PeerProcess peer;
        QVERIFY(startEcho(peer, {}));
        SocketIoManager manager(httpUrl(peer), quickOptions());
        SocketIoSocket *socket = manager.socket("/calls");
        Recorder recorder;
        recorder.listen(socket, clientEvents + QStringList{"echo"});

        // From a worker while not connected: the refusal still reaches the
        // handlers on the main thread.
        std::unique_ptr<QThread> early(QThread::create([socket] { socket->emitEvent("echo", {"too early"}); }));
        early->start();
        QVERIFY(early->wait(5000));
        QTRY_COMPARE(recorder.count("error"), 1);

        socket->connectToServer();
        QTRY_COMPARE(recorder.count("connect"), 1);
        std::unique_ptr<QThread> worker(QThread::create([socket] {
            for (int i = 0; i < 20; ++i)
                socket->emitEvent("echo", {i});
        }));
        worker->start();
        QVERIFY(worker->wait(5000));
        QTRY_COMPARE(recorder.count("echo"), 20);
        for (int i = 0; i < 20; ++i)
            QCOMPARE(recorder.itemsOf("echo").at(i), QJsonArray{i});
        for (const Recorder::Entry &entry : std::as_const(recorder.entries))
            QVERIFY2(entry.onMainThread, qPrintable(entry.event));
    }

    void silentServerIsDetectedWithinTheHeartbeat_data()
    {
        QTest::addColumn<QString>("transports");
        QTest::newRow("websocket") << QString();
        QTest::newRow("polling") << QStringLiteral("polling");
    }
    void silentServerIsDetectedWithinTheHeartbeat()
    {
        QFETCH(QString, transports);
        // Wide enough that a loaded machine's late pings are not taken for silence.
        constexpr int pingInterval = 1000;
        constexpr int pingTimeout = 1000;
        PeerProcess peer;
        QStringList env{QStringLiteral("PING_INTERVAL=%1").arg(pingInterval), QStringLiteral("PING_TIMEOUT=%1").arg(pingTimeout)};
        if (!transports.isEmpty())
            env.append("TRANSPORTS=" + transports);
        QVERIFY(peer.start("socketio-blackhole.js", {}, 0, env));
        SocketIoManager::Options options = quickOptions();
        options.connectTimeout = 1000ms;
        SocketIoManager manager(httpUrl(peer), options);
        SocketIoSocket *socket = manager.socket("/calls");
        Recorder recorder;
        recorder.listen(socket, clientEvents + QStringList{"echo"});
        socket->connectToServer();
        QTRY_COMPARE(recorder.count("connect"), 1);
        if (transports.isEmpty())
            peer.waitForEvent("upgrade");
        // A few heartbeats pass while the server answers.
        QTest::qWait(3 * pingInterval);
        QCOMPARE(recorder.count("reconnect"), 0);

        QElapsedTimer silence;
        QVERIFY(peer.command({{"cmd", "freeze"}}));
        silence.start();
        QTRY_COMPARE_WITH_TIMEOUT(recorder.count("reconnect"), 1, 5000);
        const qint64 detectedAfter = silence.elapsed();
        // The last ping came before the silence began, so the dead connection
        // is declared at most pingInterval + pingTimeout after it (plus the
        // scheduling slack of a loaded test machine).
        QVERIFY2(detectedAfter <= pingInterval + pingTimeout + 1000, qPrintable(QString::number(detectedAfter)));
        QCOMPARE(recorder.itemsOf("reconnect").first(), QJsonArray{"ping timeout"});

        // Attempts into the silence time out and are retried until the network is back.
        QTRY_VERIFY_WITH_TIMEOUT(recorder.itemsOf("error").contains(QJsonArray{"connection timeout"}), 5000);
        QVERIFY(peer.command({{"cmd", "thaw"}}));
        QTRY_COMPARE_WITH_TIMEOUT(recorder.count("connect"), 2, 15000);
        socket->emitEvent("echo", {"alive"});
        QTRY_COMPARE(recorder.count("echo"), 1);
    }

    void secureConnectionsWork()
    {
        LQ_REQUIRE(!QStandardPaths::findExecutable("openssl").isEmpty(), "openssl is needed to make the test certificate");
        QTemporaryDir dir;
        const QString cert = dir.filePath("cert.pem");
        const QString key = dir.filePath("key.pem");
        QVERIFY(makeCertificate(cert, key));

        // Trust the test certificate for this process only.
        const QSslConfiguration previous = QSslConfiguration::defaultConfiguration();
        QSslConfiguration trusting = previous;
        trusting.addCaCertificates(cert);
        QSslConfiguration::setDefaultConfiguration(trusting);
        const auto restore = qScopeGuard([&previous] { QSslConfiguration::setDefaultConfiguration(previous); });

        PeerProcess peer;
        QVERIFY(peer.start("socketio-tls.js", {}, 0, {"TLS_CERT=" + cert, "TLS_KEY=" + key}));
        SocketIoManager manager(QUrl(QStringLiteral("https://127.0.0.1:%1").arg(peer.port())), quickOptions());
        SocketIoSocket *socket = manager.socket("/calls");
        Recorder recorder;
        recorder.listen(socket, clientEvents + QStringList{"echo"});
        socket->connectToServer();
        QTRY_COMPARE_WITH_TIMEOUT(recorder.count("connect"), 1, 10000);
        QCOMPARE(peer.waitForEvent("upgrade").value("transport").toString(), QStringLiteral("websocket"));
        socket->emitEvent("echo", {"over tls"});
        QTRY_COMPARE(recorder.count("echo"), 1);
        QCOMPARE(recorder.count("error"), 0);
    }

    void untrustedCertificateIsRefused()
    {
        LQ_REQUIRE(!QStandardPaths::findExecutable("openssl").isEmpty(), "openssl is needed to make the test certificate");
        QTemporaryDir dir;
        const QString cert = dir.filePath("cert.pem");
        const QString key = dir.filePath("key.pem");
        QVERIFY(makeCertificate(cert, key));
        PeerProcess peer;
        QVERIFY(peer.start("socketio-tls.js", {}, 0, {"TLS_CERT=" + cert, "TLS_KEY=" + key}));
        SocketIoManager manager(QUrl(QStringLiteral("https://127.0.0.1:%1").arg(peer.port())), quickOptions());
        SocketIoSocket *socket = manager.socket("/calls");
        Recorder recorder;
        recorder.listen(socket, clientEvents);
        socket->connectToServer();
        QTRY_VERIFY(recorder.count("error") >= 1);
        QCOMPARE(recorder.count("connect"), 0);
        QVERIFY(peer.eventsOf("engine-connection").isEmpty());
        socket->disconnectFromServer();
    }

    void managerCanBeReplacedFromAHandler()
    {
        PeerProcess peer;
        QVERIFY(startEcho(peer, {}));
        auto *manager = new SocketIoManager(httpUrl(peer), quickOptions());
        SocketIoSocket *socket = manager->socket("/calls");
        bool connected = false;
        socket->on("connect", [&connected, &manager](const QJsonArray &) {
            connected = true;
            delete manager; // the way a controller drops its old manager
            manager = nullptr;
        });
        socket->on("connect", [](const QJsonArray &) { QFAIL("ran after the manager was gone"); });
        socket->connectToServer();
        QTRY_VERIFY(connected);
        QVERIFY(!manager);
        // Whatever the dropped connection left queued must find nothing dangling.
        QTest::qWait(500);
        SocketIoManager next(httpUrl(peer), quickOptions());
        Recorder recorder;
        recorder.listen(next.socket("/calls"), clientEvents);
        next.socket("/calls")->connectToServer();
        QTRY_COMPARE(recorder.count("connect"), 1);
    }
};

QTEST_GUILESS_MAIN(SocketIoClientTest)
#include "tst_socketioclient.moc"
