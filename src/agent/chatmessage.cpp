/*
 * Builds chat lines: make() gives a line the device creates itself, and from() turns a backend
 * "chatResponse" object into an agent line. from() derives the pending-approval flag from the tool
 * calls and results it finds. lead() and body() split an agent suggestion's content into the
 * chat's own heading and the backend's reason, for display.
 */
#include "agent/chatmessage.h"

#include "agent/chatjson.h"

ChatMessage ChatMessage::make(const QString &content, bool isFromUser, bool isLoading)
{
    ChatMessage message;
    message.id = ChatJson::newUuidText();
    message.content = content;
    message.isFromUser = isFromUser;
    message.timestamp = QDateTime::currentDateTime();
    message.isLoading = isLoading;
    return message;
}

std::optional<ChatMessage> ChatMessage::from(const QJsonObject &dictionary)
{
    // Starts from make(), so the line gets a fresh device id and the current time; missing content
    // becomes empty text.
    ChatMessage message = make(ChatJson::text(dictionary, QStringLiteral("content")).value_or(QString()), false);
    // Without a backend id a random one is made, so every parsed message carries a messageId.
    message.messageId = ChatJson::text(dictionary, QStringLiteral("messageId")).value_or(ChatJson::newUuidText());
    message.processingTime = ChatJson::number(dictionary, QStringLiteral("processingTime"));
    if (const std::optional<QDateTime> timestamp = parseChatTimestamp(dictionary.value(QStringLiteral("timestamp"))))
        message.timestamp = *timestamp;

    // Calls that ToolZudi::from rejects are dropped, so the list can be present but empty; a
    // non-array, or an array holding any non-object, leaves toolCalls absent.
    if (const auto calls = ChatJson::objectList(dictionary, QStringLiteral("toolCalls"))) {
        QList<ToolZudi> parsed;
        for (const QJsonObject &call : *calls) {
            if (std::optional<ToolZudi> tool = ToolZudi::from(call))
                parsed.append(*tool);
        }
        message.toolCalls = parsed;
    }
    if (const auto results = ChatJson::objectList(dictionary, QStringLiteral("toolResults"))) {
        QList<ToolResult> parsed;
        for (const QJsonObject &element : *results) {
            if (std::optional<ToolResult> result = ToolResult::from(element))
                parsed.append(*result);
        }
        message.toolResults = parsed;
    }

    // Pending means at least one call and no results yet. For example, one call and no
    // "toolResults" key gives true; one call and one result gives false.
    message.isPendingToolApproval = message.toolCalls && !message.toolCalls->isEmpty()
                                    && (!message.toolResults || message.toolResults->isEmpty());
    // A message that only asks for tools still shows some text.
    if (message.content.isEmpty() && message.isPendingToolApproval)
        message.content = toolRequestContent;
    return message;
}

bool ChatMessage::isAgentSuggestion() const
{
    // A message without a messageId is never a suggestion.
    return messageId && messageId->startsWith(agentSuggestionPrefix);
}

namespace {
// Only the chat's own suggestions open with the heading: a reply that quotes
// it is outside text and stays as it came.
bool opensWithLead(const ChatMessage &message)
{
    return !message.isFromUser && message.isAgentSuggestion()
           && message.content.startsWith(ChatMessage::agentSuggestionLead);
}
} // namespace

QString ChatMessage::lead() const
{
    return opensWithLead(*this) ? QStringLiteral("💡 Agent Suggestion") : QString();
}

QString ChatMessage::body() const
{
    // Cuts exactly the lead's length, trailing space included, so the reason starts at its first
    // character.
    return opensWithLead(*this) ? content.mid(agentSuggestionLead.size()) : content;
}
