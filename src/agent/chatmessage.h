#pragma once

#include "agent/toolresult.h"
#include "agent/toolzudi.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

// One line of the AI chat: the user's, the agent's, or a placeholder
// ("Thinking...", "Executing tools: ...", "Processing tool results...") that
// stands until the awaited answer arrives. The id is always made on the
// device; the backend's id lives in messageId.
struct ChatMessage
{
    QString id;
    QString content;
    bool isFromUser = false;
    QDateTime timestamp;
    // The backend's id of an agent message and the key of its pending
    // approvals; "agent_suggestion_<uuid>" for a suggestion.
    std::optional<QString> messageId;
    std::optional<QList<ToolZudi>> toolCalls;
    std::optional<QList<ToolResult>> toolResults;
    std::optional<double> processingTime; // seconds, as the backend reports it
    bool isLoading = false;
    bool isPendingToolApproval = false;

    bool operator==(const ChatMessage &) const = default;

    static inline const QString agentSuggestionPrefix = QStringLiteral("agent_suggestion_");
    // How the chat writes an agent suggestion: its own heading in Markdown,
    // then the backend's reason.
    static inline const QString agentSuggestionLead = QStringLiteral("💡 **Agent Suggestion**: ");
    static inline const QString toolRequestContent = QStringLiteral("I'd like to use some tools to help with that.");

    // A line the chat writes itself: new id, now, nothing else set.
    static ChatMessage make(const QString &content, bool isFromUser, bool isLoading = false);

    // The agent's message of a "chatResponse" event. Yields a message for every
    // input; it carries a messageId even when the event had none.
    static std::optional<ChatMessage> from(const QJsonObject &dictionary);

    bool isAgentSuggestion() const;
    // The chat's own heading of an agent suggestion as it is meant to be
    // drawn, in bold ("💡 Agent Suggestion"); empty for any other message.
    QString lead() const;
    // The text after that heading (the backend's reason, shown as it is);
    // the whole content of any other message.
    QString body() const;
};
