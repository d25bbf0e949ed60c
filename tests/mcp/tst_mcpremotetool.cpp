// Running a remote server's tool for the agent, against the SDK's own server:
// argument types, each kind of answer, failures, and what the console shows.
#include "agent/localtoolmanager.h"
#include "mcp/mcpremotetool.h"

#include "consolecapture.h"
#include "mcpservicerig.h"
#include "peerprocess.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QTest>

namespace {

// Pairs the peer process that runs the SSE server script with a ServiceRig connected to it under
// the name "Acme". start() must succeed before tool() or run() are used. It returns true only when
// the peer starts, connect() reports nothing, and the tools of "Acme" have arrived.
struct ToolRig
{
    PeerProcess peer;
    ServiceRig rig;

    bool start()
    {
        if (!peer.start("mcp-sse-server.js"))
            return false;
        return rig.connect(ServiceRig::server("Acme", peer.url("/sse"))).isEmpty() && rig.waitForTools("Acme");
    }

    // Looks a tool up by its full identifier, "mcp_acme_" followed by the server's tool name, as
    // the registry test's "mcp_acme_add" also shows. It returns nullptr when no remote tool
    // matches.
    std::shared_ptr<LocalTool> tool(const QString &name) const
    {
        for (const auto &tool : rig.service->remoteTools()) {
            if (tool->identifier() == QStringLiteral("mcp_acme_") + name)
                return tool;
        }
        return nullptr;
    }

    // Failures of the rig itself come back as failed results with the text "no such tool" or "no
    // result", so tests can check every outcome through the same fields. It waits at most 20000
    // ms.
    LocalToolResult run(const QString &name, const QVariantMap &parameters,
                        const std::optional<QString> &apiKey = std::nullopt)
    {
        const std::shared_ptr<LocalTool> found = tool(name);
        if (!found)
            return {false, QStringLiteral("no such tool"), std::nullopt, std::nullopt};
        const QFuture<LocalToolResult> run = found->execute(parameters, apiKey);
        // A future that finishes without any result is reported as "no result" instead of being
        // read.
        if (!waitFor(run, 20000) || run.resultCount() == 0)
            return {false, QStringLiteral("no result"), std::nullopt, std::nullopt};
        return run.result();
    }
};

} // namespace

class TestMCPRemoteTool : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Test mode points the standard locations at test folders, so anything the service stores
    // stays out of the user's real ones.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // Arguments keep their JSON types on the way to the server.
    void argumentsKeepTheirTypes()
    {
        ToolRig tools;
        QVERIFY(tools.start());
        // The map is built from JSON so that each value has the variant type QJsonDocument gives
        // it. "query" is the string "3" and must not turn into a number. "big" is a large integer
        // and must still arrive as "integer".
        const QVariantMap parameters = QJsonDocument::fromJson(R"({"count":3,"ratio":0.5,"query":"3","flag":true,
            "tags":["a","b"],"filter":{"open":true,"limit":2},"none":null,"big":9007199254740993})")
                                           .object()
                                           .toVariantMap();
        const LocalToolResult result = tools.run("echo_types", parameters);
        QVERIFY2(result.success, qPrintable(result.output));
        // The server's record of the call gives the arguments as received. The tool's own output,
        // an echo of each argument's type, is parsed separately on the next line.
        const QJsonObject call = tools.peer.waitForEvent("tool-call", {{"name", "echo_types"}});
        const QJsonObject echoed = QJsonDocument::fromJson(result.output.toUtf8()).object();
        QCOMPARE(echoed.value("types").toObject(),
                 QJsonObject({{"count", "integer"}, {"ratio", "number"}, {"query", "string"}, {"flag", "boolean"},
                              {"tags", "array"}, {"filter", "object"}, {"none", "null"}, {"big", "integer"}}));
        QCOMPARE(call.value("arguments").toObject().value("tags").toArray(), QJsonArray({"a", "b"}));
        QCOMPARE(call.value("arguments").toObject().value("filter").toObject(), QJsonObject({{"open", true}, {"limit", 2}}));
        // On success the metadata holds exactly these two keys. A direct execute() leaves
        // executionTime unset, whereas the run through LocalToolManager in throughTheRegistry has
        // it set.
        QCOMPARE(*result.metadata, (QVariantMap{{"mcp_tool", "echo_types"}, {"status", "success"}}));
        QVERIFY(!result.executionTime);
    }

    void noArgumentsStillSendAMap()
    {
        ToolRig tools;
        QVERIFY(tools.start());
        // An API key is passed and the call still succeeds. The empty parameter map must reach the
        // server as an empty JSON object, not as null or a missing field.
        QVERIFY(tools.run("echo_types", {}, QStringLiteral("ignored-key")).success);
        QCOMPARE(tools.peer.waitForEvent("tool-call").value("arguments"), QJsonValue(QJsonObject()));
    }

    // In the content_mix row, the text parts and a resource line "Resource: <uri>" are joined with
    // newlines and the image is left out. An image alone yields empty output but still counts as
    // success. A reported error gives a boolean true under "error", while a failed call gives the
    // message string.
    void answers_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QVariant>("error"); // the "error" metadata; invalid: "status" success

        QTest::newRow("sum") << "add" << true << "5" << QVariant();
        QTest::newRow("text and resources, images left out")
            << "content_mix" << true << "A\nB\nNotes\nResource: file:///logo.png" << QVariant();
        QTest::newRow("only an image") << "image_only" << true << "" << QVariant();
        QTest::newRow("reported error") << "fail" << false << "MCP tool error: Something broke" << QVariant(true);
        QTest::newRow("reported error without text") << "error_resource" << false << "MCP tool error: Unknown error"
                                                     << QVariant(true);
        QTest::newRow("failed call") << "throws" << false
                                     << "Failed to execute MCP tool 'throws': MCP error -32603: The tool crashed"
                                     << QVariant("MCP error -32603: The tool crashed");
        QTest::newRow("slow tool") << "slow" << true << "done after 1500 ms" << QVariant();
    }

    void answers()
    {
        QFETCH(QString, tool);
        QFETCH(bool, success);
        QFETCH(QString, output);
        QFETCH(QVariant, error);
        ToolRig tools;
        QVERIFY(tools.start());
        QVariantMap parameters;
        // Only add and slow take arguments. The other tools are called with an empty map.
        if (tool == QLatin1String("add"))
            parameters = {{"a", 2}, {"b", 3}};
        if (tool == QLatin1String("slow"))
            parameters = {{"ms", 1500}};
        const LocalToolResult result = tools.run(tool, parameters);
        QCOMPARE(result.success, success);
        QCOMPARE(result.output, output);
        QVERIFY(result.metadata);
        QCOMPARE(result.metadata->value("mcp_tool").toString(), tool);
        if (error.isValid()) {
            QCOMPARE(result.metadata->value("error"), error);
            // The type ids are compared so that a boolean true is told apart from a message
            // string.
            QCOMPARE(result.metadata->value("error").typeId(), error.typeId());
        } else {
            QCOMPARE(result.metadata->value("status").toString(), QStringLiteral("success"));
        }
    }

    // A server that has gone answers a failed result, not an error.
    void goneServer()
    {
        ToolRig tools;
        QVERIFY(tools.start());
        // The tool object is taken before the integration is disconnected. It then outlives its
        // connection, and execute() must still return a future that finishes with a failed result.
        const std::shared_ptr<LocalTool> add = tools.tool("add");
        tools.rig.service->disconnectFromIntegration("Acme");
        const QFuture<LocalToolResult> run = add->execute({{"a", 1}, {"b", 1}}, std::nullopt);
        QVERIFY(waitFor(run));
        const LocalToolResult result = run.result();
        QVERIFY(!result.success);
        QVERIFY(result.output.startsWith(QStringLiteral("Failed to execute MCP tool 'add': ")));
        // A lost server reports its error as a string, like a failed call and unlike a tool's own
        // reported error.
        QVERIFY(result.metadata->value("error").typeId() == QMetaType::QString);
    }

    void streamEndsWhileRunning()
    {
        ToolRig tools;
        QVERIFY(tools.start());
        // The slow tool is asked to wait 5000 ms, so the call is still pending when the stream is
        // cut.
        const QFuture<LocalToolResult> run = tools.tool("slow")->execute({{"ms", 5000}}, std::nullopt);
        // Waiting for the server to see the call makes sure the streams are killed while the call
        // is in flight, not before it was sent.
        tools.peer.waitForEvent("tool-call");
        QVERIFY(tools.peer.command({{"cmd", "kill-streams"}}));
        QVERIFY(waitFor(run));
        QVERIFY(!run.result().success);
        QVERIFY(run.result().output.startsWith(QStringLiteral("Failed to execute MCP tool 'slow': ")));
    }

    // The console tells names and kinds, never values.
    void consoleShowsNoValues()
    {
        ToolRig tools;
        QVERIFY(tools.start());
        // Both captures begin after start(), so only the lines from this call are checked.
        ConsoleCapture console;
        McpLogCapture log;
        QVERIFY(tools.run("echo_types", {{"query", "secret-query-text"}, {"count", 42}}).success);
        QVERIFY(console.contains(QStringLiteral("🔧 [MCP Tool] Executing 'echo_types' with parameters from backend:")));
        QVERIFY(console.contains(QStringLiteral("🔧 [MCP Tool] Converted to MCP arguments:")));
        // The value is described by kind and length only: "secret-query-text" has 17 characters.
        QVERIFY(console.contains(QStringLiteral("🔧   query: string, 17 chars")));
        QVERIFY(console.contains(QStringLiteral("🔧   count: integer")));
        QVERIFY(!console.joined().contains(QStringLiteral("secret-query-text")));
        QVERIFY(!log.contains(QStringLiteral("secret-query-text")));
        // The integer argument must not appear in the console either; only its kind, "integer", is
        // printed.
        QVERIFY(!console.joined().contains(QStringLiteral("42")));
    }

    // Through the registry, as the chat runs it.
    void throughTheRegistry()
    {
        ToolRig tools;
        QVERIFY(tools.start());
        // The registry uses the rig's keychain. Remote tools reach it only after setMCPService(),
        // and not at once, so QTRY_VERIFY polls for the identifier.
        LocalToolManager registry(*tools.rig.keychain);
        registry.setMCPService(tools.rig.service.get());
        QTRY_VERIFY(registry.tools().contains("mcp_acme_add"));
        const QFuture<LocalToolResult> run = registry.executeTool("mcp_acme_add", {{"a", 40}, {"b", 2}});
        QVERIFY(waitFor(run));
        // 40 + 2 = 42, computed by the server's add tool.
        QCOMPARE(run.result().output, QStringLiteral("42"));
        QVERIFY(run.result().success);
        QVERIFY(run.result().executionTime);
    }
};

QTEST_GUILESS_MAIN(TestMCPRemoteTool)
#include "tst_mcpremotetool.moc"
