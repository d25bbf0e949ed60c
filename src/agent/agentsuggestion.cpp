#include "agent/agentsuggestion.h"

#include "agent/chatjson.h"
#include "platform/console.h"

#include <charconv>

namespace {
// The whole text as a decimal number, the way the backend's agent may write it:
// fractions, exponents and infinity convert, surrounding blanks do not.
std::optional<double> decimal(const QString &text)
{
    QByteArray bytes = text.toUtf8();
    if (bytes.startsWith('+') && bytes.size() > 1 && bytes.at(1) != '-' && bytes.at(1) != '+')
        bytes.remove(0, 1);
    double value = 0.0;
    const char *end = bytes.constData() + bytes.size();
    const auto [stop, error] = std::from_chars(bytes.constData(), end, value);
    if (error != std::errc() || stop != end || bytes.isEmpty())
        return std::nullopt;
    return value;
}

// The shortest text that reads back as the same number, with ".0" on whole numbers.
QString shortest(double value)
{
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')) && !text.contains(QLatin1String("inf"))
        && !text.contains(QLatin1String("nan")))
        text += QStringLiteral(".0");
    return text;
}

QString listNotation(QStringList keys)
{
    keys.sort();
    for (QString &key : keys)
        key = QLatin1Char('"') + key + QLatin1Char('"');
    return QLatin1Char('[') + keys.join(QStringLiteral(", ")) + QLatin1Char(']');
}
} // namespace

std::optional<AgentSuggestion> AgentSuggestion::from(const QJsonObject &dictionary)
{
    std::optional<QString> toolName = ChatJson::text(dictionary, QStringLiteral("name"));
    if (!toolName)
        toolName = ChatJson::text(dictionary, QStringLiteral("toolName"));
    if (!toolName) {
        Console::print(QStringLiteral("⚠️ AgentSuggestion.from() - Missing required field: name/toolName"));
        Console::print(QStringLiteral("   Available keys: ") + listNotation(dictionary.keys()));
        return std::nullopt;
    }

    AgentSuggestion suggestion;
    suggestion.id = QUuid::createUuid();
    suggestion.toolName = *toolName;
    suggestion.reason =
        ChatJson::text(dictionary, QStringLiteral("reason")).value_or(QStringLiteral("Use tool: ") + *toolName);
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
    Console::print(QStringLiteral("   Confidence: ") + shortest(suggestion.confidence));
    return suggestion;
}
