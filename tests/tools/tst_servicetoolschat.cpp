// The whole road of a tool call: the backend double's agent asks for a Brave
// search and a Notion page, the user approves, the tools run against the
// service fakes and their results reach the backend in one chat message.
#include "servicefakes.h"

#include "agent/chatcontroller.h"
#include "agent/chatviewmodel.h"
#include "consolecapture.h"
#include "session/socketcontroller.h"

// Drives one chat turn through the real chat controller, view model and socket against the backend
// double and two service fakes, and checks the order of effects: no service request before
// approval, then both requests, then one tool-results event and one chatMessage holding both
// outputs.
class ServiceToolsChatTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void approvedCallsReachTheServicesAndTheResultsTheBackend()
    {
        ServiceFake brave(QStringLiteral("brave"), "LUMENQUAY_BRAVE_URL");
        ServiceFake notion(QStringLiteral("notion"), "LUMENQUAY_NOTION_URL");
        QVERIFY(brave.started() && notion.started());
        // Only the search fake is given a canned JSON body, for its web search path; both fakes
        // must have started before anything is configured.
        QVERIFY(brave.answerJson("/res/v1/web/search", toolFixture("brave_web_search.json")));

        // The session: the backend double, the socket, the registry with the
        // service tools and the chat.
        PeerProcess backend;
        QVERIFY(backend.start(QStringLiteral("socketio-session.js")));
        ToolRig rig;
        // The store is emptied before the two keys are saved, so the tools can only read the keys
        // saved on the next two lines.
        rig.store->items.clear();
        QVERIFY(rig.keychain->saveAPIKey("BSA-chat-key", "brave-search"));
        QVERIFY(rig.keychain->saveAPIKey("secret_chat", "notion"));
        SocketController socket(backend.url(), QStringLiteral("user-1"), std::nullopt);
        socket.setAccount({[] { return QtFuture::makeReadyFuture(std::optional<QString>(QStringLiteral("tok-valid"))); },
                           [] {}});
        ChatController controller;
        controller.setLocalToolManager(rig.registry.get());
        controller.setSocketController(&socket);
        ChatViewModel &chat = *controller.chatModel();
        QSignalSpy history(&socket, &SocketController::chatHistoryReceived);
        socket.connect(ZudiModel());
        QTRY_VERIFY_WITH_TIMEOUT(socket.sessionReady(), 10000);
        QVERIFY(!history.isEmpty() || history.wait(5000));
        // Lets the chat handle the history before the reply is scripted and the message sent.
        QCoreApplication::processEvents();

        // The agent answers with two tool calls.
        const QJsonObject response{
            {"success", true},
            {"content", ""},
            {"messageId", "msg-tools-e2e"},
            {"timestamp", "2025-06-01T14:03:27Z"},
            {"toolCalls",
             QJsonArray{QJsonObject{{"toolZudiId", "tz-brave"}, {"toolName", "brave_web_search"},
                                    {"args", QJsonObject{{"query", "acme pricing"}, {"count", 3}}}},
                        QJsonObject{{"toolZudiId", "tz-notion"}, {"toolName", "notion_create_page"},
                                    {"args", QJsonObject{{"title", "Acme call notes"}, {"parent_page_id", "p-root"},
                                                         {"icon_emoji", "📞"}}}}}}};
        // The double answers only the first chatMessage with these two tool calls, so the later
        // message carrying the results is not answered with them again.
        QVERIFY(backend.command({{"cmd", "reply"}, {"on", "chatMessage"}, {"event", "chatResponse"},
                                 {"args", QJsonArray{response}}, {"once", true}}));
        // Capture starts before sending, so the approval line logged while the response is handled
        // is recorded.
        ConsoleCapture console;
        chat.sendMessage(QStringLiteral("Look up Acme's pricing and start a page for the call"));
        QTRY_VERIFY_WITH_TIMEOUT(chat.messages()->indexOfMessageId(QStringLiteral("msg-tools-e2e")) >= 0, 10000);
        const QString card = chat.messages()->at(chat.messages()->indexOfMessageId(QStringLiteral("msg-tools-e2e"))).id;
        QVERIFY(chat.pendingToolApprovals().contains(card));
        QVERIFY(console.contains(R"(🔧 AI message requires tool approval: ["brave_web_search", "notion_create_page"])"));
        // Nothing runs before the user says so.
        QVERIFY(brave.requests().isEmpty() && notion.requests().isEmpty());

        // Clearing the double's event log here means the waits below only see events caused by the
        // approval.
        backend.clearEvents();
        chat.approveToolExecution(card);
        const QJsonObject reported = backend.waitForEvent(QStringLiteral("tool-results"), {}, 20000);
        QVERIFY(!reported.isEmpty());

        // The services were called with the user's keys.
        QCOMPARE(headersOf(brave.request()).value("x-subscription-token").toString(), QStringLiteral("BSA-chat-key"));
        const QJsonObject created = notion.request();
        QCOMPARE(created.value("url").toString(), QStringLiteral("/v1/pages"));
        QCOMPARE(headersOf(created).value("authorization").toString(), QStringLiteral("Bearer secret_chat"));
        // The icon_emoji argument has to arrive in the request body as an icon object with an
        // emoji field.
        QCOMPARE(bodyOf(created).value("icon").toObject().value("emoji").toString(), QStringLiteral("📞"));

        // Expected search output: each result as Title, Description and URL lines, results split
        // by a blank line, with the <strong> markup of a description kept.
        const QString searchText = QStringLiteral("Title: Acme Corp - Pricing\nDescription: Plans for teams of every size.\n"
                                                  "URL: https://acme.example/pricing\n\n"
                                                  "Title: Acme review 2025\nDescription: An <strong>honest</strong> look.\n"
                                                  "URL: https://reviews.example/acme");
        // Expected page output: a bold heading, then one field per line, ending with a newline.
        const QString pageText = QStringLiteral("**Successfully Created Notion Page:**\nID: p-new\nURL: https://www.notion.so/pnew\n"
                                                "Title: Acme call notes\nCreated: 2025-06-01T14:03:00.000Z\n"
                                                "Parent Page ID: p-root\n");
        // One entry per call in call order, each holding success and the formatted text and no
        // tool id.
        QCOMPARE(reported.value("results").toArray(),
                 (QJsonArray{QJsonObject{{"success", true}, {"result", searchText}},
                             QJsonObject{{"success", true}, {"result", pageText}}}));
        // The follow-up message wraps the outputs: a fixed heading, each output after "Tool
        // Result:" with blank lines between, then a closing request.
        const QJsonObject sent = backend.waitForEvent(QStringLiteral("received"), {{"event", "chatMessage"}});
        QCOMPARE(sent.value("args").toArray().first().toObject().value("message").toString(),
                 QStringLiteral("Here are the tool execution results:\n\nTool Result:\n") + searchText
                     + QStringLiteral("\n\nTool Result:\n") + pageText
                     + QStringLiteral("\n\nPlease provide a comprehensive response based on these results."));

        // The chat keeps the results with the request and shows the agent's answer.
        QTRY_VERIFY_WITH_TIMEOUT(!chat.isLoading(), 10000);
        const qsizetype row = chat.messages()->indexOfMessageId(QStringLiteral("msg-tools-e2e"));
        QVERIFY(row >= 0);
        const ChatMessage request = chat.messages()->at(row);
        // The results are stored on the original request message in call order, so index 1 is the
        // page call.
        QVERIFY(request.toolResults && request.toolResults->size() == 2);
        QCOMPARE(request.toolResults->at(1).toolZudiId, QStringLiteral("tz-notion"));
        // The last message shown is the agent's answer, a count of the results read.
        QCOMPARE(chat.messages()->items().last().content, QStringLiteral("Read 2 tool results"));
        for (const QJsonValue &result : reported.value("results").toArray())
            qInfo().noquote() << "Tool result reaching the backend:\n" + result.toObject().value("result").toString();
    }
};

QTEST_GUILESS_MAIN(ServiceToolsChatTest)
#include "tst_servicetoolschat.moc"
