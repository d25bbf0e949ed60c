/*
 * Turns one backend suggestion object into an AgentSuggestion. Every field except the tool name
 * gets a default when it is missing, and the parsed result is printed to the console.
 */
#include "agent/agentsuggestion.h"

#include "agent/chatjson.h"
#include "platform/console.h"
#include "session/sessionformat.h"

#include <charconv>

namespace {
// The whole text as a decimal number, the way the backend's agent may write it:
// fractions, exponents and infinity convert, surrounding blanks do not.
std::optional<double> decimal(const QString &text)
{
    QByteArray bytes = text.toUtf8();
    // A lone leading plus is dropped so that from_chars can read what follows; "+-1" and "++1"
    // keep it and fail, and "+" on its own also stays and fails.
    if (bytes.startsWith('+') && bytes.size() > 1 && bytes.at(1) != '-' && bytes.at(1) != '+')
        bytes.remove(0, 1);
    double value = 0.0;
    const char *end = bytes.constData() + bytes.size();
    const auto [stop, error] = std::from_chars(bytes.constData(), end, value);
    // Anything left after the number fails the whole text, so "0.5 " or "50%" give nothing.
    if (error != std::errc() || stop != end || bytes.isEmpty())
        return std::nullopt;
    return value;
}

QString sortedKeyList(const QJsonObject &dictionary)
{
    QStringList keys = dictionary.keys();
    keys.sort();
    return SessionFormat::printedList(keys);
}
} // namespace

std::optional<AgentSuggestion> AgentSuggestion::from(const QJsonObject &dictionary)
{
    std::optional<QString> toolName = ChatJson::text(dictionary, QStringLiteral("name"));
    if (!toolName)
        toolName = ChatJson::text(dictionary, QStringLiteral("toolName"));
    if (!toolName) {
        Console::print(QStringLiteral("⚠️ AgentSuggestion.from() - Missing required field: name/toolName"));
        Console::print(QStringLiteral("   Available keys: ") + sortedKeyList(dictionary));
        return std::nullopt;
    }

    AgentSuggestion suggestion;
    // A fresh id each time, so the same dictionary parsed twice yields two distinct suggestions.
    suggestion.id = QUuid::createUuid();
    suggestion.toolName = *toolName;
    suggestion.reason =
        ChatJson::text(dictionary, QStringLiteral("reason")).value_or(QStringLiteral("Use tool: ") + *toolName);
    // Text that does not parse becomes 0, not the 1 used when neither text nor a number is found.
    if (const std::optional<QString> text = ChatJson::text(dictionary, QStringLiteral("confidence")))
        suggestion.confidence = decimal(*text).value_or(0.0);
    else
        suggestion.confidence = ChatJson::number(dictionary, QStringLiteral("confidence")).value_or(1.0);
    suggestion.timestamp =
        parseChatTimestamp(dictionary.value(QStringLiteral("timestamp"))).value_or(QDateTime::currentDateTime());
    suggestion.parameters = ChatJson::object(dictionary, QStringLiteral("parameters"));

    Console::print(QStringLiteral("✅ AgentSuggestion.from() - Successfully parsed suggestion:"));
    Console::print(QStringLiteral("   Tool: ") + suggestion.toolName);
    Console::print(QStringLiteral("   Reason: ") + *suggestion.reason);
    Console::print(QStringLiteral("   Confidence: ") + SessionFormat::number(suggestion.confidence));
    return suggestion;
}
