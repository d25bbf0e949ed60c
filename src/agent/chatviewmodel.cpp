/*
 * Runs the chat for the socket session: sends the user's text, answers placeholder lines as the
 * backend replies, and times out replies that never come. An agent message asking for tools, or a
 * backend suggestion, is parked in m_pendingToolApprovals, keyed by the line's device id. On
 * approval its calls run one by one through the local tool manager, and the results go back to the
 * agent as one chat message. m_replyWaits pairs placeholders with replies in sending order.
 * Results that cannot be sent wait in m_unsentToolResults for a usable session. m_conversation and
 * m_toolBatch make queued or running work from a conversation that was cleared do nothing.
 */
#include "agent/chatviewmodel.h"

#include "agent/agentsuggestion.h"
#include "agent/chatjson.h"
#include "agent/localtoolmanager.h"
#include "capture/zudicontroller.h"
#include "platform/console.h"
#include "session/socketcontroller.h"

#include <QCoreApplication>

// The one run of approved calls. Calls run in order, and the count of results so far is the index
// of the next call.
struct ChatViewModel::ToolBatch
{
    QList<ToolZudi> calls;
    // The device id of the line whose calls these are; the results are written back to it.
    QString messageEntryId;
    // The "Executing tools" line shown while the run lasts; it has no reply wait and so never
    // times out.
    QString placeholderId;
    QList<ToolResult> results;
};

const QStringList &ChatViewModel::defaultSuggestedQuestions()
{
    // Also the reference resetForNewZudi compares against, to tell whether the list was changed.
    static const QStringList questions{QStringLiteral("Summarize the key points from this call"),
                                       QStringLiteral("What are the next steps?"),
                                       QStringLiteral("What follow-up actions should I take?")};
    return questions;
}

ChatViewModel::ChatViewModel(QObject *parent)
    : QObject(parent), m_messages(new ChatMessageListModel(this)), m_suggestedQuestions(defaultSuggestedQuestions())
{
    // One timer serves every wait: it is always aimed at the oldest wait's deadline.
    m_replyTimer.setSingleShot(true);
    connect(&m_replyTimer, &QTimer::timeout, this, &ChatViewModel::onReplyTimeout);
}

ChatViewModel::~ChatViewModel() = default;

void ChatViewModel::setErrorMessage(const std::optional<QString> &message)
{
    // Setting the same value again emits nothing.
    if (m_errorMessage == message)
        return;
    m_errorMessage = message;
    Q_EMIT errorMessageChanged();
}

QVariantMap ChatViewModel::pendingToolApprovalsVariant() const
{
    QVariantMap approvals;
    // QML gets a map from a line's device id to its calls, each call as a variant map.
    for (auto it = m_pendingToolApprovals.cbegin(); it != m_pendingToolApprovals.cend(); ++it) {
        QVariantList calls;
        for (const ToolZudi &call : it.value())
            calls.append(call.toVariantMap());
        approvals.insert(it.key(), calls);
    }
    return approvals;
}

void ChatViewModel::setPendingToolApprovals(const QMap<QString, QList<ToolZudi>> &approvals)
{
    // Callers copy the map, change the copy and set it, so one change emits one signal.
    if (m_pendingToolApprovals == approvals)
        return;
    m_pendingToolApprovals = approvals;
    Q_EMIT pendingToolApprovalsChanged();
}

// ---- wiring ----

SocketController *ChatViewModel::socketController() const { return m_socketController; }
ZudiController *ChatViewModel::zudiController() const { return m_zudiController; }
void ChatViewModel::setZudiController(ZudiController *zudiController) { m_zudiController = zudiController; }
LocalToolManager *ChatViewModel::localToolManager() const { return m_localToolManager; }
void ChatViewModel::setLocalToolManager(LocalToolManager *manager) { m_localToolManager = manager; }

void ChatViewModel::setSocketController(SocketController *socketController)
{
    // Checked before anything changes, since m_socketController is about to be overwritten.
    const bool sameSocket = m_socketController == socketController;
    if (m_socketController)
        disconnect(m_socketController, nullptr, this, nullptr);
    m_socketController = socketController;
    // Runs for the same socket too, restoring the connections dropped just above.
    setupSocketCallbacks();
    // Wiring the same socket again (the call page shown anew) keeps the
    // conversation: a reload would replace it, waiting approvals and all.
    if (sameSocket)
        return;
    // A different socket starts unread; the history loads on a later turn only if it is already
    // connected.
    m_connectionTakenIn = false;
    if (socketController && socketController->isConnected()) {
        m_connectionTakenIn = true;
        QMetaObject::invokeMethod(this, &ChatViewModel::loadChatHistory, Qt::QueuedConnection);
    }
}

void ChatViewModel::setupSocketCallbacks()
{
    SocketController *socket = m_socketController;
    if (!socket)
        return;
    // The session reports in the middle of its own updates: the chat acts on a
    // later turn of the event loop.
    connect(socket, &SocketController::connectStatusChanged, this, &ChatViewModel::handleConnectionStatusChange,
            Qt::QueuedConnection);
    connect(socket, &SocketController::chatMessageReceived, this, &ChatViewModel::handleChatResponse,
            Qt::QueuedConnection);
    connect(
        socket, &SocketController::chatHistoryReceived, this,
        [this](const QJsonArray &messages) {
            // toObject gives an empty object for any non-object entry, and handleChatHistory skips
            // it for lacking "message" and "type".
            QList<QJsonObject> items;
            for (const QJsonValue &message : messages)
                items.append(message.toObject());
            handleChatHistory(items);
        },
        Qt::QueuedConnection);
    connect(socket, &SocketController::chatCleared, this, &ChatViewModel::clearMessages, Qt::QueuedConnection);
    connect(socket, &SocketController::agentSuggestionsReceived, this, &ChatViewModel::handleAgentSuggestions,
            Qt::QueuedConnection);
    connect(socket, &SocketController::sessionReadyChanged, this, &ChatViewModel::handleSessionReadiness,
            Qt::QueuedConnection);
    // A connection that ends takes its conversation's standing with it; the
    // next one is new to the chat. Told at once, so that a reload asked for
    // right after is judged against the connection of that moment.
    connect(socket, &SocketController::isConnectedChanged, this, [this](bool connected) {
        if (!connected)
            m_connectionTakenIn = false;
    });
    // The readiness as it stands now counts as the first report.
    const bool ready = socket->sessionReady();
    // Queued like the signals above, so the first readiness is handled on the same later turn as
    // any reports that follow.
    QMetaObject::invokeMethod(this, [this, ready] { handleSessionReadiness(ready); }, Qt::QueuedConnection);
}

bool ChatViewModel::sessionUsable() const
{
    return m_socketController && m_socketController->isConnected() && m_socketController->sessionReady();
}

bool ChatViewModel::hasWorkInProgress() const
{
    // Any waiting approval, running batch, unsent results or awaited reply counts as work in
    // progress.
    return !m_pendingToolApprovals.isEmpty() || m_runningToolBatches > 0 || !m_unsentToolResults.isEmpty()
        || !m_replyWaits.isEmpty();
}

void ChatViewModel::loadChatHistory()
{
    if (m_socketController && m_socketController->isConnected()) {
        // Set before the request, so that loadChatHistoryForNewSession does not ask a second time
        // on this connection.
        m_connectionTakenIn = true;
        m_socketController->getChatHistory(historyLimit, std::nullopt);
    }
}

void ChatViewModel::loadChatHistoryForNewSession()
{
    // Asks only once per connection; after a loss the flag is false again and the next call
    // reloads.
    if (!m_connectionTakenIn)
        loadChatHistory();
}

// ---- session state ----

void ChatViewModel::handleConnectionStatusChange(bool ready)
{
    // Here ready means the connection came up.
    if (ready) {
        setErrorMessage(std::nullopt);
        m_connectionTakenIn = true;
        // During a call the conversation on screen is the call's own, with its
        // pending approvals and results; a reconnection must not replace it.
        // Outside a call neither may a reconnection replace a conversation
        // still in progress: the backend's history carries no tool calls, so
        // the approvals and runs kept across the loss would lose their
        // messages, and results on their way their request.
        const bool inCall = m_zudiController && m_zudiController->isLive();
        if (!inCall && !hasWorkInProgress())
            loadChatHistory();
        return;
    }
    // The pending approvals stay usable: their results wait for the session.
    m_connectionTakenIn = false;
    // Replies to messages sent before the loss are no longer awaited, so their placeholders go.
    endReplyWaits();
    setErrorMessage(connectionLostText);
}

void ChatViewModel::handleSessionReadiness(bool ready)
{
    // Losing readiness ends the waits just as losing the connection does, but sets no error text.
    if (!ready) {
        endReplyWaits();
        return;
    }
    setErrorMessage(std::nullopt);
    // Results kept while the session could not take them are sent now, oldest first.
    sendUnsentToolResults();
}

// ---- waiting for the agent ----

void ChatViewModel::appendPlaceholderWait(const QString &content)
{
    // A loading agent line, shown below whatever was appended before it.
    const ChatMessage placeholder = ChatMessage::make(content, false, true);
    m_messages->append(placeholder);
    // The deadline is fixed now, so a later arming measures only what is left of it.
    m_replyWaits.append(ReplyWait{placeholder.id, QDeadlineTimer(m_replyTimeout)});
    armReplyTimer();
    updateLoading();
}

std::optional<QString> ChatViewModel::takeOldestWait()
{
    if (m_replyWaits.isEmpty())
        return std::nullopt;
    // Replies are matched to placeholders in the order the placeholders were added, whatever the
    // reply says.
    const QString placeholderId = m_replyWaits.takeFirst().placeholderId;
    // Re-aims the timer at the new oldest wait, or stops it when none is left.
    armReplyTimer();
    return placeholderId;
}

void ChatViewModel::endReplyWaits()
{
    for (const ReplyWait &wait : std::as_const(m_replyWaits))
        m_messages->removeId(wait.placeholderId);
    m_replyWaits.clear();
    m_replyTimer.stop();
    updateLoading();
}

void ChatViewModel::armReplyTimer()
{
    if (m_replyWaits.isEmpty()) {
        m_replyTimer.stop();
        return;
    }
    const qint64 remaining = m_replyWaits.first().deadline.remainingTime();
    // An overdue deadline reports zero remaining, so the timer fires on the next turn. Waits due
    // at 10 s and 20 s fire the timer first at 10 s, then about 10 s later.
    m_replyTimer.start(int(qMax<qint64>(0, remaining)));
}

void ChatViewModel::onReplyTimeout()
{
    bool expired = false;
    // Only the front of the queue is checked; a later wait that is already overdue goes only once
    // every wait ahead of it has gone.
    while (!m_replyWaits.isEmpty() && m_replyWaits.first().deadline.hasExpired()) {
        m_messages->removeId(m_replyWaits.takeFirst().placeholderId);
        expired = true;
    }
    armReplyTimer();
    updateLoading();
    // One error for any number of expired waits; a timer firing with nothing expired sets none.
    if (expired)
        setErrorMessage(timeoutText);
}

void ChatViewModel::setRunningToolBatches(int count)
{
    const bool wasRunning = isRunningTools();
    m_runningToolBatches = count;
    // The signal follows isRunningTools() itself, so moving from one running batch to two emits
    // nothing.
    if (wasRunning != isRunningTools())
        Q_EMIT isRunningToolsChanged();
    updateLoading();
}

void ChatViewModel::updateLoading()
{
    // Loading while any reply is awaited or any tool batch runs.
    const bool loading = !m_replyWaits.isEmpty() || m_runningToolBatches > 0;
    if (m_isLoading == loading)
        return;
    m_isLoading = loading;
    Q_EMIT isLoadingChanged();
}

// ---- the conversation ----

QString ChatViewModel::sendRefusalText(SendRefusal refusal)
{
    switch (refusal) {
    case SendRefusal::None: return QString();
    case SendRefusal::NoCall: return QStringLiteral("Start a call to chat with the assistant. Your message was not sent.");
    case SendRefusal::NotConnected:
        return QStringLiteral("Not connected to the assistant. Your message was not sent.");
    case SendRefusal::SessionNotReady:
        return QStringLiteral("The assistant is still getting ready. Your message was not sent.");
    case SendRefusal::EmptyMessage: return QStringLiteral("Type a message to send.");
    }
    // Reached only for a value outside the enumeration.
    return QString();
}

ChatViewModel::SendRefusal ChatViewModel::sendRefusal(const QString &text) const
{
    // Checked in this order, so the first failing condition is the one reported. Without a
    // ZudiController no call is required, and whitespace-only text is refused only once the
    // session is usable.
    if (m_zudiController && !m_zudiController->isLive())
        return SendRefusal::NoCall;
    if (!m_socketController || !m_socketController->isConnected())
        return SendRefusal::NotConnected;
    if (!m_socketController->sessionReady())
        return SendRefusal::SessionNotReady;
    if (text.trimmed().isEmpty())
        return SendRefusal::EmptyMessage;
    return SendRefusal::None;
}

QString ChatViewModel::sendRefusalReason(const QString &text) const
{
    return sendRefusalText(sendRefusal(text));
}

bool ChatViewModel::sendMessage(const QString &text)
{
    // The same checks as sendRefusalReason, so the UI's reason and the refusal always agree.
    if (sendRefusal(text) != SendRefusal::None)
        return false;
    const QString trimmed = text.trimmed();

    // The user's line goes first so that the "Thinking" placeholder lands below it.
    m_messages->append(ChatMessage::make(trimmed, true));
    if (m_zudiController)
        m_zudiController->updateChatActivity();
    appendPlaceholderWait(thinkingText);
    setErrorMessage(std::nullopt);
    m_socketController->sendChatMessage(trimmed);
    return true;
}

void ChatViewModel::handleChatResponse(const QJsonObject &response)
{
    // Taken before anything else, so even a failed or unusable reply uses up the oldest wait.
    const std::optional<QString> placeholderId = takeOldestWait();
    updateLoading();
    if (m_zudiController)
        m_zudiController->updateChatActivity();

    const std::optional<bool> success = ChatJson::boolean(response, QStringLiteral("success"));
    // Only an explicit false counts as failure; a reply without "success" is handled as a message.
    if (success && !*success) {
        if (placeholderId)
            m_messages->removeId(*placeholderId);
        setErrorMessage(ChatJson::text(response, QStringLiteral("error")).value_or(noResponseText));
        return;
    }

    const std::optional<ChatMessage> message = ChatMessage::from(response);
    if (!message)
        return;
    // Replacing the placeholder keeps the answer where the wait was shown; if that placeholder
    // already timed out or was removed, the answer is appended.
    const qsizetype placeholderRow = placeholderId ? m_messages->indexOfId(*placeholderId) : -1;
    if (placeholderRow >= 0)
        m_messages->replace(placeholderRow, *message);
    else
        m_messages->append(*message);
    setErrorMessage(std::nullopt);

    // Keyed by the line's device id, the same key approveToolExecution and denyToolExecution
    // receive.
    if (message->isPendingToolApproval && message->toolCalls && message->messageId) {
        QStringList names;
        for (const ToolZudi &call : *message->toolCalls)
            names.append(QLatin1Char('"') + call.name + QLatin1Char('"'));
        Console::print(QStringLiteral("🔧 AI message requires tool approval: [") + names.join(QStringLiteral(", "))
                       + QLatin1Char(']'));
        QMap<QString, QList<ToolZudi>> approvals = m_pendingToolApprovals;
        approvals.insert(message->id, *message->toolCalls);
        setPendingToolApprovals(approvals);
    }
}

void ChatViewModel::handleChatHistory(const QList<QJsonObject> &items)
{
    QList<ChatMessage> history;
    for (const QJsonObject &item : items) {
        const std::optional<QString> content = ChatJson::text(item, QStringLiteral("message"));
        const std::optional<QString> kind = ChatJson::text(item, QStringLiteral("type"));
        // Entries without string "message" and "type" are skipped; any type other than "user"
        // makes an agent line.
        if (!content || !kind)
            continue;
        // History lines get fresh device ids and carry no tool calls.
        ChatMessage message = ChatMessage::make(*content, *kind == QLatin1String("user"));
        if (const auto timestamp = parseChatTimestamp(item.value(QStringLiteral("timestamp"))))
            message.timestamp = *timestamp;
        history.append(message);
    }
    m_messages->setMessages(history);
    setErrorMessage(std::nullopt);
    // The reloaded lines have new ids, so approvals keyed by the lines they replaced find no row
    // and are dropped.
    dropOrphanedApprovals();
}

void ChatViewModel::dropOrphanedApprovals()
{
    QMap<QString, QList<ToolZudi>> approvals = m_pendingToolApprovals;
    approvals.removeIf([this](const auto &entry) { return m_messages->indexOfId(entry.key()) < 0; });
    setPendingToolApprovals(approvals);
}

void ChatViewModel::clearConversation()
{
    m_messages->setMessages({});
    setPendingToolApprovals({});
    setErrorMessage(std::nullopt);
    // The placeholders of these waits went with the messages cleared above.
    m_replyWaits.clear();
    m_replyTimer.stop();
    // Results of the old conversation must not reach the agent of a new one;
    // its run ends without a trace.
    m_unsentToolResults.clear();
    // Approvals already queued compare this counter and do nothing once it has moved on.
    ++m_conversation;
    // A running batch no longer matches m_toolBatch, so its later tool results are ignored.
    m_toolBatch.reset();
    // Also recomputes the loading flag, now that the waits are gone.
    setRunningToolBatches(0);
}

void ChatViewModel::clearMessages()
{
    clearConversation();
}

void ChatViewModel::resetForNewZudi()
{
    clearConversation();
    if (m_suggestedQuestions != defaultSuggestedQuestions()) {
        m_suggestedQuestions = defaultSuggestedQuestions();
        Q_EMIT suggestedQuestionsChanged();
    }
}

// ---- tool calls ----

std::optional<QList<ToolZudi>> ChatViewModel::takePendingApproval(const QString &messageEntryId)
{
    const auto entry = m_pendingToolApprovals.constFind(messageEntryId);
    if (entry == m_pendingToolApprovals.cend())
        return std::nullopt;
    // Copied before removal, since the entry no longer exists afterwards.
    const QList<ToolZudi> calls = entry.value();
    QMap<QString, QList<ToolZudi>> approvals = m_pendingToolApprovals;
    approvals.remove(messageEntryId);
    setPendingToolApprovals(approvals);
    return calls;
}

void ChatViewModel::approveToolExecution(const QString &messageEntryId)
{
    // One run at a time: results of interleaved runs would reach the agent
    // in an order it cannot tell apart.
    if (isRunningTools())
        return;
    // Removing the approval first means a second click, or a later deny, finds nothing to act on.
    const std::optional<QList<ToolZudi>> pending = takePendingApproval(messageEntryId);
    if (!pending)
        return;
    const QList<ToolZudi> calls = *pending;

    const qsizetype row = m_messages->indexOfId(messageEntryId);
    // The line stays, no longer marked as waiting for approval; finishTools later adds the
    // results.
    if (row >= 0) {
        ChatMessage message = m_messages->at(row);
        message.isLoading = false;
        message.isPendingToolApproval = false;
        m_messages->replace(row, message);
    }
    // The run counts from the approval on, so that no second approval slips
    // in before it starts; the tools start on a later turn, like a task
    // started from the button's handler.
    setRunningToolBatches(m_runningToolBatches + 1);
    // Captured now, so a start that is still queued when the conversation is cleared is dropped.
    const quint64 conversation = m_conversation;
    QMetaObject::invokeMethod(
        this,
        [this, calls, messageEntryId, conversation] {
            if (conversation == m_conversation)
                executeTools(calls, messageEntryId);
        },
        Qt::QueuedConnection);
}

void ChatViewModel::denyToolExecution(const QString &messageEntryId)
{
    // Only a line still awaiting approval is removed.
    if (!takePendingApproval(messageEntryId))
        return;
    m_messages->removeId(messageEntryId);
}

void ChatViewModel::executeTools(const QList<ToolZudi> &calls, const QString &messageEntryId)
{
    auto batch = std::make_shared<ToolBatch>();
    batch->calls = calls;
    batch->messageEntryId = messageEntryId;
    // Replacing the batch makes runNextTool ignore any earlier batch still finishing.
    m_toolBatch = batch;

    QStringList names;
    for (const ToolZudi &call : calls)
        names.append(call.name);
    // For calls "a" and "b" the placeholder reads "Executing tools: a, b...".
    const ChatMessage placeholder = ChatMessage::make(
        QStringLiteral("Executing tools: ") + names.join(QStringLiteral(", ")) + QStringLiteral("..."), false, true);
    batch->placeholderId = placeholder.id;
    m_messages->append(placeholder);
    runNextTool(batch);
}

void ChatViewModel::runNextTool(const std::shared_ptr<ToolBatch> &batch)
{
    // Stale batches stop here: one that was replaced, or one cleared with its conversation.
    if (batch != m_toolBatch)
        return;
    // An empty list of calls finishes at once with no results.
    if (batch->results.size() == batch->calls.size()) {
        finishTools(*batch);
        return;
    }
    // With three calls and one result, this picks the second call.
    const ToolZudi &call = batch->calls.at(batch->results.size());
    if (!m_localToolManager) {
        // Without a tool manager every call gets a failed, empty result, and the whole batch
        // finishes within this call.
        batch->results.append(ToolResult{ChatJson::newUuidText(), call.id, QString(), false});
        runNextTool(batch);
        return;
    }
    // Copied, since the call lives in the batch the continuation must not hold.
    const QString callId = call.id;
    // The continuation runs in the application's context, not in ours: Qt
    // 6.4 asserts on a continuation whose context has gone, and a tool may
    // end after the chat has, or never. Qt keeps the continuation with the
    // tool's future for as long as the tool keeps that future, so it refers to
    // the chat and to the run without holding them: the run is the chat's,
    // gone with it or with its conversation.
    QPointer<ChatViewModel> self(this);
    std::weak_ptr<ToolBatch> run = batch;
    m_localToolManager->executeTool(call.name, call.parameters.toVariantMap())
        .then(QCoreApplication::instance(), [self, run, callId](const LocalToolResult &outcome) {
            const std::shared_ptr<ToolBatch> batch = run.lock();
            if (!self || !batch)
                return;
            // Each result gets a fresh id and points back at its call's id.
            batch->results.append(ToolResult{ChatJson::newUuidText(), callId, outcome.output, outcome.success});
            self->runNextTool(batch);
        });
}

void ChatViewModel::finishTools(const ToolBatch &batch)
{
    // Cleared first so that nothing later can still treat this batch as running; the caller's
    // shared pointer keeps the batch itself alive until this returns.
    m_toolBatch.reset();
    m_messages->removeId(batch.placeholderId);
    // Decremented before the results are sent, so a placeholder wait added by sending keeps the
    // loading flag set.
    setRunningToolBatches(m_runningToolBatches - 1);

    const qsizetype row = m_messages->indexOfId(batch.messageEntryId);
    if (row >= 0) {
        ChatMessage message = m_messages->at(row);
        message.toolResults = batch.results;
        message.isLoading = false;
        message.isPendingToolApproval = false;
        m_messages->replace(row, message);
    }
    // The whole batch goes as one chat message, or is kept as one unit if the session cannot take
    // it now.
    sendToolResults(batch.results);
}

QString ChatViewModel::toolResultsMessage(const QList<ToolResult> &results)
{
    QStringList blocks;
    for (const ToolResult &result : results)
        blocks.append((result.success ? QStringLiteral("Tool Result:\n") : QStringLiteral("Tool Error:\n")) + result.result);
    return QStringLiteral("Here are the tool execution results:\n\n") + blocks.join(QStringLiteral("\n\n"))
           + QStringLiteral("\n\nPlease provide a comprehensive response based on these results.");
}

void ChatViewModel::sendToolResults(const QList<ToolResult> &results)
{
    if (!sessionUsable()) {
        // Kept for the session's return rather than lost.
        m_unsentToolResults.append(results);
        setErrorMessage(toolResultsNotSentText);
        return;
    }
    deliverToolResults(results);
}

void ChatViewModel::deliverToolResults(const QList<ToolResult> &results)
{
    // The agent's answer to the results will take this wait like any other reply.
    appendPlaceholderWait(processingToolResultsText);
    m_socketController->sendChatMessage(toolResultsMessage(results));
}

void ChatViewModel::sendUnsentToolResults()
{
    // Stops at the first moment the session is no longer usable; anything left waits for the next
    // readiness.
    while (!m_unsentToolResults.isEmpty() && sessionUsable())
        deliverToolResults(m_unsentToolResults.takeFirst());
}

void ChatViewModel::handleAgentSuggestions(const QJsonObject &event)
{
    const std::optional<QList<QJsonObject>> elements = ChatJson::objectList(event, QStringLiteral("suggestions"));
    // One element that is not an object discards the whole event.
    if (!elements)
        return;
    QList<AgentSuggestion> suggestions;
    for (const QJsonObject &element : *elements) {
        if (std::optional<AgentSuggestion> suggestion = AgentSuggestion::from(element))
            suggestions.append(*suggestion);
    }
    // With no valid suggestion, nothing is shown and the approvals are untouched.
    if (suggestions.isEmpty())
        return;

    QMap<QString, QList<ToolZudi>> approvals = m_pendingToolApprovals;
    for (const AgentSuggestion &suggestion : std::as_const(suggestions)) {
        // The suggestion's id becomes both the call's id and the suffix of the messageId, in the
        // same upper-case form newUuidText uses.
        const QString uuidText = suggestion.id.toString(QUuid::WithoutBraces).toUpper();
        const ToolZudi call{uuidText, suggestion.toolName, suggestion.parameters.value_or(QJsonObject())};
        ChatMessage message =
            ChatMessage::make(ChatMessage::agentSuggestionLead + suggestion.reason.value_or(QString()), false);
        // Shown at the suggestion's own time instead of now.
        message.timestamp = suggestion.timestamp;
        message.messageId = ChatMessage::agentSuggestionPrefix + uuidText;
        message.toolCalls = QList<ToolZudi>{call};
        message.isPendingToolApproval = true;
        m_messages->append(message);
        // Keyed by the device id like a backend request, so approve and deny handle both alike.
        approvals.insert(message.id, {call});
    }
    // One update for the whole event: one signal, however many suggestions arrived.
    setPendingToolApprovals(approvals);
}
