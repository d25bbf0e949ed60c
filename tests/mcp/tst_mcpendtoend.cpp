// From the agent's request to the backend's answer: the backend double asks
// for an "mcp_" tool, the user approves, the SDK's server runs it, and the
// result goes back to the backend. The tools count includes the remote tools.
#include "account/configurationmanager.h"
#include "agent/activetools.h"
#include "agent/chatcontroller.h"
#include "agent/chatviewmodel.h"
#include "agent/localtoolmanager.h"
#include "session/socketcontroller.h"

#include "mcpservicerig.h"
#include "peerprocess.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

class TestMCPEndToEnd : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Test mode sends writable standard locations to test-specific directories, so the run stays
    // out of the user's real settings.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void agentRunsARemoteTool()
    {
        // Two helper processes: an MCP server that speaks SSE, and a Socket.IO backend double that
        // is driven by commands and reports the events it sees.
        PeerProcess mcp;
        QVERIFY(mcp.start("mcp-sse-server.js"));
        PeerProcess backend;
        QVERIFY(backend.start("socketio-session.js"));

        ServiceRig rig;
        LocalToolManager registry(*rig.keychain);
        registry.setMCPService(rig.service.get());
        ConfigurationManager configuration(*rig.keychain);
        configuration.setLocalToolManager(&registry);
        // Counted before Acme connects, so the comparison below isolates the tools that the remote
        // server adds.
        const qsizetype builtIn = activeToolsCount(configuration);

        QCOMPARE(rig.connect(ServiceRig::server("Acme", mcp.url("/sse"))), QString());
        QVERIFY(rig.waitForTools("Acme"));
        // Tools reach the registry asynchronously, so this polls; Acme's tool "add" shows up under
        // the name "mcp_acme_add".
        QTRY_VERIFY(registry.tools().contains("mcp_acme_add"));
        QCOMPARE(activeToolsCount(configuration), builtIn + rig.service->availableTools().value("Acme").size());

        SocketController socket(backend.url(), QStringLiteral("user-1"), std::nullopt);
        socket.setAccount({[] { return QtFuture::makeReadyFuture(std::optional<QString>(QStringLiteral("tok-valid"))); },
                           [] {}});
        ChatController controller;
        controller.setLocalToolManager(&registry);
        controller.setSocketController(&socket);
        ChatViewModel &chat = *controller.chatModel();
        // The spy is attached before connecting so the history signal cannot be missed; the check
        // below accepts a signal that already arrived or waits up to 5 s.
        QSignalSpy history(&socket, &SocketController::chatHistoryReceived);
        socket.connect(ZudiModel());
        QTRY_VERIFY_WITH_TIMEOUT(socket.sessionReady(), 10000);
        QVERIFY(!history.isEmpty() || history.wait(5000));
        // Drains queued events so the history is fully handled before the test sends its message.
        QCoreApplication::processEvents();

        const QJsonObject answer{
            {"success", true},
            {"content", ""},
            {"messageId", "msg-mcp-1"},
            {"timestamp", "2025-06-01T14:03:27Z"},
            {"toolCalls", QJsonArray{QJsonObject{{"toolZudiId", "tz-add"}, {"toolName", "mcp_acme_add"},
                                                 {"args", QJsonObject{{"a", 2}, {"b", 3}}}}}},
        };
        // With "once", only the next chatMessage gets this reply, so the later message carrying
        // the results does not get the same tool call again.
        QVERIFY(backend.command({{"cmd", "reply"}, {"on", "chatMessage"}, {"event", "chatResponse"},
                                 {"args", QJsonArray{answer}}, {"once", true}}));
        chat.sendMessage(QStringLiteral("Add two and three"));
        // The calls wait under the entry of the message that carries them.
        QTRY_VERIFY(chat.messages()->indexOfMessageId(QStringLiteral("msg-mcp-1")) >= 0);
        // Approvals are keyed by the entry's own id, not by the backend's messageId.
        const QString card = chat.messages()->at(chat.messages()->indexOfMessageId(QStringLiteral("msg-mcp-1"))).id;
        QVERIFY(chat.pendingToolApprovals().contains(card));
        // Nothing runs before the user approves.
        QVERIFY(mcp.eventsOf("tool-call").isEmpty());
        // Clearing the backend's events here means the wait below finds the results message and
        // not the user's first message.
        backend.clearEvents();

        chat.approveToolExecution(card);
        // The MCP server receives the bare tool name "add", and the arguments 2 and 3 arrive
        // unchanged.
        const QJsonObject call = mcp.waitForEvent("tool-call", {{"name", "add"}}, 10000);
        QCOMPARE(call.value("arguments").toObject(), QJsonObject({{"a", 2}, {"b", 3}}));

        const QJsonObject sent = backend.waitForEvent("received", {{"event", "chatMessage"}}, 10000);
        QCOMPARE(sent.value("args").toArray().first().toObject().value("message").toString(),
                 QStringLiteral("Here are the tool execution results:\n\nTool Result:\n5\n\n"
                                "Please provide a comprehensive response based on these results."));
        const QJsonArray reported = backend.waitForEvent("tool-results").value("results").toArray();
        // The server's result for 2 + 3 is reported as the string "5".
        QCOMPARE(reported, (QJsonArray{QJsonObject{{"success", true}, {"result", "5"}}}));
        // Waits until the follow-up round ends before tearing down the socket.
        QTRY_VERIFY(!chat.isLoading());
        socket.disconnect();
        configuration.setLocalToolManager(nullptr);
    }
};

QTEST_MAIN(TestMCPEndToEnd)
#include "tst_mcpendtoend.moc"
