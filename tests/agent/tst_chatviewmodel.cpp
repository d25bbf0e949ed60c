// The chat against the backend double: messages, tool approval and execution,
// agent suggestions, history, clearing, the reply timeout, and a session that
// drops and comes back.
#include <QtTest>

#include "account/keychainmanager.h"
#include "agent/chatcontroller.h"
#include "agent/chatviewmodel.h"
#include "agent/localtoolmanager.h"
#include "capture/transcriptionviewmodel.h"
#include "consolecapture.h"
#include "faketools.h"
#include "memorysecretstore.h"
#include "peerprocess.h"
#include "session/socketcontroller.h"
#include "testpaths.h"

using namespace std::chrono_literals;

namespace {
// Loads a JSON file from the agent test data. qFatal stops the whole run when the file cannot be
// opened, so a missing fixture never passes as an empty document. Text that does not parse still
// comes back as a null QJsonDocument.
QJsonDocument fixture(const QString &name)
{
    QFile file(TestPaths::data(QStringLiteral("agent/") + name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing test data %s", qPrintable(name));
    return QJsonDocument::fromJson(file.readAll());
}

// Flattens the list model into its content strings in row order. Comparing whole lists checks
// order and count together, including placeholder rows such as "Thinking...".
QStringList contents(const ChatViewModel &chat)
{
    QStringList lines;
    for (const ChatMessage &message : chat.messages()->items())
        lines.append(message.content);
    return lines;
}

// The entry of the first message carrying this backend id: what its card answers with.
QString entryOf(const ChatViewModel &chat, const QString &messageId)
{
    // The row is looked up by the backend's messageId, but the value returned is the row's own
    // entry id, which is what approve and deny take. An unknown id gives an empty string, so a
    // later contains() check fails instead of indexing a missing row.
    const qsizetype row = chat.messages()->indexOfMessageId(messageId);
    return row < 0 ? QString() : chat.messages()->at(row).id;
}

// Counts how many events of one name the double recorded as received. It is used to prove that a
// request such as getChatHistory was not sent, which waitForEvent cannot show.
qsizetype received(const PeerProcess &peer, const QString &event)
{
    const QList<QJsonObject> events = peer.eventsOf(QStringLiteral("received"));
    return std::count_if(events.cbegin(), events.cend(),
                         [&](const QJsonObject &e) { return e.value("event").toString() == event; });
}

// The placeholder shown while both scripted tools run. The names appear in the order the two tools
// are registered and called.
const QString executingBoth = QStringLiteral("Executing tools: brave_web_search, notion_search...");

// A connected chat: the backend double, a socket controller on it, a registry
// with scripted tools over its own secret store, and the view model.
struct ChatSession
{
    PeerProcess peer;
    TranscriptionViewModel transcript;
    std::unique_ptr<SocketController> socket;
    // A raw pointer to the in-memory store. Once the unique_ptr is moved into the keychain, the
    // keychain owns the store, so this pointer is valid only while keychain lives.
    MemorySecretStore *store = nullptr;
    std::unique_ptr<KeychainManager> keychain;
    std::unique_ptr<LocalToolManager> registry;
    // Declared before chat, so the reference initialiser on the next member reads an already-built
    // controller. Moving this member below chat would bind the reference to an unconstructed
    // object.
    ChatController controller;
    ChatViewModel &chat = *controller.chatModel();
    // Shared with the registry, so the test can still read runs, parameters and keys after the
    // registry has taken the tools.
    std::shared_ptr<ScriptedTool> search;
    std::shared_ptr<ScriptedTool> notion;

    // Every approval in this fixture gives one success and one failure. The search tool answers
    // with a fixed output, and the notion tool fails later with a missing-key error, which is what
    // the results message in approvalRunsEachCallAndSendsOneMessage expects.
    ChatSession()
    {
        auto memory = std::make_unique<MemorySecretStore>();
        store = memory.get();
        keychain = std::make_unique<KeychainManager>(std::move(memory), QStringLiteral("LumenquayChatTest"));
        registry = std::make_unique<LocalToolManager>(*keychain);
        search = std::make_shared<ScriptedTool>("brave_web_search", "Brave Web Search");
        search->answer.output = QStringLiteral("1. Acme pricing page");
        notion = std::make_shared<ScriptedTool>("notion_search", "Notion Search");
        notion->outcome = ScriptedTool::Outcome::FailLater;
        notion->error = std::make_exception_ptr(LocalToolError::missingAPIKey("Notion Search"));
        registry->registerTool(search);
        registry->registerTool(notion);
        // Without a tool manager, approvals have nothing to run.
        // approvalWithoutRegistryReportsEveryCallFailed removes it again to cover that case.
        controller.setLocalToolManager(registry.get());
    }

    // With wire false the chat is never linked to the socket. Tests that wire it themselves rely
    // on that, to see what the wiring alone triggers.
    bool start(bool wire = true)
    {
        if (!peer.start(QStringLiteral("socketio-session.js")))
            return false;
        // The socket can only be built after the double has started, because its URL comes from
        // the running peer.
        socket = std::make_unique<SocketController>(peer.url(), QStringLiteral("user-1"), std::nullopt);
        QObject::connect(socket.get(), &SocketController::transcriptionArrived, &transcript,
                         &TranscriptionViewModel::handleTranscription);
        // The account's first callable hands back a token through a future that is already
        // resolved, so connecting never waits on a sign-in.
        socket->setAccount({[] { return QtFuture::makeReadyFuture(std::optional<QString>(QStringLiteral("tok-valid"))); },
                            [] { return true; }});
        if (wire)
            controller.setSocketController(socket.get());
        // The spy exists before connect() is called, so a history emitted while the session comes
        // up is not missed.
        QSignalSpy history(socket.get(), &SocketController::chatHistoryReceived);
        socket->connect(ZudiModel());
        if (!waitReady())
            return false;
        // Outside a call a ready session brings the history; it must not
        // replace what a test sends next.
        if (wire && history.isEmpty() && !history.wait(5000))
            return false;
        // Lets queued handlers move the received history into the chat before the test starts
        // sending.
        QCoreApplication::processEvents();
        return true;
    }

    // Polls in 20 ms slices until the session is ready or the deadline passes. It returns the
    // final readiness, so a timeout shows up as false rather than as a hang.
    bool waitReady(int timeoutMs = 10000)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (!socket->sessionReady() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Let the chat take in the readiness it was told of.
        QCoreApplication::processEvents();
        return socket->sessionReady();
    }

    // The next "chatResponse" is this one (once).
    bool replyOnce(const QJsonObject &response)
    {
        // Only the next chatMessage gets this chatResponse. Later messages fall back to the
        // double's default reply, which is the "Echo: ..." text the other tests expect.
        return peer.command({{"cmd", "reply"}, {"on", "chatMessage"}, {"event", "chatResponse"},
                             {"args", QJsonArray{response}}, {"once", true}});
    }
    // The next "chatMessage" goes unanswered.
    bool silenceOnce() { return peer.command({{"cmd", "reply"}, {"on", "chatMessage"}, {"once", true}}); }

    // What the backend received as "chatMessage" texts, in order.
    QStringList sentMessages() const
    {
        // Takes the "message" field of the first argument of each recorded chatMessage, in the
        // order the double received them.
        QStringList texts;
        for (const QJsonObject &event : peer.eventsOf(QStringLiteral("received"))) {
            if (event.value("event").toString() == QLatin1String("chatMessage"))
                texts.append(event.value("args").toArray().first().toObject().value("message").toString());
        }
        return texts;
    }

    // Sends a line the agent answers with two tool calls, and waits for them.
    bool askForTools()
    {
        // Scripts the tool-call response before sending, so the reply to this line is the two-call
        // card rather than an echo.
        if (!replyOnce(fixture(QStringLiteral("chatresponse_tool_calls.json")).object()))
            return false;
        chat.sendMessage(QStringLiteral("Look up Acme"));
        // Waits until the card's entry id shows up among the pending approvals. The final check
        // also requires exactly two rows, the user line and the card, so a leftover placeholder
        // fails the setup.
        QDeadlineTimer deadline(5000);
        while (!chat.pendingToolApprovals().contains(entryOf(chat, QStringLiteral("msg-tools-1")))
               && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return chat.messages()->count() == 2
               && chat.pendingToolApprovals().contains(entryOf(chat, QStringLiteral("msg-tools-1")));
    }
};
} // namespace

// Each slot builds its own session, registry and controller, so nothing carries over from one test
// to the next.
class ChatViewModelTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void messageRoundTrip()
    {
        ChatSession session;
        QVERIFY(session.start());
        ChatViewModel &chat = session.chat;
        // Created before sending, so it sees the loading state switch on at send time and off at
        // the reply: two changes, as checked at the end.
        QSignalSpy loading(&chat, &ChatViewModel::isLoadingChanged);

        // The leading spaces and trailing newline are trimmed, both in the shown row and in the
        // payload the backend receives.
        chat.sendMessage(QStringLiteral("  What did they ask for?\n"));
        // Checked before any event loop runs: the user line and its placeholder are added at once
        // by sendMessage.
        QCOMPARE(contents(chat), QStringList({"What did they ask for?", "Thinking..."}));
        QVERIFY(chat.messages()->at(0).isFromUser);
        QVERIFY(chat.messages()->at(1).isLoading);
        QVERIFY(chat.isLoading());

        const QJsonObject sent = session.peer.waitForEvent("received", {{"event", "chatMessage"}});
        const QJsonObject payload = sent.value("args").toArray().first().toObject();
        QCOMPARE(payload.value("message").toString(), QStringLiteral("What did they ask for?"));
        QCOMPARE(payload.value("type").toString(), QStringLiteral("user"));
        // The payload carries only the message text and its type, with no user id or metadata.
        QVERIFY(!payload.contains("userId") && !payload.contains("metadata"));

        // The echo reply takes the placeholder's row instead of adding a third one.
        QTRY_COMPARE(contents(chat), QStringList({"What did they ask for?", "Echo: What did they ask for?"}));
        const ChatMessage &reply = chat.messages()->at(1);
        QCOMPARE(reply.messageId, std::optional<QString>("msg-1"));
        QVERIFY(!reply.isFromUser && !reply.isLoading && !reply.isPendingToolApproval);
        QVERIFY(!chat.isLoading());
        QCOMPARE(loading.size(), 2);
        QCOMPARE(chat.errorMessage(), std::nullopt);
    }

    void sendsNothingWithoutAReadySession()
    {
        ChatSession session;
        ChatViewModel &chat = session.chat;
        // Sent before any session exists. The final empty sentMessages() shows this text was
        // neither shown nor queued for after the connection.
        chat.sendMessage(QStringLiteral("too early"));
        QVERIFY(session.start());
        // A text of only whitespace counts as empty once trimmed, and is dropped without setting
        // an error.
        chat.sendMessage(QStringLiteral(" \n\t "));
        QCoreApplication::processEvents();
        QVERIFY(chat.messages()->isEmpty());
        QCOMPARE(chat.errorMessage(), std::nullopt);
        QVERIFY(!chat.isLoading());
        QVERIFY(session.sentMessages().isEmpty());
    }

    void failedReply_data()
    {
        QTest::addColumn<QJsonObject>("response");
        QTest::addColumn<QString>("error");
        // The backend's error text is used only when it is a string. An absent error or the number
        // 429 both fall back to the generic message.
        QTest::newRow("with error text") << QJsonObject{{"success", false}, {"error", "Rate limit reached"}}
                                         << "Rate limit reached";
        QTest::newRow("without error text") << QJsonObject{{"success", false}} << "Failed to get response from AI";
        QTest::newRow("error not text") << QJsonObject{{"success", false}, {"error", 429}}
                                        << "Failed to get response from AI";
    }
    void failedReply()
    {
        QFETCH(QJsonObject, response);
        QFETCH(QString, error);
        ChatSession session;
        QVERIFY(session.start());
        QVERIFY(session.replyOnce(response));
        session.chat.sendMessage(QStringLiteral("Hi"));
        QTRY_COMPARE(session.chat.errorMessage(), std::optional<QString>(error));
        // On failure the placeholder is removed and the user's line stays.
        QCOMPARE(contents(session.chat), QStringList({"Hi"}));
        QVERIFY(!session.chat.isLoading());
    }

    // Each reply takes the place of its own "Thinking..." line.
    void quickSendsKeepNoStalePlaceholder()
    {
        ChatSession session;
        QVERIFY(session.start());
        session.chat.sendMessage(QStringLiteral("one"));
        session.chat.sendMessage(QStringLiteral("two"));
        // Two sends before any reply: each user line gets its own placeholder directly after it,
        // and each echo later replaces the one belonging to its message.
        QCOMPARE(contents(session.chat), QStringList({"one", "Thinking...", "two", "Thinking..."}));
        QTRY_COMPARE(contents(session.chat), QStringList({"one", "Echo: one", "two", "Echo: two"}));
        QVERIFY(!session.chat.isLoading());
    }

    void toolCallsWaitForApproval()
    {
        ChatSession session;
        QVERIFY(session.start());
        // Set up before the tool request arrives, so the approval log line written while the card
        // is built is caught.
        ConsoleCapture console;
        QVERIFY(session.askForTools());
        ChatViewModel &chat = session.chat;

        QCOMPARE(contents(chat), QStringList({"Look up Acme", ChatMessage::toolRequestContent}));
        const ChatMessage &request = chat.messages()->at(1);
        QVERIFY(request.isPendingToolApproval);
        // The processing time comes from the fixture's response and is kept on the card.
        QCOMPARE(request.processingTime, std::optional<double>(1.8));
        const QList<ToolZudi> calls = chat.pendingToolApprovals().value(entryOf(chat, "msg-tools-1"));
        QCOMPARE(calls.size(), 2);
        QCOMPARE(calls.at(0).id, QStringLiteral("tz-search"));
        // Arguments are kept with their JSON types, so count stays a number.
        QCOMPARE(calls.at(0).parameters, (QJsonObject{{"query", "Acme Corp pricing"}, {"count", 3}}));
        QVERIFY(!chat.isLoading());
        QVERIFY(console.contains(R"(🔧 AI message requires tool approval: ["brave_web_search", "notion_search"])"));
        // Nothing runs until the card is approved.
        QCOMPARE(session.search->runs, 0);
        // The variant form of the pending approvals carries the same two calls as the typed map.
        QCOMPARE(chat.pendingToolApprovalsVariant().value(entryOf(chat, "msg-tools-1")).toList().size(), 2);
    }

    void approvalRunsEachCallAndSendsOneMessage()
    {
        ChatSession session;
        QVERIFY(session.start());
        // A key saved for the search tool's service. It must reach that tool's run, while the
        // notion tool, which has none, gets nullopt.
        QVERIFY(session.keychain->saveAPIKey("BSA-key", "brave-search"));
        // The 150 ms delay keeps the run going long enough to see the "Executing" line and the
        // loading state before the results are sent.
        session.search->delayMs = 150;
        QVERIFY(session.askForTools());
        ChatViewModel &chat = session.chat;
        // Clears the earlier chatMessage, so the wait below finds the results message and not the
        // first question.
        session.peer.clearEvents();

        chat.approveToolExecution(entryOf(chat, QStringLiteral("msg-tools-1")));
        // Approval removes the pending entry and the card's pending flag at once, before any tool
        // has run, so the card cannot be approved twice.
        QVERIFY(chat.pendingToolApprovals().isEmpty());
        QVERIFY(!chat.messages()->at(1).isPendingToolApproval);
        QTRY_COMPARE(contents(chat).last(), executingBoth);
        QVERIFY(chat.isLoading());

        const QJsonObject sent = session.peer.waitForEvent("received", {{"event", "chatMessage"}});
        // Layout of the results message: a header, then one block per result in call order, "Tool
        // Result" for a success and "Tool Error" for a failure, then a closing request.
        QCOMPARE(sent.value("args").toArray().first().toObject().value("message").toString(),
                 QStringLiteral("Here are the tool execution results:\n\n"
                                "Tool Result:\n1. Acme pricing page\n\n"
                                "Tool Error:\nTool execution failed: API key required for 'Notion Search'\n\n"
                                "Please provide a comprehensive response based on these results."));
        // Both results go out in a single message, not one per tool.
        QCOMPARE(session.sentMessages().size(), 1);

        // The tools got the agent's arguments and their credentials.
        QCOMPARE(session.search->lastParameters, (QVariantMap{{"query", "Acme Corp pricing"}, {"count", 3}}));
        QCOMPARE(session.search->lastApiKey, std::optional<QString>("BSA-key"));
        QCOMPARE(session.notion->lastApiKey, std::nullopt);

        const ChatMessage request = chat.messages()->at(1);
        // The results are stored on the card row in call order and keep each call's id, so the
        // success and the failure can be matched to their calls.
        QVERIFY(request.toolResults);
        QCOMPARE(request.toolResults->size(), 2);
        QCOMPARE(request.toolResults->at(0).toolZudiId, QStringLiteral("tz-search"));
        QVERIFY(request.toolResults->at(0).success);
        QCOMPARE(request.toolResults->at(1).toolZudiId, QStringLiteral("tz-notion"));
        QVERIFY(!request.toolResults->at(1).success);
        QVERIFY(!request.isPendingToolApproval && !request.isLoading);

        // The double's own record of the results it took out of the message. The failure's text is
        // the error message of the missing-key exception.
        const QJsonArray reported = session.peer.waitForEvent("tool-results").value("results").toArray();
        QCOMPARE(reported, (QJsonArray{QJsonObject{{"success", true}, {"result", "1. Acme pricing page"}},
                                       QJsonObject{{"success", false},
                                                   {"result", "Tool execution failed: API key required for 'Notion Search'"}}}));

        // The agent's answer takes the place of "Processing tool results...".
        QTRY_VERIFY(!chat.isLoading());
        // The double's answer to the results message takes the place of the processing
        // placeholder, leaving three rows.
        QCOMPARE(contents(chat), QStringList({"Look up Acme", ChatMessage::toolRequestContent, "Read 2 tool results"}));
    }

    void approvalWithoutRegistryReportsEveryCallFailed()
    {
        ChatSession session;
        QVERIFY(session.start());
        // Set on the view model directly rather than through the controller, which leaves the chat
        // with no registry at all.
        session.chat.setLocalToolManager(nullptr);
        QVERIFY(session.askForTools());
        session.peer.clearEvents();
        session.chat.approveToolExecution(entryOf(session.chat, QStringLiteral("msg-tools-1")));
        const QJsonObject sent = session.peer.waitForEvent("received", {{"event", "chatMessage"}});
        // With no registry, every call becomes an error with empty text. Each block is therefore
        // "Tool Error:" followed by an empty line and the blank separator.
        QCOMPARE(sent.value("args").toArray().first().toObject().value("message").toString(),
                 QStringLiteral("Here are the tool execution results:\n\nTool Error:\n\n\nTool Error:\n\n\n"
                                "Please provide a comprehensive response based on these results."));
    }

    void denyRemovesTheMessageAndSendsNothing()
    {
        ChatSession session;
        QVERIFY(session.start());
        QVERIFY(session.askForTools());
        ChatViewModel &chat = session.chat;
        session.peer.clearEvents();

        // Captured before denying, because deny removes the card's row, and entryOf would then
        // return an empty string.
        const QString card = entryOf(chat, QStringLiteral("msg-tools-1"));
        chat.denyToolExecution(card);
        QCOMPARE(contents(chat), QStringList({"Look up Acme"}));
        QVERIFY(chat.pendingToolApprovals().isEmpty());

        // A second answer, one for an unknown entry, or the backend's id in
        // place of the entry changes nothing.
        chat.approveToolExecution(card);
        chat.denyToolExecution(QStringLiteral("msg-unknown"));
        chat.approveToolExecution(QStringLiteral("msg-tools-1"));
        // Gives any run or send that slipped through time to show up before the counts are
        // checked.
        QTest::qWait(200);
        QCOMPARE(contents(chat), QStringList({"Look up Acme"}));
        QCOMPARE(session.search->runs, 0);
        QVERIFY(session.sentMessages().isEmpty());
    }

    void agentSuggestionsWaitAndRunTheSameWay()
    {
        ChatSession session;
        QVERIFY(session.start());
        ChatViewModel &chat = session.chat;
        ConsoleCapture console;
        // Pushes suggestions from the fixture without any user message. The list has to be
        // converted from its JSON value before it is sent in the command.
        QVERIFY(session.peer.command({{"cmd", "suggest"},
                                      {"suggestions", fixture("agentsuggestions_two.json").object().value("suggestions")}}));
        QTRY_COMPARE(chat.messages()->count(), 2);
        // Two messages come out of the fixture, and the log shows a warning about an entry missing
        // its name.
        QVERIFY(console.contains("⚠️ AgentSuggestion.from() - Missing required field: name/toolName"));

        const ChatMessage first = chat.messages()->at(0);
        const ChatMessage second = chat.messages()->at(1);
        QCOMPARE(first.content, QStringLiteral("💡 **Agent Suggestion**: The customer mentioned last quarter's notes"));
        // A suggestion with no text of its own falls back to "Use tool:" followed by the tool
        // name.
        QCOMPARE(second.content, QStringLiteral("💡 **Agent Suggestion**: Use tool: brave_web_search"));
        QCOMPARE(first.timestamp.toUTC(), QDateTime(QDate(2025, 6, 1), QTime(14, 5), Qt::UTC));
        for (const ChatMessage &message : {first, second}) {
            QVERIFY(message.isAgentSuggestion() && message.isPendingToolApproval && !message.isFromUser);
            QCOMPARE(message.toolCalls->size(), 1);
            // A suggestion's messageId is the fixed prefix plus its tool call's id, so two
            // suggestions never share one, as the next check confirms.
            QCOMPARE(*message.messageId, ChatMessage::agentSuggestionPrefix + message.toolCalls->first().id);
            QCOMPARE(chat.pendingToolApprovals().value(message.id), *message.toolCalls);
        }
        QVERIFY(first.messageId != second.messageId);
        QVERIFY(!chat.isLoading());
        // The list model exposes the suggestion flag through its own role, and the test reads it
        // there as well as from the struct.
        QCOMPARE(chat.messages()->data(chat.messages()->index(0), ChatMessageListModel::IsAgentSuggestionRole), true);

        chat.approveToolExecution(second.id);
        const QJsonArray reported = session.peer.waitForEvent("tool-results").value("results").toArray();
        QCOMPARE(reported, (QJsonArray{QJsonObject{{"success", true}, {"result", "1. Acme pricing page"}}}));
        // Suggestions carry no arguments, so the tool runs with an empty parameter map.
        QCOMPARE(session.search->lastParameters, QVariantMap());
        QTRY_VERIFY(!chat.isLoading());
        QVERIFY(chat.messages()->at(1).toolResults);
        // Approving one suggestion leaves the other card pending.
        QVERIFY(chat.pendingToolApprovals().contains(first.id));
    }

    // A suggestion that arrives while tools run sits after the "Executing" line,
    // which must still go when the tools are done.
    void suggestionDuringToolRunLeavesNoPlaceholder()
    {
        ChatSession session;
        QVERIFY(session.start());
        session.search->delayMs = 300;
        QVERIFY(session.askForTools());
        session.chat.approveToolExecution(entryOf(session.chat, QStringLiteral("msg-tools-1")));
        QTRY_COMPARE(contents(session.chat).last(), executingBoth);
        // A suggestion carrying only a tool name arrives while the tools are still running, so it
        // lands after the "Executing" line.
        QVERIFY(session.peer.command({{"cmd", "suggest"}, {"suggestions", QJsonArray{QJsonObject{{"name", "notion_search"}}}}}));
        // Four rows at this point: the user line, the card, the "Executing" placeholder and the
        // suggestion.
        QTRY_COMPARE(session.chat.messages()->count(), 4);
        QTRY_VERIFY(!session.chat.isLoading());
        // Once loading ends, no row may still be a placeholder, including the one that was no
        // longer last.
        for (const ChatMessage &message : session.chat.messages()->items())
            QVERIFY2(!message.isLoading, qPrintable(message.content));
    }

    void historyReplacesTheConversation()
    {
        ChatSession session;
        QVERIFY(session.start());
        ChatViewModel &chat = session.chat;
        // A real exchange first, so the history can be seen replacing it rather than filling an
        // empty chat.
        chat.sendMessage(QStringLiteral("Hi"));
        QTRY_VERIFY(!chat.isLoading());
        const QJsonArray items = fixture("chathistory_mixed.json").array();
        // Sets what the double answers to getChatHistory. Clearing events afterwards lets the wait
        // below see only the new request.
        QVERIFY(session.peer.command({{"cmd", "history"}, {"messages", items}}));
        session.peer.clearEvents();

        session.controller.loadChatHistory();
        const QJsonObject request = session.peer.waitForEvent("received", {{"event", "getChatHistory"}});
        const QJsonObject payload = request.value("args").toArray().first().toObject();
        // The request asks for 50 messages, with no offset, and a timestamp sent as a string.
        QCOMPARE(payload.value("limit").toInt(), 50);
        QVERIFY(!payload.contains("offset"));
        QVERIFY(payload.value("timestamp").isString());

        // The earlier "Hi" exchange is gone: history replaces the conversation instead of
        // appending to it.
        QTRY_COMPARE(contents(chat), QStringList({"What did they say about pricing?", "They asked for a 10% discount.",
                                                   "Noted."}));
        QVERIFY(chat.messages()->at(0).isFromUser);
        QVERIFY(!chat.messages()->at(1).isFromUser);
        QVERIFY(!chat.messages()->at(2).isFromUser);
        QCOMPARE(chat.messages()->at(1).timestamp.toUTC(), QDateTime(QDate(2025, 6, 1), QTime(12, 0, 9), Qt::UTC));
        // The third message's time must lie within 5 s of now.
        QVERIFY(qAbs(chat.messages()->at(2).timestamp.secsTo(QDateTime::currentDateTime())) < 5);
    }

    void wiringToAConnectedSocketLoadsHistory()
    {
        ChatSession session;
        // Connected but not wired, so only the wiring below can trigger the history request.
        QVERIFY(session.start(false));
        QVERIFY(session.peer.command({{"cmd", "history"}, {"messages", QJsonArray{QJsonObject{{"message", "Earlier"}, {"type", "user"}}}}}));
        session.controller.setSocketController(session.socket.get());
        QTRY_COMPARE(contents(session.chat), QStringList({"Earlier"}));
        // Wiring again replaces the earlier link: one answer, one conversation.
        session.controller.setSocketController(session.socket.get());
        session.chat.sendMessage(QStringLiteral("once"));
        QTRY_COMPARE(contents(session.chat), QStringList({"Earlier", "once", "Echo: once"}));
        // Waits long enough for a duplicated reply to arrive, in case the second wiring had left
        // two links in place.
        QTest::qWait(100);
        QCOMPARE(session.chat.messages()->count(), 3);
    }

    // The call page shown again wires the same session and asks for its
    // history as it appears: neither may replace the conversation, whose
    // approval card would go with it. A session new to the chat still loads.
    void showingTheChatAgainKeepsAWaitingCard()
    {
        ChatSession session;
        QVERIFY(session.start());
        QVERIFY(session.askForTools());
        const QString card = entryOf(session.chat, QStringLiteral("msg-tools-1"));
        session.peer.clearEvents();

        // Wiring the same socket again and asking for new-session history must send no
        // getChatHistory, so the waiting card survives.
        session.controller.setSocketController(session.socket.get());
        session.controller.loadChatHistoryForNewSession();
        QTest::qWait(300);
        QVERIFY(received(session.peer, "getChatHistory") == 0);
        QCOMPARE(contents(session.chat), QStringList({"Look up Acme", ChatMessage::toolRequestContent}));
        QVERIFY(session.chat.pendingToolApprovals().contains(card));

        // Another session (the call page of a new sign-in, say) is new to the chat.
        SocketController other(session.peer.url(), QStringLiteral("user-1"), std::nullopt);
        other.setAccount({[] { return QtFuture::makeReadyFuture(std::optional<QString>(QStringLiteral("tok-valid"))); },
                          [] { return true; }});
        other.connect(ZudiModel());
        QTRY_VERIFY_WITH_TIMEOUT(other.sessionReady(), 10000);
        // Switching to the new session requests its history. The wait below consumes that request,
        // so the count afterwards covers only what follows.
        session.controller.setSocketController(&other);
        session.peer.waitForEvent("received", {{"event", "getChatHistory"}});
        session.controller.loadChatHistoryForNewSession();
        QTest::qWait(200);
        // Still one request: loading for a new session right after the switch does not ask a
        // second time.
        QCOMPARE(received(session.peer, "getChatHistory"), 1);
        // The new session's history replaces the conversation, and the card goes with it.
        QTRY_VERIFY(!contents(session.chat).contains(ChatMessage::toolRequestContent));
    }

    void clearingEmptiesTheConversation()
    {
        ChatSession session;
        QVERIFY(session.start());
        QVERIFY(session.askForTools());
        session.controller.clearChatHistory();
        // The clear request reaches the backend. The chat then empties, pending approvals
        // included.
        session.peer.waitForEvent("received", {{"event", "clearChatHistory"}});
        QTRY_VERIFY(session.chat.messages()->isEmpty());
        QVERIFY(session.chat.pendingToolApprovals().isEmpty());
        QVERIFY(!session.controller.hasMessages());
    }

    void replyTimeout()
    {
        ChatSession session;
        QVERIFY(session.start());
        ChatViewModel &chat = session.chat;
        // Shortened to 400 ms, so the silenced message times out quickly.
        chat.setReplyTimeout(400ms);
        QVERIFY(session.silenceOnce());
        chat.sendMessage(QStringLiteral("Anyone there?"));
        QTRY_COMPARE(chat.errorMessage(), std::optional<QString>("Message timeout - please try again"));
        // The timeout removes the placeholder and keeps the user line.
        QCOMPARE(contents(chat), QStringList({"Anyone there?"}));
        QVERIFY(!chat.isLoading());
    }

    // An earlier message's timer must not end the wait of a later one.
    void timeoutBelongsToItsMessage()
    {
        ChatSession session;
        QVERIFY(session.start());
        ChatViewModel &chat = session.chat;
        // 600 ms, so the first message's timer would still be running during the second message's
        // wait if it were never stopped.
        chat.setReplyTimeout(600ms);
        chat.sendMessage(QStringLiteral("first"));
        QTRY_VERIFY(!chat.isLoading());
        // Places the first timer's 600 ms mark inside the second message's wait.
        QTest::qWait(300);
        QVERIFY(session.silenceOnce());
        chat.sendMessage(QStringLiteral("second"));
        QElapsedTimer sinceSecond;
        sinceSecond.start();
        QTest::qWait(450); // past the first message's 600 ms
        QVERIFY(chat.isLoading());
        QCOMPARE(contents(chat).last(), QStringLiteral("Thinking..."));
        QCOMPARE(chat.errorMessage(), std::nullopt);
        QTRY_COMPARE(chat.errorMessage(), std::optional<QString>("Message timeout - please try again"));
        // At least 550 ms since the second send: the timeout is measured from that message, not
        // from the first.
        QVERIFY(sinceSecond.elapsed() >= 550);
    }

    void waitingEndsWhenTheSessionDrops()
    {
        ChatSession session;
        QVERIFY(session.start());
        QVERIFY(session.silenceOnce());
        session.chat.sendMessage(QStringLiteral("Hello?"));
        QVERIFY(session.chat.isLoading());
        // Stops the double with a message still waiting. The chat's loading state must end without
        // any reply arriving.
        QVERIFY(session.peer.command({{"cmd", "stop"}}));
        QTRY_VERIFY(!session.socket->sessionReady());
        QTRY_VERIFY(!session.chat.isLoading());
        QCOMPARE(contents(session.chat), QStringList({"Hello?"}));
    }

    // Outside a call a settled conversation follows the backend again once
    // the session is back.
    void reconnectionReloadsASettledConversation()
    {
        ChatSession session;
        QVERIFY(session.start());
        session.chat.sendMessage(QStringLiteral("Hi"));
        QTRY_COMPARE(contents(session.chat), QStringList({"Hi", "Echo: Hi"}));
        // The history is staged before the drop, so the reconnected session loads "Elsewhere" in
        // place of the settled exchange.
        QVERIFY(session.peer.command({{"cmd", "history"}, {"messages", QJsonArray{QJsonObject{{"message", "Elsewhere"}, {"type", "user"}}}}}));
        QVERIFY(session.peer.command({{"cmd", "drop"}}));
        QTRY_VERIFY(!session.socket->sessionReady());
        QVERIFY(session.waitReady(15000));
        QTRY_COMPARE(contents(session.chat), QStringList({"Elsewhere"}));
    }

    // Approvals stay usable across a lost session and a reconnection.
    void approvalAfterReconnection()
    {
        ChatSession session;
        QVERIFY(session.start());
        QVERIFY(session.askForTools());
        // In error mode the reconnection attempts fail, long enough for the lost-connection
        // message to appear.
        QVERIFY(session.peer.command({{"cmd", "session"}, {"mode", "error"}}));
        QVERIFY(session.peer.command({{"cmd", "drop"}}));
        QTRY_COMPARE_WITH_TIMEOUT(session.chat.errorMessage(),
                                  std::optional<QString>("Connection lost. Trying to reconnect..."), 15000);
        // Back in answer mode, so the next drop ends in a ready session and the error message
        // clears.
        QVERIFY(session.peer.command({{"cmd", "session"}, {"mode", "answer"}}));
        QVERIFY(session.peer.command({{"cmd", "drop"}}));
        QVERIFY(session.waitReady(15000));
        QTRY_COMPARE(session.chat.errorMessage(), std::nullopt);
        // The card and its pending calls outlive the lost session.
        QVERIFY(session.chat.pendingToolApprovals().contains(entryOf(session.chat, "msg-tools-1")));
        QCOMPARE(contents(session.chat), QStringList({"Look up Acme", ChatMessage::toolRequestContent}));
        QVERIFY(session.chat.messages()->at(1).isPendingToolApproval);

        session.peer.clearEvents();
        session.chat.approveToolExecution(entryOf(session.chat, QStringLiteral("msg-tools-1")));
        // Approving after the reconnection sends the results as usual.
        session.peer.waitForEvent("received", {{"event", "chatMessage"}});
        QTRY_VERIFY(!session.chat.isLoading());
        // The backend's history knows nothing of the tool calls: had the
        // reconnection brought it in, it would have answered before the
        // results and replaced the conversation they belong to.
        QCOMPARE(contents(session.chat),
                 QStringList({"Look up Acme", ChatMessage::toolRequestContent, "Read 2 tool results"}));
        QVERIFY(session.chat.messages()->at(1).toolResults);
    }

    // Results that cannot go out wait for the session, then go out once.
    void resultsWaitForTheSession()
    {
        ChatSession session;
        QVERIFY(session.start());
        QVERIFY(session.askForTools());
        QVERIFY(session.peer.command({{"cmd", "stop"}}));
        QTRY_VERIFY(!session.socket->sessionReady());

        // Approved while disconnected: the tools still run, and their results are kept as one
        // unsent batch instead of going out.
        session.chat.approveToolExecution(entryOf(session.chat, QStringLiteral("msg-tools-1")));
        QTRY_COMPARE(session.chat.unsentToolResultCount(), 1);
        QCOMPARE(session.chat.errorMessage(), std::optional<QString>("Cannot send tool results - not connected"));
        QVERIFY(!session.chat.isLoading());
        QVERIFY(session.chat.messages()->at(1).toolResults);
        // With nothing sent, there is no processing placeholder and no loading state.
        QVERIFY(!contents(session.chat).contains("Processing tool results..."));

        session.peer.clearEvents();
        QVERIFY(session.peer.command({{"cmd", "start"}}));
        QVERIFY(session.waitReady(15000));
        // Once the session is ready the batch goes out by itself, with no further approval, and
        // only once.
        session.peer.waitForEvent("received", {{"event", "chatMessage"}});
        QTRY_VERIFY(!session.chat.isLoading());
        QCOMPARE(session.chat.unsentToolResultCount(), 0);
        QCOMPARE(session.chat.errorMessage(), std::nullopt);
        QCOMPARE(session.sentMessages().size(), 1);
        QCOMPARE(contents(session.chat),
                 QStringList({"Look up Acme", ChatMessage::toolRequestContent, "Read 2 tool results"}));
    }

    // Results of a conversation that was reset never reach the next one.
    void resetDropsWaitingResults()
    {
        ChatSession session;
        QVERIFY(session.start());
        QVERIFY(session.askForTools());
        QVERIFY(session.peer.command({{"cmd", "stop"}}));
        QTRY_VERIFY(!session.socket->sessionReady());
        session.chat.approveToolExecution(entryOf(session.chat, QStringLiteral("msg-tools-1")));
        QTRY_COMPARE(session.chat.unsentToolResultCount(), 1);

        // Resetting drops the messages and the unsent batch, and restores the default suggested
        // questions.
        session.chat.resetForNewZudi();
        QVERIFY(session.chat.messages()->isEmpty());
        QCOMPARE(session.chat.unsentToolResultCount(), 0);
        QCOMPARE(session.chat.suggestedQuestions(), ChatViewModel::defaultSuggestedQuestions());

        session.peer.clearEvents();
        QVERIFY(session.peer.command({{"cmd", "start"}}));
        QVERIFY(session.waitReady(15000));
        QTest::qWait(300);
        // After the session comes back, nothing from the reset conversation is sent.
        QVERIFY(session.sentMessages().isEmpty());
        QVERIFY(session.chat.messages()->isEmpty());
    }

    // The backend may answer twice under one messageId. Each card runs its own
    // calls, once; a second approval, or one while a run is going, runs nothing.
    void approvalRunsExactlyItsCardsCalls()
    {
        // No backend here. Responses are fed straight into handleChatResponse, so only the card
        // and run logic is exercised.
        KeychainManager keychain(std::make_unique<MemorySecretStore>(), QStringLiteral("LumenquayChatTest"));
        LocalToolManager registry(keychain);
        auto search = std::make_shared<ScriptedTool>("brave_web_search");
        auto scrape = std::make_shared<ScriptedTool>("firecrawl_scrape");
        // The held run stays open until the test adds a result and finishes it through held.
        search->outcome = ScriptedTool::Outcome::Hold;
        registry.registerTool(search);
        registry.registerTool(scrape);
        ChatController controller;
        controller.setLocalToolManager(&registry);
        ChatViewModel &chat = *controller.chatModel();
        QSignalSpy running(&chat, &ChatViewModel::isRunningToolsChanged);

        // Builds a one-call response whose messageId is always "msg-same", so two responses share
        // one backend id.
        auto reply = [](const QString &tool) {
            return QJsonObject{{"success", true}, {"content", "Using " + tool}, {"messageId", "msg-same"},
                               {"toolCalls", QJsonArray{QJsonObject{{"toolZudiId", "tz-" + tool}, {"toolName", tool},
                                                                    {"args", QJsonObject{{"query", "Acme"}}}}}}};
        };
        chat.handleChatResponse(reply("brave_web_search"));
        chat.handleChatResponse(reply("firecrawl_scrape"));
        QCOMPARE(chat.pendingToolApprovals().size(), 2);
        // The two cards get distinct entry ids even though they share a messageId, which is why
        // pending approvals are keyed by entry.
        const QString firstCard = chat.messages()->at(0).id;
        const QString secondCard = chat.messages()->at(1).id;

        chat.approveToolExecution(firstCard);
        QVERIFY(chat.isRunningTools());
        chat.approveToolExecution(firstCard);
        // A second card is refused while a run is going, and it stays pending, so it can still be
        // approved later.
        chat.approveToolExecution(secondCard); // refused while the first run goes on
        QTRY_VERIFY(search->held);
        QCOMPARE(search->runs, 1);
        QCOMPARE(scrape->runs, 0);
        QVERIFY(chat.pendingToolApprovals().contains(secondCard));
        QVERIFY(chat.messages()->at(1).isPendingToolApproval);

        // Finishing the held run ends it. The running flag then changes back, for two changes in
        // all.
        search->held->addResult(LocalToolResult{true, QStringLiteral("found"), std::nullopt, std::nullopt});
        search->held->finish();
        QTRY_VERIFY(!chat.isRunningTools());
        QCOMPARE(running.count(), 2);
        // The results went to the card that ran, not to the first message with that id.
        QCOMPARE(chat.messages()->at(0).toolResults->first().toolZudiId, QStringLiteral("tz-brave_web_search"));
        // The second card got no results from the first run.
        QVERIFY(!chat.messages()->at(1).toolResults);

        chat.approveToolExecution(secondCard);
        QTRY_COMPARE(scrape->runs, 1);
        QTRY_VERIFY(!chat.isRunningTools());
        QCOMPARE(search->runs, 1);
        QCOMPARE(chat.messages()->at(1).toolResults->first().toolZudiId, QStringLiteral("tz-firecrawl_scrape"));
        // With both cards run, nothing is left pending.
        QVERIFY(chat.pendingToolApprovals().isEmpty());
    }

    // A card whose message is gone (the call ended, the history replaced the
    // conversation, the chat was cleared) runs nothing when it is answered.
    void answeringAGoneCardRunsNothing_data()
    {
        QTest::addColumn<QString>("gone");
        QTest::newRow("call ended") << "reset";
        QTest::newRow("history replaced the message") << "history";
        QTest::newRow("chat cleared") << "cleared";
    }
    void answeringAGoneCardRunsNothing()
    {
        QFETCH(QString, gone);
        KeychainManager keychain(std::make_unique<MemorySecretStore>(), QStringLiteral("LumenquayChatTest"));
        LocalToolManager registry(keychain);
        auto search = std::make_shared<ScriptedTool>("brave_web_search");
        registry.registerTool(search);
        ChatController controller;
        controller.setLocalToolManager(&registry);
        ChatViewModel &chat = *controller.chatModel();
        chat.handleChatResponse(QJsonObject{
            {"success", true}, {"content", "Searching"}, {"messageId", "msg-1"},
            {"toolCalls", QJsonArray{QJsonObject{{"toolZudiId", "tz-1"}, {"toolName", "brave_web_search"},
                                                 {"args", QJsonObject{{"query", "Acme"}}}}}}});
        // The card's entry id is taken before the message goes, because afterwards no row remains
        // to read it from.
        const QString card = chat.messages()->at(0).id;
        QVERIFY(chat.pendingToolApprovals().contains(card));

        if (gone == QLatin1String("reset"))
            chat.resetForNewZudi();
        else if (gone == QLatin1String("history"))
            chat.handleChatHistory({QJsonObject{{"message", "Searching"}, {"type", "assistant"}, {"messageId", "msg-1"}}});
        else
            chat.clearMessages();
        QVERIFY(chat.pendingToolApprovals().isEmpty());

        // Approving and then denying the gone card must run nothing.
        chat.approveToolExecution(card);
        chat.denyToolExecution(card);
        QTest::qWait(50);
        QCOMPARE(search->runs, 0);
        QVERIFY(!chat.isRunningTools());
    }

    // A text that cannot go out says why and is not shown as sent.
    void sendRefusals_data()
    {
        QTest::addColumn<bool>("wire");
        QTest::addColumn<bool>("connect");
        QTest::addColumn<QString>("text");
        QTest::addColumn<ChatViewModel::SendRefusal>("refusal");
        // Without a socket and with an unconnected socket alike, the refusal is NotConnected. Only
        // a connected session gets the EmptyMessage or None answers.
        QTest::newRow("no socket") << false << false << "Hi" << ChatViewModel::SendRefusal::NotConnected;
        QTest::newRow("not connected") << true << false << "Hi" << ChatViewModel::SendRefusal::NotConnected;
        QTest::newRow("blank") << true << true << " \n\t " << ChatViewModel::SendRefusal::EmptyMessage;
        QTest::newRow("sendable") << true << true << " Hi " << ChatViewModel::SendRefusal::None;
    }
    void sendRefusals()
    {
        QFETCH(bool, wire);
        QFETCH(bool, connect);
        QFETCH(QString, text);
        QFETCH(ChatViewModel::SendRefusal, refusal);
        ChatSession session;
        if (connect) {
            QVERIFY(session.start());
        } else if (wire) {
            // The socket is built and wired, but connect() is never called, so the session is
            // never ready.
            QVERIFY(session.peer.start(QStringLiteral("socketio-session.js")));
            session.socket = std::make_unique<SocketController>(session.peer.url(), QStringLiteral("user-1"), std::nullopt);
            session.controller.setSocketController(session.socket.get());
        }
        QCOMPARE(session.chat.sendRefusal(text), refusal);
        // The reason text is empty exactly when there is no refusal.
        QCOMPARE(session.chat.sendRefusalReason(text).isEmpty(), refusal == ChatViewModel::SendRefusal::None);
        const int before = session.chat.messages()->count();
        QCOMPARE(session.chat.sendMessage(text), refusal == ChatViewModel::SendRefusal::None);
        // An accepted send adds two rows, the user line and its placeholder. A refused one adds
        // none.
        QCOMPARE(session.chat.messages()->count(), before + (refusal == ChatViewModel::SendRefusal::None ? 2 : 0));
    }

    // A tool may end after the chat has gone, or never; there is nobody left to
    // tell, and nothing of the chat stays behind for it: not its run while the
    // tool goes on, nor, once the tool has ended, the tool itself.
    void toolEndingAfterTheChat()
    {
        KeychainManager keychain(std::make_unique<MemorySecretStore>(), QStringLiteral("LumenquayChatTest"));
        auto registry = std::make_unique<LocalToolManager>(keychain);
        auto search = std::make_shared<ScriptedTool>("brave_web_search");
        search->outcome = ScriptedTool::Outcome::Hold;
        registry->registerTool(search);
        // Held in a unique_ptr so the chat can be destroyed while a tool is still held.
        auto controller = std::make_unique<ChatController>();
        controller->setLocalToolManager(registry.get());
        ChatViewModel &chat = *controller->chatModel();
        // Fed directly, with no backend, so the card comes from the same fixture the session tests
        // use.
        chat.handleChatResponse(fixture(QStringLiteral("chatresponse_tool_calls.json")).object());
        // The card's entry id: the one piece of the chat the test can hold, and
        // the run keeps a copy of it.
        const QString card = entryOf(chat, QStringLiteral("msg-tools-1"));
        chat.approveToolExecution(card);
        QTRY_VERIFY(search->held);
        QCOMPARE(contents(chat).last(), executingBoth);
        controller.reset();
        // QString::isDetached is true only when no other copy shares the data. This shows the run
        // dropped its copy of the entry id when the chat went.
        QVERIFY2(card.isDetached(), "a tool still running holds the run of the gone chat");

        // Finishing the tool after the chat is gone must reach nothing of the chat.
        search->held->addResult(search->answer);
        search->held->finish();
        QCoreApplication::processEvents();
        QCOMPARE(search->runs, 1);
        QVERIFY2(card.isDetached(), "the ended tool holds the run of the gone chat");
        // A weak pointer checks that, once the test's pointer and the registry are gone, no
        // finished run still keeps the tool alive.
        const std::weak_ptr<ScriptedTool> tool = search;
        search.reset();
        registry.reset();
        QVERIFY2(tool.expired(), "the ended run still holds the tool");
    }

    void toolResultsMessage_data()
    {
        // The test data shows a ToolResult's third value is the text placed in its block and its
        // fourth value the success flag.
        QTest::addColumn<QList<ToolResult>>("results");
        QTest::addColumn<QString>("text");
        QTest::newRow("one success") << QList<ToolResult>{{"r1", "t1", "42 results", true}}
                                     << "Here are the tool execution results:\n\nTool Result:\n42 results\n\n"
                                        "Please provide a comprehensive response based on these results.";
        QTest::newRow("success then failure")
            << QList<ToolResult>{{"r1", "t1", "ok", true}, {"r2", "t2", "Tool 'x' not found", false}}
            << "Here are the tool execution results:\n\nTool Result:\nok\n\nTool Error:\nTool 'x' not found\n\n"
               "Please provide a comprehensive response based on these results.";
    }
    void toolResultsMessage()
    {
        QFETCH(QList<ToolResult>, results);
        QFETCH(QString, text);
        // A static function, checked without any session or socket.
        QCOMPARE(ChatViewModel::toolResultsMessage(results), text);
    }
};

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(ChatViewModelTest)
#include "tst_chatviewmodel.moc"
