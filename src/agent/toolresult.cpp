/*
 * Reads one tool result from a backend JSON object and writes it out again as a variant map for
 * the views.
 */
#include "agent/toolresult.h"

#include "agent/chatjson.h"

std::optional<ToolResult> ToolResult::from(const QJsonObject &dictionary)
{
    const std::optional<QString> toolZudiId = ChatJson::text(dictionary, QStringLiteral("toolZudiId"));
    const std::optional<QString> result = ChatJson::text(dictionary, QStringLiteral("result"));
    if (!toolZudiId || !result)
        return std::nullopt;
    // Without "id" an id comes from ChatJson::newUuidText(), and without "success" the run counts
    // as successful: {"toolZudiId":"a","result":"ok"} gives success true.
    return ToolResult{ChatJson::text(dictionary, QStringLiteral("id")).value_or(ChatJson::newUuidText()), *toolZudiId,
                      *result, ChatJson::boolean(dictionary, QStringLiteral("success")).value_or(true)};
}

QVariantMap ToolResult::toVariantMap() const
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("toolZudiId"), toolZudiId},
            {QStringLiteral("result"), result},
            {QStringLiteral("success"), success}};
}
