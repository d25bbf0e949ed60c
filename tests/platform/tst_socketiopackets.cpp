// The wire formats of Engine.IO and Socket.IO, the endpoint address and the
// reconnection delays, without a network.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include "platform/socketio/engineioclient.h"
#include "platform/socketio/enginehandshake.h"
#include "platform/socketio/enginepacket.h"
#include "platform/socketio/reconnectbackoff.h"
#include "platform/socketio/socketpacket.h"

using namespace std::chrono_literals;

Q_DECLARE_METATYPE(EnginePacket)
Q_DECLARE_METATYPE(SocketPacket)

namespace {

// Wraps EnginePacket::text so table rows stay short; data defaults to empty, as in the bare ping
// and noop packets.
EnginePacket textPacket(EnginePacket::Type type, const QByteArray &data = {})
{
    return EnginePacket::text(type, data);
}

// Wraps the text in brackets and takes the single element back out, so a bare string or number
// parses as well as an object or array.
QJsonValue json(const char *text)
{
    return QJsonDocument::fromJson(QByteArray("[") + text + "]").array().first();
}

// Builds a packet field by field. Rows pass id -1 for "no ack id" and leave attachments at 0
// except for binary events.
SocketPacket socketPacket(SocketPacket::Type type, const QString &nsp, qint64 id, const QJsonValue &data,
                          int attachments = 0)
{
    // Every field the decode test compares is assigned below, so no default member value can leak
    // into the expected packet.
    SocketPacket packet;
    packet.type = type;
    packet.nsp = nsp;
    packet.id = id;
    packet.data = data;
    packet.attachments = attachments;
    return packet;
}

} // namespace

// Each test pairs a _data slot filling a QTest table with a slot that QFETCHes one row at a time.
// Packets are compared both after decoding and after encoding again.
class SocketIoPacketsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Engine.IO payloads hold one or more records split by the 0x1e byte; each record is a type
    // digit followed by its data.
    void enginePayloadDecodes_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QList<EnginePacket>>("packets");

        QTest::newRow("open") << QByteArray(R"(0{"sid":"a"})")
                              << QList{textPacket(EnginePacket::Type::Open, R"({"sid":"a"})")};
        // Two records on one payload: a ping with no data, then message "hello".
        QTest::newRow("ping and message") << QByteArray("2\x1e" "4hello")
                                          << QList{textPacket(EnginePacket::Type::Ping),
                                                   textPacket(EnginePacket::Type::Message, "hello")};
        // Non-ASCII UTF-8 bytes must reach the message data byte for byte, with no re-encoding.
        QTest::newRow("utf-8 untouched") << QByteArray("4\"h\xc3\xa9 \xf0\x9f\x98\x80\"")
                                         << QList{textPacket(EnginePacket::Type::Message, "\"h\xc3\xa9 \xf0\x9f\x98\x80\"")};
        // A record starting with 'b' carries base64 binary data; this row pairs "AQID" with the
        // three bytes 01 02 03.
        QTest::newRow("binary as base64") << QByteArray("bAQID\x1e" "6")
                                          << QList{EnginePacket::binaryMessage(QByteArray("\x01\x02\x03")),
                                                   textPacket(EnginePacket::Type::Noop)};
        QTest::newRow("probe pong") << QByteArray("3probe") << QList{textPacket(EnginePacket::Type::Pong, "probe")};
    }
    // Decoding must succeed and match the row, and encodePayload must then rebuild exactly the
    // original bytes, separators included.
    void enginePayloadDecodes()
    {
        QFETCH(QByteArray, payload);
        QFETCH(QList<EnginePacket>, packets);
        const auto decoded = EnginePacket::decodePayload(payload);
        QVERIFY(decoded);
        QCOMPARE(*decoded, packets);
        QCOMPARE(EnginePacket::encodePayload(packets), payload);
    }

    // None of these may decode: an absent body, a type digit outside the known set, a non-digit
    // start, bad base64, or an empty record.
    void enginePayloadRefusesMalformedBodies_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("unknown type") << QByteArray("7hello");
        QTest::newRow("not a digit") << QByteArray("xhello");
        // A trailing separator leaves an empty last record, which is refused rather than dropped.
        QTest::newRow("empty record after separator") << QByteArray("4a\x1e");
        QTest::newRow("empty record between") << QByteArray("4a\x1e\x1e" "4b");
        QTest::newRow("bad base64") << QByteArray("b***");
    }
    void enginePayloadRefusesMalformedBodies()
    {
        QFETCH(QByteArray, payload);
        QVERIFY(!EnginePacket::decodePayload(payload));
    }

    // Socket.IO text is a type digit, then for binary packets an attachment count ending in '-',
    // then a namespace ending in ',' unless it is "/", then an optional decimal ack id, then JSON.
    void socketPacketDecodes_data()
    {
        QTest::addColumn<QByteArray>("wire");
        QTest::addColumn<SocketPacket>("packet");
        using T = SocketPacket::Type;

        QTest::newRow("connect reply") << QByteArray(R"(0/calls,{"sid":"abc"})")
                                       << socketPacket(T::Connect, "/calls", -1, json(R"({"sid":"abc"})"));
        // A bare "0" means the main namespace "/" with no payload, which the decoder reports as an
        // undefined QJsonValue.
        QTest::newRow("connect, main namespace") << QByteArray("0") << socketPacket(T::Connect, "/", -1, QJsonValue::Undefined);
        QTest::newRow("disconnect") << QByteArray("1/calls,") << socketPacket(T::Disconnect, "/calls", -1, QJsonValue::Undefined);
        QTest::newRow("event, main namespace") << QByteArray(R"(2["hello",1,{"a":[true,null]}])")
                                               << socketPacket(T::Event, "/", -1, json(R"(["hello",1,{"a":[true,null]}])"));
        // The digits between the namespace comma and the JSON become the ack id: 12 here.
        QTest::newRow("event with ack id") << QByteArray(R"(2/calls,12["ask"])")
                                           << socketPacket(T::Event, "/calls", 12, json(R"(["ask"])"));
        QTest::newRow("ack") << QByteArray(R"(3/calls,7["ok",{"n":2}])")
                             << socketPacket(T::Ack, "/calls", 7, json(R"(["ok",{"n":2}])"));
        QTest::newRow("connect error object")
            << QByteArray(R"(4/calls,{"message":"Authentication error","data":{"code":401}})")
            << socketPacket(T::ConnectError, "/calls", -1, json(R"({"message":"Authentication error","data":{"code":401}})"));
        // A connect error payload may be a plain JSON string as well as an object.
        QTest::newRow("connect error string") << QByteArray(R"(4/calls,"Not authorized")")
                                              << socketPacket(T::ConnectError, "/calls", -1, QJsonValue("Not authorized"));
        // "51-" reads as type 5 with one attachment; the placeholder object stays in the data
        // untouched.
        QTest::newRow("binary event") << QByteArray(R"(51-/calls,["file",{"_placeholder":true,"num":0}])")
                                      << socketPacket(T::BinaryEvent, "/calls", -1,
                                                      json(R"(["file",{"_placeholder":true,"num":0}])"), 1);
        QTest::newRow("event name with unicode") << QByteArray("2[\"\xc3\xa9v\xc3\xa9nement\"]")
                                                 << socketPacket(T::Event, "/", -1, QJsonArray{QString::fromUtf8("\xc3\xa9v\xc3\xa9nement")});
    }
    // Each field is compared on its own first, so a failure names the field that differs before
    // the whole packet is checked.
    void socketPacketDecodes()
    {
        QFETCH(QByteArray, wire);
        QFETCH(SocketPacket, packet);
        QString error;
        const auto decoded = SocketPacket::decode(wire, &error);
        QVERIFY2(decoded, qPrintable(error));
        QCOMPARE(decoded->type, packet.type);
        QCOMPARE(decoded->nsp, packet.nsp);
        QCOMPARE(decoded->id, packet.id);
        QCOMPARE(decoded->attachments, packet.attachments);
        QCOMPARE(decoded->data, packet.data);
        // What we send must read back the same.
        QCOMPARE(SocketPacket::decode(packet.encode()), std::optional<SocketPacket>(packet));
    }

    // Every row must fail and also fill in the error text, which the test checks is not empty.
    void socketPacketRefusesMalformed_data()
    {
        QTest::addColumn<QByteArray>("wire");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("unknown type") << QByteArray("7[\"a\"]");
        QTest::newRow("event not an array") << QByteArray(R"(2{"a":1})");
        QTest::newRow("event without name") << QByteArray("2[]");
        QTest::newRow("event name not a string") << QByteArray("2[1,2]");
        // An event needs an array payload; a namespace followed by nothing is refused.
        QTest::newRow("event without payload") << QByteArray("2/calls,");
        // An ack without digits before its JSON is refused, as acks only make sense with an id.
        QTest::newRow("ack without id") << QByteArray("3/calls,[\"ok\"]");
        QTest::newRow("connect with an array") << QByteArray("0/calls,[1]");
        QTest::newRow("disconnect with payload") << QByteArray("1/calls,{}");
        QTest::newRow("broken json") << QByteArray("2[\"a\"");
        // Anything after the first JSON value is refused, so the payload must be exactly one
        // value.
        QTest::newRow("two json values") << QByteArray("2[\"a\"],[\"b\"]");
        QTest::newRow("two scalars") << QByteArray("4\"a\",\"b\"");
        // 9007199254740992 is 2^53, past the point where a double holds every integer exactly, so
        // the decoder refuses an id that large.
        QTest::newRow("id beyond exact numbers") << QByteArray("2/calls,9007199254740992[\"a\"]");
        // A binary packet must begin with a digit count; a '-' with no digits before it is
        // refused.
        QTest::newRow("binary without count") << QByteArray("5-[\"a\"]");
        // A count that runs straight into JSON without the '-' terminator is refused.
        QTest::newRow("binary count unterminated") << QByteArray("51[\"a\"]");
        QTest::newRow("binary count absurd") << QByteArray("5999999999-[\"a\"]");
    }
    // Passing an error pointer makes decode report why it refused, and the test demands a reason
    // for every row.
    void socketPacketRefusesMalformed()
    {
        QFETCH(QByteArray, wire);
        QString error;
        QVERIFY(!SocketPacket::decode(wire, &error));
        QVERIFY(!error.isEmpty());
    }

    // Encoding tables check the exact bytes sent to the server, not just that they read back.
    void socketPacketEncodes_data()
    {
        QTest::addColumn<SocketPacket>("packet");
        QTest::addColumn<QByteArray>("wire");
        using T = SocketPacket::Type;
        // A named namespace keeps its trailing comma even with no payload, while "/" is left out
        // entirely, as the next row shows.
        QTest::newRow("namespace connect") << socketPacket(T::Connect, "/calls", -1, QJsonValue::Undefined) << QByteArray("0/calls,");
        QTest::newRow("main namespace connect") << socketPacket(T::Connect, "/", -1, QJsonValue::Undefined) << QByteArray("0");
        QTest::newRow("event without items") << socketPacket(T::Event, "/calls", -1, QJsonArray{"getAgentModeStatus"})
                                             << QByteArray(R"(2/calls,["getAgentModeStatus"])");
        // Control characters are written as JSON escapes, so the 0x1e record separator never
        // appears raw inside a payload and cannot split the Engine.IO record.
        QTest::newRow("event with ack")
            << socketPacket(T::Event, "/calls", 3, QJsonArray{"ask", QJsonObject{{"k", "v\u001e\n\""}}})
            << QByteArray("2/calls,3[\"ask\",{\"k\":\"v\\u001e\\n\\\"\"}]");
        // Ack id 0 is written as "0" right after the type, since only -1 means "no id".
        QTest::newRow("ack") << socketPacket(T::Ack, "/", 0, QJsonArray{}) << QByteArray("30[]");
    }
    void socketPacketEncodes()
    {
        QFETCH(SocketPacket, packet);
        QFETCH(QByteArray, wire);
        QCOMPARE(packet.encode(), wire);
    }

    // Only rows marked valid have their fields checked; for the others the numeric columns are
    // placeholders that are never fetched.
    void handshakeReadsTheOpenPacket_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("pingInterval");
        QTest::addColumn<qint64>("maxPayload");
        QTest::newRow("full") << QByteArray(R"({"sid":"s1","upgrades":["websocket"],"pingInterval":25000,"pingTimeout":20000,"maxPayload":1000000})")
                              << true << 25000 << qint64(1000000);
        // A missing maxPayload comes back as 0, which the test accepts as "no limit".
        QTest::newRow("no upgrades, no limit") << QByteArray(R"({"sid":"s1","upgrades":[],"pingInterval":300,"pingTimeout":200})")
                                               << true << 300 << qint64(0);
        QTest::newRow("no sid") << QByteArray(R"({"pingInterval":300,"pingTimeout":200})") << false << 0 << qint64(0);
        QTest::newRow("empty sid") << QByteArray(R"({"sid":"","pingInterval":300,"pingTimeout":200})") << false << 0 << qint64(0);
        QTest::newRow("interval missing") << QByteArray(R"({"sid":"s","pingTimeout":200})") << false << 0 << qint64(0);
        // pingInterval must be a whole, non-negative number no larger than a day; negative,
        // fractional, 1e12 ms and string values all fail.
        QTest::newRow("interval negative") << QByteArray(R"({"sid":"s","pingInterval":-1,"pingTimeout":200})") << false << 0 << qint64(0);
        QTest::newRow("interval fractional") << QByteArray(R"({"sid":"s","pingInterval":1.5,"pingTimeout":200})") << false << 0 << qint64(0);
        QTest::newRow("interval beyond a day") << QByteArray(R"({"sid":"s","pingInterval":1e12,"pingTimeout":200})") << false << 0 << qint64(0);
        QTest::newRow("interval a string") << QByteArray(R"({"sid":"s","pingInterval":"300","pingTimeout":200})") << false << 0 << qint64(0);
        QTest::newRow("not an object") << QByteArray(R"(["sid"])") << false << 0 << qint64(0);
    }
    // bool(handshake) must equal the valid column, so both rejecting a good open packet and
    // accepting a bad one fail the test.
    void handshakeReadsTheOpenPacket()
    {
        QFETCH(QByteArray, data);
        QFETCH(bool, valid);
        const auto handshake = EngineHandshake::fromJson(data);
        QCOMPARE(bool(handshake), valid);
        // Invalid rows stop here because there is no handshake to read fields from.
        if (!valid)
            return;
        QFETCH(int, pingInterval);
        QFETCH(qint64, maxPayload);
        QCOMPARE(handshake->sid, QStringLiteral("s1"));
        QCOMPARE(handshake->pingInterval, pingInterval);
        QCOMPARE(handshake->maxPayload, maxPayload);
    }

    // The endpoint keeps the server host and port, swaps any given path for /socket.io/, and picks
    // the scheme from the transport: https or http for polling, wss for websocket.
    void endpointCarriesTheConnectParameters_data()
    {
        QTest::addColumn<QUrl>("server");
        QTest::addColumn<QString>("transport");
        QTest::addColumn<QString>("expected");
        QTest::newRow("https polling") << QUrl("https://api.example.com") << "polling"
                                       << "https://api.example.com/socket.io/?token=a%2Bb%2F%3D%20%26c%23%C3%A9&zudiId=u1&EIO=4&transport=polling";
        QTest::newRow("https websocket") << QUrl("https://api.example.com:8443/ignored/path") << "websocket"
                                         << "wss://api.example.com:8443/socket.io/?token=a%2Bb%2F%3D%20%26c%23%C3%A9&zudiId=u1&EIO=4&transport=websocket";
        QTest::newRow("ws given, polling") << QUrl("ws://127.0.0.1:3000") << "polling"
                                           << "http://127.0.0.1:3000/socket.io/?token=a%2Bb%2F%3D%20%26c%23%C3%A9&zudiId=u1&EIO=4&transport=polling";
    }
    void endpointCarriesTheConnectParameters()
    {
        QFETCH(QUrl, server);
        QFETCH(QString, transport);
        QFETCH(QString, expected);
        // The token holds '+', '/', '=', space, '&', '#' and é, all of which must come out
        // percent-encoded. The caller's "sid" and "EIO" entries are dropped and overridden:
        // expected URLs carry no sid and always EIO=4.
        const QMap<QString, QString> params{{"token", QString::fromUtf8("a+b/= &c#\xc3\xa9")},
                                            {"zudiId", "u1"},
                                            {"sid", "forged"},
                                            {"EIO", "3"}};
        // Compares the fully encoded URL text, so both the escaping and the query order are fixed
        // by the expected string.
        QCOMPARE(QString::fromLatin1(EngineIoClient::endpoint(server, params, transport).toEncoded()), expected);
    }

    // The backoff starts at 1000 ms, doubles each attempt and is capped at 5000 ms, with a spread
    // factor of 0.5 fed by an injected random source.
    void backoffGrowsToTheCeiling_data()
    {
        QTest::addColumn<double>("random");
        QTest::addColumn<QList<int>>("delays");
        // random() < 0.5 shortens the delay, otherwise it lengthens it.
        QTest::newRow("no spread drawn") << 0.0 << QList<int>{1000, 2000, 4000, 5000, 5000};
        // With random 0.5 each delay grows by a quarter: 1000 gives 1250, 2000 gives 2500, 4000
        // reaches exactly 5000, and the doubled 8000 stays capped at 5000.
        QTest::newRow("lengthened by a quarter") << 0.5 << QList<int>{1250, 2500, 5000, 5000, 5000};
    }
    // The lambda captures the fixed random value, so each delay is deterministic and can be
    // compared exactly.
    void backoffGrowsToTheCeiling()
    {
        QFETCH(double, random);
        QFETCH(QList<int>, delays);
        ReconnectBackoff backoff(1000ms, 5000ms, 0.5, [random] { return random; });
        for (int expected : delays)
            QCOMPARE(backoff.next().count(), expected);
        // After reset the next delay must equal the first one again, which shows the attempt count
        // went back to its start.
        backoff.reset();
        QCOMPARE(backoff.next().count(), delays.first());
    }

    // Uses the default random source, so it checks bounds over many draws instead of exact values.
    void backoffJitterStaysInBounds()
    {
        ReconnectBackoff backoff(1000ms, 5000ms, 0.5);
        for (int round = 0; round < 200; ++round) {
            // Resetting each round keeps every draw at the first attempt, where 1000 ms with 0.5
            // spread must stay within 500 to 1500.
            backoff.reset();
            const auto first = backoff.next().count();
            QVERIFY2(first >= 500 && first <= 1500, qPrintable(QString::number(first)));
        }
        // Endless attempts neither overflow nor lose their spread at the ceiling.
        for (int i = 0; i < 5000; ++i)
            backoff.next();
        // After thousands of attempts the delay must still lie between half the ceiling and the
        // ceiling, 2500 to 5000, so the spread still applies once capped.
        for (int i = 0; i < 200; ++i) {
            const auto delay = backoff.next().count();
            QVERIFY2(delay >= 2500 && delay <= 5000, qPrintable(QString::number(delay)));
        }
    }
};

// Runs the tests with a QCoreApplication only, as none of them needs a GUI.
QTEST_GUILESS_MAIN(SocketIoPacketsTest)
#include "tst_socketiopackets.moc"
