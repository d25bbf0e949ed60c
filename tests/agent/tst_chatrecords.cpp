// Chat events from the backend turned into chat records.
#include <QtTest>

#include "agent/agentsuggestion.h"
#include "agent/chatjson.h"
#include "agent/chatmessage.h"
#include "consolecapture.h"

namespace {
// Malformed test JSON, or JSON that is not an object, stops the run through qFatal rather than
// yielding an empty object that could let a row pass.
QJsonObject json(const char *text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(text), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        qFatal("bad test JSON: %s", text);
    return document.object();
}

// A generated id must be 36 characters (a UUID without braces), upper-case, and parseable as a
// UUID.
bool isNewUuidText(const QString &text)
{
    return text.size() == 36 && text == text.toUpper() && !QUuid::fromString(text).isNull();
}

// Accepts a time within five seconds of now in either direction, for fields that fall back to the
// current time.
bool isAboutNow(const QDateTime &date)
{
    return qAbs(date.secsTo(QDateTime::currentDateTime())) <= 5;
}

// This text replaces empty content when a message carries tool calls that await approval.
const QString toolRequest = QStringLiteral("I'd like to use some tools to help with that.");
} // namespace

class ChatRecordsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Only whole-second ISO 8601 times with "Z" or a numeric offset parse. Fractional seconds, a
    // missing zone, a date alone, an impossible date, a leading blank, a number, null and a
    // missing value all give nothing. An invalid expected date marks a row that must not parse.
    void timestamps_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QDateTime>("expected"); // invalid: nothing
        const QDateTime utc(QDate(2025, 6, 1), QTime(14, 3, 27), Qt::UTC);
        QTest::newRow("utc") << QJsonValue("2025-06-01T14:03:27Z") << utc;
        QTest::newRow("offset") << QJsonValue("2025-06-01T16:03:27+02:00") << utc;
        QTest::newRow("negative offset") << QJsonValue("2025-06-01T09:03:27-05:00") << utc;
        QTest::newRow("fractional seconds") << QJsonValue("2025-06-01T14:03:27.123Z") << QDateTime();
        QTest::newRow("no zone") << QJsonValue("2025-06-01T14:03:27") << QDateTime();
        QTest::newRow("date only") << QJsonValue("2025-06-01") << QDateTime();
        QTest::newRow("impossible date") << QJsonValue("2025-02-30T14:03:27Z") << QDateTime();
        QTest::newRow("blank around") << QJsonValue(" 2025-06-01T14:03:27Z") << QDateTime();
        QTest::newRow("number") << QJsonValue(1748786607) << QDateTime();
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << QDateTime();
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << QDateTime();
    }
    void timestamps()
    {
        QFETCH(QJsonValue, value);
        QFETCH(QDateTime, expected);
        const std::optional<QDateTime> parsed = parseChatTimestamp(value);
        QCOMPARE(parsed.has_value(), expected.isValid());
        // The parsed value keeps its offset, so it is converted to UTC before being compared.
        if (parsed)
            QCOMPARE(parsed->toUTC(), expected);
    }

    // Across the rows, the message is pending approval only when at least one call parses and no
    // result parses. Only then does empty content become the tool-request text. A mistyped content
    // or processingTime is ignored rather than failing the message. A single non-object element,
    // or a toolCalls value that is not a list, drops the whole list, while an object without a
    // name drops just that call.
    void chatMessageFrom_data()
    {
        QTest::addColumn<QByteArray>("event");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("messageId");    // empty: a new UUID text
        QTest::addColumn<QVariant>("callNames");    // invalid: no toolCalls at all, else the names
        QTest::addColumn<int>("resultCount");       // -1: no toolResults at all
        QTest::addColumn<bool>("pending");
        QTest::addColumn<QVariant>("processingTime");

        const QVariant absent;
        QTest::newRow("content only") << QByteArray(R"({"content": "Hello"})") << "Hello" << QString() << absent << -1
                                      << false << QVariant();
        QTest::newRow("empty object") << QByteArray("{}") << "" << QString() << absent << -1 << false << QVariant();
        QTest::newRow("mistyped content and id")
            << QByteArray(R"({"content": 7, "messageId": 12, "processingTime": "1.5"})") << "" << QString() << absent
            << -1 << false << QVariant();
        QTest::newRow("backend id and time")
            << QByteArray(R"({"content": "Hi", "messageId": "m-1", "processingTime": 1.25})") << "Hi" << "m-1"
            << absent << -1 << false << QVariant(1.25);
        QTest::newRow("calls only")
            << QByteArray(R"({"toolCalls": [{"name": "brave_web_search", "args": {"query": "q"}}]})") << toolRequest
            << QString() << QVariant(QStringList{"brave_web_search"}) << -1 << true << QVariant();
        QTest::newRow("calls keep content")
            << QByteArray(R"({"content": "Searching", "toolCalls": [{"toolName": "notion_search"}]})") << "Searching"
            << QString() << QVariant(QStringList{"notion_search"}) << -1 << true << QVariant();
        QTest::newRow("calls with results")
            << QByteArray(R"({"toolCalls": [{"name": "a"}, {"name": "b"}],
                             "toolResults": [{"toolZudiId": "t1", "result": "done"}]})")
            << "" << QString() << QVariant(QStringList{"a", "b"}) << 1 << false << QVariant();
        QTest::newRow("calls with empty results")
            << QByteArray(R"({"toolCalls": [{"name": "a"}], "toolResults": []})") << toolRequest << QString()
            << QVariant(QStringList{"a"}) << 0 << true << QVariant();
        QTest::newRow("empty calls") << QByteArray(R"({"toolCalls": []})") << "" << QString() << QVariant(QStringList())
                                     << -1 << false << QVariant();
        QTest::newRow("malformed call dropped")
            << QByteArray(R"({"toolCalls": [{"args": {}}, {"name": "kept"}]})") << toolRequest << QString()
            << QVariant(QStringList{"kept"}) << -1 << true << QVariant();
        QTest::newRow("only malformed calls")
            << QByteArray(R"({"toolCalls": [{"id": "x"}]})") << "" << QString() << QVariant(QStringList()) << -1 << false
            << QVariant();
        QTest::newRow("non-object element drops the list")
            << QByteArray(R"({"toolCalls": [{"name": "a"}, "b"]})") << "" << QString() << absent << -1 << false
            << QVariant();
        QTest::newRow("calls not a list") << QByteArray(R"({"toolCalls": {"name": "a"}})") << "" << QString()
                                          << absent << -1 << false << QVariant();
        QTest::newRow("result without result text dropped")
            << QByteArray(R"({"toolCalls": [{"name": "a"}], "toolResults": [{"toolZudiId": "t1"}]})") << toolRequest
            << QString() << QVariant(QStringList{"a"}) << 0 << true << QVariant();
    }
    void chatMessageFrom()
    {
        QFETCH(QByteArray, event);
        QFETCH(QString, content);
        QFETCH(QString, messageId);
        QFETCH(QVariant, callNames);
        QFETCH(int, resultCount);
        QFETCH(bool, pending);
        QFETCH(QVariant, processingTime);

        // Every row must decode, however malformed its fields are.
        const std::optional<ChatMessage> message = ChatMessage::from(json(event.constData()));
        QVERIFY(message);
        QCOMPARE(message->content, content);
        // messageId is always set: to the backend's text when that is a string, otherwise to a new
        // UUID text. The local id is always a separate new UUID.
        QVERIFY(message->messageId);
        if (messageId.isEmpty())
            QVERIFY(isNewUuidText(*message->messageId));
        else
            QCOMPARE(*message->messageId, messageId);
        QVERIFY(isNewUuidText(message->id));
        QVERIFY(message->id != message->messageId);
        // Messages from backend events are never from the user and never loading.
        QCOMPARE(message->isFromUser, false);
        QCOMPARE(message->isLoading, false);
        QCOMPARE(message->isPendingToolApproval, pending);
        QVERIFY(isAboutNow(message->timestamp));
        QCOMPARE(message->processingTime.has_value(), processingTime.isValid());
        if (processingTime.isValid())
            QCOMPARE(*message->processingTime, processingTime.toDouble());

        QCOMPARE(message->toolCalls.has_value(), callNames.isValid());
        if (message->toolCalls) {
            QStringList names;
            for (const ToolZudi &call : *message->toolCalls)
                names.append(call.name);
            QCOMPARE(names, callNames.toStringList());
        }
        QCOMPARE(message->toolResults.has_value(), resultCount >= 0);
        if (message->toolResults)
            QCOMPARE(message->toolResults->size(), resultCount);
    }

    // A valid offset time is used as the message time. A fractional-second time fails to parse, so
    // the message falls back to the current time.
    void chatMessageTimestamp()
    {
        const auto message = ChatMessage::from(json(R"({"content": "x", "timestamp": "2025-06-01T16:03:27+02:00"})"));
        QCOMPARE(message->timestamp.toUTC(), QDateTime(QDate(2025, 6, 1), QTime(14, 3, 27), Qt::UTC));
        const auto fractional = ChatMessage::from(json(R"({"content": "x", "timestamp": "2025-06-01T14:03:27.5Z"})"));
        QVERIFY(isAboutNow(fractional->timestamp));
    }

    // toolName is preferred over name, and toolZudiId over id, each only when it holds a string.
    // args is preferred over parameters only when it is an object. A missing id gets a new UUID
    // and missing parameters become an empty object. A missing or null name rejects the call.
    void toolZudiFrom_data()
    {
        QTest::addColumn<QByteArray>("element");
        QTest::addColumn<bool>("parses");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("id"); // empty: a new UUID text
        QTest::addColumn<QByteArray>("parameters");

        QTest::newRow("backend spelling")
            << QByteArray(R"({"toolName": "brave_web_search", "toolZudiId": "tz-1", "args": {"query": "q", "count": 3}})")
            << true << "brave_web_search" << "tz-1" << QByteArray(R"({"query": "q", "count": 3})");
        QTest::newRow("plain spelling")
            << QByteArray(R"({"name": "notion_search", "id": "c-2", "parameters": {"query": "roadmap"}})") << true
            << "notion_search" << "c-2" << QByteArray(R"({"query": "roadmap"})");
        QTest::newRow("toolName wins over name")
            << QByteArray(R"({"toolName": "first", "name": "second", "toolZudiId": "a", "id": "b"})") << true
            << "first" << "a" << QByteArray("{}");
        QTest::newRow("args not an object falls back to parameters")
            << QByteArray(R"({"name": "t", "args": "q=1", "parameters": {"q": 1}})") << true << "t" << QString()
            << QByteArray(R"({"q": 1})");
        QTest::newRow("mistyped id gets a new one")
            << QByteArray(R"({"name": "t", "toolZudiId": 5})") << true << "t" << QString() << QByteArray("{}");
        QTest::newRow("mistyped name falls back") << QByteArray(R"({"toolName": 1, "name": "t"})") << true << "t"
                                                  << QString() << QByteArray("{}");
        QTest::newRow("no name") << QByteArray(R"({"toolZudiId": "a", "args": {}})") << false << QString()
                                 << QString() << QByteArray("{}");
        QTest::newRow("null name") << QByteArray(R"({"name": null})") << false << QString() << QString()
                                   << QByteArray("{}");
    }
    void toolZudiFrom()
    {
        QFETCH(QByteArray, element);
        QFETCH(bool, parses);
        QFETCH(QString, name);
        QFETCH(QString, id);
        QFETCH(QByteArray, parameters);

        const std::optional<ToolZudi> call = ToolZudi::from(json(element.constData()));
        QCOMPARE(call.has_value(), parses);
        if (!call)
            return;
        QCOMPARE(call->name, name);
        if (id.isEmpty())
            QVERIFY(isNewUuidText(call->id));
        else
            QCOMPARE(call->id, id);
        // Parameters are compared as JSON objects, so key order in the expectation does not
        // matter.
        QCOMPARE(call->parameters, json(parameters.constData()));
    }

    // A result needs a string toolZudiId and a string result. success defaults to true when it is
    // absent or is not a boolean, as the numeric 0 row shows. A missing id gets a new UUID.
    void toolResultFrom_data()
    {
        QTest::addColumn<QByteArray>("element");
        QTest::addColumn<bool>("parses");
        QTest::addColumn<QString>("id"); // empty: a new UUID text
        QTest::addColumn<bool>("success");

        QTest::newRow("complete") << QByteArray(R"({"id": "r1", "toolZudiId": "t1", "result": "ok", "success": false})")
                                  << true << "r1" << false;
        QTest::newRow("success missing counts as success")
            << QByteArray(R"({"toolZudiId": "t1", "result": "ok"})") << true << QString() << true;
        QTest::newRow("success as number ignored")
            << QByteArray(R"({"toolZudiId": "t1", "result": "ok", "success": 0})") << true << QString() << true;
        QTest::newRow("no result") << QByteArray(R"({"toolZudiId": "t1", "success": true})") << false << QString()
                                   << true;
        QTest::newRow("no call id") << QByteArray(R"({"result": "ok"})") << false << QString() << true;
        QTest::newRow("result not text") << QByteArray(R"({"toolZudiId": "t1", "result": {"a": 1}})") << false
                                         << QString() << true;
    }
    void toolResultFrom()
    {
        QFETCH(QByteArray, element);
        QFETCH(bool, parses);
        QFETCH(QString, id);
        QFETCH(bool, success);

        const std::optional<ToolResult> result = ToolResult::from(json(element.constData()));
        QCOMPARE(result.has_value(), parses);
        if (!result)
            return;
        // Every row that parses uses the same call id and result text, so only success and id
        // vary.
        QCOMPARE(result->toolZudiId, QStringLiteral("t1"));
        QCOMPARE(result->result, QStringLiteral("ok"));
        QCOMPARE(result->success, success);
        if (id.isEmpty())
            QVERIFY(isNewUuidText(result->id));
        else
            QCOMPARE(result->id, id);
    }

    // name is preferred over toolName. A missing or non-string reason becomes "Use tool: "
    // followed by the name. A numeric confidence is used as is. Text is read as a number only when
    // it is wholly numeric, exponents included; otherwise it gives 0.0, even with a leading blank.
    // Any other type leaves the default 1.0. Parameters come only from an object under
    // "parameters"; "args" is never read.
    void agentSuggestionFrom_data()
    {
        QTest::addColumn<QByteArray>("element");
        QTest::addColumn<QString>("toolName");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<double>("confidence");
        QTest::addColumn<QString>("confidenceLine");
        QTest::addColumn<bool>("hasParameters");

        QTest::newRow("number") << QByteArray(R"({"name": "notion_search", "reason": "Find the notes", "confidence": 0.42,
                                                  "parameters": {"query": "notes"}})")
                                << "notion_search" << "Find the notes" << 0.42 << "0.42" << true;
        QTest::newRow("no confidence")
            << QByteArray(R"({"toolName": "notion_search"})") << "notion_search" << "Use tool: notion_search" << 1.0
            << "1.0" << false;
        QTest::newRow("text number") << QByteArray(R"({"name": "t", "confidence": "0.7"})") << "t" << "Use tool: t"
                                     << 0.7 << "0.7" << false;
        QTest::newRow("text exponent") << QByteArray(R"({"name": "t", "confidence": "85e-2"})") << "t"
                                       << "Use tool: t" << 0.85 << "0.85" << false;
        QTest::newRow("text word") << QByteArray(R"({"name": "t", "confidence": "high"})") << "t" << "Use tool: t"
                                   << 0.0 << "0.0" << false;
        QTest::newRow("text with blank") << QByteArray(R"({"name": "t", "confidence": " 0.7"})") << "t"
                                         << "Use tool: t" << 0.0 << "0.0" << false;
        QTest::newRow("boolean ignored") << QByteArray(R"({"name": "t", "confidence": true})") << "t" << "Use tool: t"
                                         << 1.0 << "1.0" << false;
        QTest::newRow("name wins over toolName")
            << QByteArray(R"({"name": "first", "toolName": "second", "reason": 3})") << "first" << "Use tool: first"
            << 1.0 << "1.0" << false;
        QTest::newRow("args are not parameters")
            << QByteArray(R"({"name": "t", "args": {"q": 1}, "parameters": "q"})") << "t" << "Use tool: t" << 1.0
            << "1.0" << false;
    }
    void agentSuggestionFrom()
    {
        QFETCH(QByteArray, element);
        QFETCH(QString, toolName);
        QFETCH(QString, reason);
        QFETCH(double, confidence);
        QFETCH(QString, confidenceLine);
        QFETCH(bool, hasParameters);

        // Captures the console lines written while parsing, so the success log can be compared
        // line by line.
        ConsoleCapture console;
        const std::optional<AgentSuggestion> suggestion = AgentSuggestion::from(json(element.constData()));
        QVERIFY(suggestion);
        QVERIFY(!suggestion->id.isNull());
        QCOMPARE(suggestion->toolName, toolName);
        QCOMPARE(suggestion->reason, std::optional<QString>(reason));
        QCOMPARE(suggestion->confidence, confidence);
        QCOMPARE(suggestion->parameters.has_value(), hasParameters);
        QVERIFY(isAboutNow(suggestion->timestamp));
        // The logged confidence always shows at least one decimal digit, as in "1.0", "0.0" and
        // "0.42".
        QCOMPARE(console.lines(), QStringList({"✅ AgentSuggestion.from() - Successfully parsed suggestion:",
                                                "   Tool: " + toolName, "   Reason: " + reason,
                                                "   Confidence: " + confidenceLine}));
    }

    // A numeric name, with no toolName beside it, counts as missing, and the "tool" key is not
    // accepted for the name. The warning lists the keys of the JSON object, which Qt keeps in
    // sorted order.
    void agentSuggestionWithoutName()
    {
        ConsoleCapture console;
        QVERIFY(!AgentSuggestion::from(json(R"({"tool": "x", "reason": "r", "confidence": 1, "name": 4})")));
        QCOMPARE(console.lines(), QStringList({"⚠️ AgentSuggestion.from() - Missing required field: name/toolName",
                                                R"(   Available keys: ["confidence", "name", "reason", "tool"])"}));
    }

    // A valid timestamp is kept, and each parse draws a fresh id, so two suggestions never share
    // one.
    void agentSuggestionTimestamp()
    {
        ConsoleCapture console;
        const auto suggestion = AgentSuggestion::from(json(R"({"name": "t", "timestamp": "2025-06-01T14:03:27Z"})"));
        QCOMPARE(suggestion->timestamp.toUTC(), QDateTime(QDate(2025, 6, 1), QTime(14, 3, 27), Qt::UTC));
        QVERIFY(AgentSuggestion::from(json(R"({"name": "t"})"))->id != suggestion->id);
    }

    // The chat's own heading of a suggestion is drawn as meant (bold, without
    // its Markdown); every other text, the backend's included, stays as it came.
    void suggestionLead_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("messageId");
        QTest::addColumn<bool>("isFromUser");
        QTest::addColumn<QString>("lead");
        QTest::addColumn<QString>("body");
        const QString own = ChatMessage::agentSuggestionLead;
        QTest::newRow("the chat's suggestion") << own + "Dana mentioned last quarter's notes" << "agent_suggestion_1"
                                               << false << "💡 Agent Suggestion" << "Dana mentioned last quarter's notes";
        QTest::newRow("a suggestion without a reason") << own << "agent_suggestion_1" << false << "💡 Agent Suggestion"
                                                       << "";
        QTest::newRow("an agent reply quoting the heading")
            << own + "as text" << "msg-1" << false << "" << own + "as text";
        QTest::newRow("the user typing it") << own + "mine" << "agent_suggestion_1" << true << "" << own + "mine";
        QTest::newRow("a suggestion id with other text") << "**bold** from the backend" << "agent_suggestion_1" << false
                                                         << "" << "**bold** from the backend";
    }
    void suggestionLead()
    {
        QFETCH(QString, content);
        QFETCH(QString, messageId);
        QFETCH(bool, isFromUser);
        QFETCH(QString, lead);
        QFETCH(QString, body);
        // make builds a message with the given text and sender; messageId is then overwritten to
        // choose the case under test.
        ChatMessage message = ChatMessage::make(content, isFromUser);
        message.messageId = messageId;
        QCOMPARE(message.lead(), lead);
        QCOMPARE(message.body(), body);
    }
};

QTEST_GUILESS_MAIN(ChatRecordsTest)
#include "tst_chatrecords.moc"
