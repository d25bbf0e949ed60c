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
    // messageId -> list of {id, name, parameters}, the calls waiting under it.
    Q_PROPERTY(QVariantMap pendingToolApprovals READ pendingToolApprovalsVariant NOTIFY pendingToolApprovalsChanged)

public:
    static const QStringList &defaultSuggestedQuestions();
    static constexpr std::chrono::milliseconds defaultReplyTimeout{30000};
    static constexpr int historyLimit = 50;

    static inline const QString thinkingText = QStringLiteral("Thinking...");
    static inline const QString processingToolResultsText = QStringLiteral("Processing tool results...");
    static inline const QString timeoutText = QStringLiteral("Message timeout - please try again");
    static inline const QString connectionLostText = QStringLiteral("Connection lost. Trying to reconnect...");
    static inline const QString noResponseText = QStringLiteral("Failed to get response from AI");
    static inline const QString toolResultsNotSentText = QStringLiteral("Cannot send tool results - not connected");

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
    // Sends a user line. Dropped silently unless the session is ready.
    Q_INVOKABLE void sendMessage(const QString &text);
    Q_INVOKABLE void approveToolExecution(const QString &messageId);
    Q_INVOKABLE void denyToolExecution(const QString &messageId);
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
    // The calls waiting under this message, no longer waiting; nothing when none were.
    std::optional<QList<ToolZudi>> takePendingApproval(const QString &messageId);
    void clearConversation();

    void executeTools(const QList<ToolZudi> &calls, const QString &messageId);
    void runNextTool(const std::shared_ptr<ToolBatch> &batch);
    void finishTools(const std::shared_ptr<ToolBatch> &batch);
    void sendToolResults(const QList<ToolResult> &results);
    void deliverToolResults(const QList<ToolResult> &results);
    void sendUnsentToolResults();

    ChatMessageListModel *m_messages;
    bool m_isLoading = false;
    std::optional<QString> m_errorMessage;
    QStringList m_suggestedQuestions;
    QMap<QString, QList<ToolZudi>> m_pendingToolApprovals;

    QPointer<SocketController> m_socketController;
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
    quint64 m_conversation = 0;
};
