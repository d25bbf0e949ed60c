#pragma once

#include "agent/chatmessage.h"
#include "agent/chatmessagelistmodel.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <chrono>
#include <memory>
#include <optional>

class LocalToolManager;
class SocketController;
class ZudiController;

// The AI chat of a signed-in session: the conversation, the waiting state, one
// error line, and the agent's tool calls that wait for the user's approval.
// Sends through the session's SocketController and follows its chat signals;
// approved calls run through the session's tool registry and their results go
// back to the agent in one chat message.
//
// Tool calls wait under the entry of the message that carries them (its
// device-made id): the backend may reuse a messageId, and an approval must run
// exactly the calls its card shows.
//
// Every placeholder line belongs to the answer it waits for: a reply takes the
// place of the oldest "Thinking..." or "Processing tool results..." line, tool
// runs remove their own "Executing tools" line, wherever these sit. Each wait
// times out on its own, so a late timer never ends a newer wait.
//
// Main thread only.
class ChatViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by a ChatController")
    Q_PROPERTY(ChatMessageListModel *messages READ messages CONSTANT)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    // Empty while there is no error.
    Q_PROPERTY(QString errorMessage READ errorMessageText NOTIFY errorMessageChanged)
    Q_PROPERTY(QStringList suggestedQuestions READ suggestedQuestions NOTIFY suggestedQuestionsChanged)
    // message entry id -> list of {id, name, parameters}, the calls waiting under it.
    Q_PROPERTY(QVariantMap pendingToolApprovals READ pendingToolApprovalsVariant NOTIFY pendingToolApprovalsChanged)
    // Approved tool calls are running; no other approval is taken meanwhile.
    Q_PROPERTY(bool isRunningTools READ isRunningTools NOTIFY isRunningToolsChanged)

public:
    // Why a text cannot be sent now; None when it can.
    enum class SendRefusal { None, NoCall, NotConnected, SessionNotReady, EmptyMessage };
    Q_ENUM(SendRefusal)

    static const QStringList &defaultSuggestedQuestions();
    static constexpr std::chrono::milliseconds defaultReplyTimeout{30000};
    static constexpr int historyLimit = 50;

    static inline const QString thinkingText = QStringLiteral("Thinking...");
    static inline const QString processingToolResultsText = QStringLiteral("Processing tool results...");
    static inline const QString timeoutText = QStringLiteral("Message timeout - please try again");
    static inline const QString connectionLostText = QStringLiteral("Connection lost. Trying to reconnect...");
    static inline const QString noResponseText = QStringLiteral("Failed to get response from AI");
    static inline const QString toolResultsNotSentText = QStringLiteral("Cannot send tool results - not connected");
    static QString sendRefusalText(SendRefusal refusal);

    explicit ChatViewModel(QObject *parent = nullptr);
    ~ChatViewModel() override;

    // How long a sent message or tool results wait for the agent's answer.
    void setReplyTimeout(std::chrono::milliseconds timeout) { m_replyTimeout = timeout; }
    std::chrono::milliseconds replyTimeout() const { return m_replyTimeout; }

    ChatMessageListModel *messages() const { return m_messages; }
    bool isLoading() const { return m_isLoading; }
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    QString errorMessageText() const { return m_errorMessage.value_or(QString()); }
    void setErrorMessage(const std::optional<QString> &message);
    const QStringList &suggestedQuestions() const { return m_suggestedQuestions; }
    const QMap<QString, QList<ToolZudi>> &pendingToolApprovals() const { return m_pendingToolApprovals; }
    QVariantMap pendingToolApprovalsVariant() const;
    bool isRunningTools() const { return m_runningToolBatches > 0; }
    // Tool results that wait for the session to be ready again.
    qsizetype unsentToolResultCount() const { return m_unsentToolResults.size(); }

    // Wiring. The socket controller and call controller are held weakly; wiring
    // again replaces the earlier socket's connections.
    SocketController *socketController() const;
    void setSocketController(SocketController *socketController);
    ZudiController *zudiController() const;
    void setZudiController(ZudiController *zudiController);
    LocalToolManager *localToolManager() const;
    void setLocalToolManager(LocalToolManager *manager);

    // Asks for the last 50 messages when the socket is connected.
    Q_INVOKABLE void loadChatHistory();
    // The same, but only for a connection whose conversation the chat has not
    // taken in yet: showing the chat again must not replace the conversation
    // (and the approvals waiting in it) of the session it already follows.
    Q_INVOKABLE void loadChatHistoryForNewSession();
    // What keeps this text from being sent now: no call, no connection, a
    // session not ready yet, or nothing left after trimming.
    SendRefusal sendRefusal(const QString &text) const;
    // The same as the line the user reads; empty when the text can be sent.
    Q_INVOKABLE QString sendRefusalReason(const QString &text) const;
    // Sends a user line; false, with nothing shown or sent, when sendRefusal()
    // names a reason.
    Q_INVOKABLE bool sendMessage(const QString &text);
    // Both take the entry id of the message whose card the user answered.
    Q_INVOKABLE void approveToolExecution(const QString &messageEntryId);
    Q_INVOKABLE void denyToolExecution(const QString &messageEntryId);
    // A call starts or ends: empty conversation, default questions.
    Q_INVOKABLE void resetForNewZudi();

    // What the session reports.
    void handleConnectionStatusChange(bool ready);
    void handleSessionReadiness(bool ready);
    void handleChatResponse(const QJsonObject &response);
    void handleChatHistory(const QList<QJsonObject> &items);
    void clearMessages();
    void handleAgentSuggestions(const QJsonObject &event);

    // The one chat message that carries tool results to the agent.
    static QString toolResultsMessage(const QList<ToolResult> &results);

Q_SIGNALS:
    void isLoadingChanged();
    void errorMessageChanged();
    void suggestedQuestionsChanged();
    void pendingToolApprovalsChanged();
    void isRunningToolsChanged();

private:
    struct ReplyWait
    {
        QString placeholderId;
        QDeadlineTimer deadline;
    };
    struct ToolBatch;

    void setupSocketCallbacks();
    bool sessionUsable() const;
    // Tool calls waiting for the user, tools running, results or answers
    // still to come: what only this conversation knows of.
    bool hasWorkInProgress() const;
    void appendPlaceholderWait(const QString &content);
    std::optional<QString> takeOldestWait();
    void endReplyWaits();
    void armReplyTimer();
    void onReplyTimeout();
    void updateLoading();
    void setPendingToolApprovals(const QMap<QString, QList<ToolZudi>> &approvals);
    // The calls waiting under this message entry, no longer waiting; nothing when none were.
    std::optional<QList<ToolZudi>> takePendingApproval(const QString &messageEntryId);
    // Calls whose message has left the conversation can no longer be answered.
    void dropOrphanedApprovals();
    void setRunningToolBatches(int count);
    void clearConversation();

    void executeTools(const QList<ToolZudi> &calls, const QString &messageEntryId);
    void runNextTool(const std::shared_ptr<ToolBatch> &batch);
    void finishTools(const ToolBatch &batch);
    void sendToolResults(const QList<ToolResult> &results);
    void deliverToolResults(const QList<ToolResult> &results);
    void sendUnsentToolResults();

    ChatMessageListModel *m_messages;
    bool m_isLoading = false;
    std::optional<QString> m_errorMessage;
    QStringList m_suggestedQuestions;
    QMap<QString, QList<ToolZudi>> m_pendingToolApprovals;

    QPointer<SocketController> m_socketController;
    // The chat has taken in the socket's current connection (its history was
    // asked for, or its conversation began here); a lost connection ends it.
    bool m_connectionTakenIn = false;
    QPointer<ZudiController> m_zudiController;
    QPointer<LocalToolManager> m_localToolManager;

    std::chrono::milliseconds m_replyTimeout = defaultReplyTimeout;
    QList<ReplyWait> m_replyWaits; // oldest first
    QTimer m_replyTimer;

    // Batches of results the session could not take yet, oldest first.
    QList<QList<ToolResult>> m_unsentToolResults;
    // Tool runs of this conversation still going; clearing or resetting the
    // conversation leaves earlier runs to end without a trace.
    int m_runningToolBatches = 0;
    // The run under way, the chat's alone: the continuations of its tools
    // only refer to it.
    std::shared_ptr<ToolBatch> m_toolBatch;
    quint64 m_conversation = 0;
};
