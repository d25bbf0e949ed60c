/*
 * Table-driven tests for JsonRpcMessage, which turns raw bytes into a list of classified messages
 * and builds outgoing request, notification and error texts, and for ToolListNotification::read,
 * which picks tool names out of a single notification. Each *_data slot adds rows that the slot of
 * the same name fetches by column name, so a column's name and type must match in both. The read
 * slot compares only the sequence of kinds and whether a problem text was set. readsFields and
 * writes check single fields, with the written bytes parsed back through QJsonDocument.
 */
#include "mcp/jsonrpcmessage.h"

#include <QJsonDocument>
#include <QTest>

// QTest columns and QFETCH need the kind registered as a metatype before
// QList<JsonRpcMessage::Kind> can be used as a column type.
Q_DECLARE_METATYPE(JsonRpcMessage::Kind)

class TestJsonRpcMessage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A single object yields one kind and a batch array yields one kind per element. Input that
    // yields no message at all, such as broken JSON, a bare number or an empty batch, expects an
    // empty list.
    void read_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QList<JsonRpcMessage::Kind>>("kinds");
        using K = JsonRpcMessage::Kind;
        using Kinds = QList<K>;

        QTest::newRow("result") << QByteArray(R"({"jsonrpc":"2.0","id":1,"result":{"tools":[]}})") << Kinds{K::result};
        // Only the presence of the result key decides the kind, so a null result still counts as a
        // result.
        QTest::newRow("null result") << QByteArray(R"({"jsonrpc":"2.0","id":1,"result":null})") << Kinds{K::result};
        QTest::newRow("error") << QByteArray(R"({"jsonrpc":"2.0","id":"a","error":{"code":-32601,"message":"no"}})")
                               << Kinds{K::error};
        // An error whose id is null is still classified as an error, not rejected.
        QTest::newRow("error about an unreadable request")
            << QByteArray(R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"parse"}})") << Kinds{K::error};
        QTest::newRow("request") << QByteArray(R"({"jsonrpc":"2.0","id":5,"method":"ping"})") << Kinds{K::request};
        QTest::newRow("notification") << QByteArray(R"({"jsonrpc":"2.0","method":"notifications/message","params":{}})")
                                       << Kinds{K::notification};
        // Batch elements need no jsonrpc member to be classified, and the element 7 becomes an
        // invalid entry instead of discarding the whole batch.
        QTest::newRow("batch") << QByteArray(R"([{"id":1,"result":1},{"method":"x"},7])")
                               << Kinds{K::result, K::notification, K::invalid};
        // Objects that break a field rule still come back as invalid entries rather than being
        // dropped, which the problem check below relies on.
        QTest::newRow("method not a string") << QByteArray(R"({"id":1,"method":3})") << Kinds{K::invalid};
        QTest::newRow("request id an object") << QByteArray(R"({"id":{},"method":"ping"})") << Kinds{K::invalid};
        QTest::newRow("neither result nor error") << QByteArray(R"({"id":1})") << Kinds{K::invalid};
        QTest::newRow("error without a code") << QByteArray(R"({"id":1,"error":{"message":"x"}})") << Kinds{K::invalid};
        QTest::newRow("error not an object") << QByteArray(R"({"id":1,"error":"bad"})") << Kinds{K::invalid};
        QTest::newRow("not JSON") << QByteArray("{\"id\":1,") << Kinds{};
        QTest::newRow("a bare number") << QByteArray("42") << Kinds{};
        QTest::newRow("empty batch") << QByteArray("[]") << Kinds{};
    }

    void read()
    {
        QFETCH(QByteArray, text);
        QFETCH(QList<JsonRpcMessage::Kind>, kinds);
        QString problem;
        const QList<JsonRpcMessage> messages = JsonRpcMessage::read(text, &problem);
        QList<JsonRpcMessage::Kind> read;
        for (const JsonRpcMessage &message : messages)
            read.append(message.kind);
        QCOMPARE(read, kinds);
        // A problem text must be set exactly when no message came back. For example, "batch"
        // yields three kinds, so the problem stays empty even though one kind is invalid, while
        // "[]" yields none, so a problem is required.
        QCOMPARE(problem.isEmpty(), !kinds.isEmpty());
    }

    // read is called here without a problem pointer, and value(0) yields a default message if
    // nothing was read, so a parse failure shows up as failing comparisons instead of an
    // out-of-range access.
    void readsFields()
    {
        const JsonRpcMessage error =
            JsonRpcMessage::read(R"({"id":3,"error":{"code":-32602,"message":"Invalid params"}})").value(0);
        QCOMPARE(error.id.toInteger(), 3);
        QCOMPARE(error.errorCode, -32602);
        QCOMPARE(error.errorMessage, QStringLiteral("Invalid params"));

        const JsonRpcMessage request = JsonRpcMessage::read(R"({"id":"r1","method":"ping"})").value(0);
        QCOMPARE(request.id.toString(), QStringLiteral("r1"));
        QCOMPARE(request.method, QStringLiteral("ping"));
    }

    void writes()
    {
        const QJsonObject request = QJsonDocument::fromJson(
            JsonRpcMessage::request(7, "tools/call", {{"name", "t"}, {"arguments", QJsonObject()}})).object();
        QCOMPARE(request.value("jsonrpc").toString(), QStringLiteral("2.0"));
        QCOMPARE(request.value("id").toInteger(), 7);
        QCOMPARE(request.value("method").toString(), QStringLiteral("tools/call"));
        QVERIFY(request.value("params").toObject().value("arguments").isObject());

        // An empty params object leaves the params key out of the request altogether.
        const QJsonObject bare = QJsonDocument::fromJson(JsonRpcMessage::request(1, "ping", {})).object();
        QVERIFY(!bare.contains("params"));

        const QJsonObject notification =
            QJsonDocument::fromJson(JsonRpcMessage::notification("notifications/initialized")).object();
        QVERIFY(!notification.contains("id"));

        const QJsonObject answer = QJsonDocument::fromJson(JsonRpcMessage::errorResponse("x", -32601, "Method not found")).object();
        QCOMPARE(answer.value("id").toString(), QStringLiteral("x"));
        QCOMPARE(answer.value("error").toObject().value("code").toInteger(), -32601);
    }

    // A notice is recognised only from a single object whose decoded method is exactly
    // "tools/list", compared case-sensitively, which has no id key, whose params is an object and
    // whose tools elements are all objects. Names keep their order, repeats and case. Objects
    // without a string name are counted in unnamed instead of rejecting the notice.
    void toolListNotification_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<bool>("recognised");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<int>("unnamed");

        QTest::newRow("names in order, repeats kept")
            << QByteArray(R"({"method":"tools/list","params":{"tools":[{"name":"a"},{"name":"b"},{"name":"a"}]}})")
            << true << QStringList{"a", "b", "a"} << 0;
        QTest::newRow("names differing only in case are both kept")
            << QByteArray(R"({"method":"tools/list","params":{"tools":[{"name":"Search"},{"name":"search"}]}})")
            << true << QStringList{"Search", "search"} << 0;
        // The mere presence of an id, even a null one, makes the message a request and rejects it.
        QTest::newRow("with an id, even null")
            << QByteArray(R"({"id":null,"method":"tools/list","params":{"tools":[{"name":"a"}]}})") << false
            << QStringList{} << 0;
        QTest::newRow("empty list") << QByteArray(R"({"method":"tools/list","params":{"tools":[]}})") << true
                                    << QStringList{} << 0;
        // Both {"title":"b"} and {"name":3} lack a string name, so unnamed is 2 and only "a" is
        // kept.
        QTest::newRow("an element without a name")
            << QByteArray(R"({"method":"tools/list","params":{"tools":[{"name":"a"},{"title":"b"},{"name":3}]}})")
            << true << QStringList{"a"} << 2;
        // A non-object element rejects the whole notice, unlike a nameless object, which only
        // raises the unnamed count.
        QTest::newRow("an element that is not an object")
            << QByteArray(R"({"method":"tools/list","params":{"tools":[{"name":"a"},"b"]}})") << false
            << QStringList{} << 0;
        QTest::newRow("another method") << QByteArray(R"({"method":"tools/List","params":{"tools":[{"name":"a"}]}})")
                                        << false << QStringList{} << 0;
        QTest::newRow("params not an object") << QByteArray(R"({"method":"tools/list","params":[]})") << false
                                              << QStringList{} << 0;
        // JSON decodes "\/" to "/", so the method matches once decoded.
        QTest::newRow("escaped method") << QByteArray(R"({"method":"tools\/list","params":{"tools":[{"name":"a"}]}})")
                                        << true << QStringList{"a"} << 0;
        QTest::newRow("not JSON") << QByteArray("tools/list") << false << QStringList{} << 0;
        QTest::newRow("an array") << QByteArray(R"([{"method":"tools/list","params":{"tools":[]}}])") << false
                                  << QStringList{} << 0;
    }

    void toolListNotification()
    {
        QFETCH(QByteArray, message);
        QFETCH(bool, recognised);
        QFETCH(QStringList, names);
        QFETCH(int, unnamed);
        // The names and the unnamed count are checked only when the notice was recognised.
        const std::optional<ToolListNotification> notice = ToolListNotification::read(message);
        QCOMPARE(notice.has_value(), recognised);
        if (notice) {
            QCOMPARE(notice->names, names);
            QCOMPARE(notice->unnamed, unnamed);
        }
    }
};

QTEST_GUILESS_MAIN(TestJsonRpcMessage)
#include "tst_jsonrpcmessage.moc"
