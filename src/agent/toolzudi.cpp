/*
 * Reads one requested tool run from a backend JSON object, taking either of two keys for each
 * field.
 */
#include "agent/toolzudi.h"

#include "agent/chatjson.h"

std::optional<ToolZudi> ToolZudi::from(const QJsonObject &dictionary)
{
    // "toolName" wins over "name" when both give text; the same order holds for "toolZudiId" over
    // "id" and "args" over "parameters".
    std::optional<QString> name = ChatJson::text(dictionary, QStringLiteral("toolName"));
    if (!name)
        name = ChatJson::text(dictionary, QStringLiteral("name"));
    if (!name)
        return std::nullopt;

    std::optional<QString> id = ChatJson::text(dictionary, QStringLiteral("toolZudiId"));
    if (!id)
        id = ChatJson::text(dictionary, QStringLiteral("id"));

    std::optional<QJsonObject> parameters = ChatJson::object(dictionary, QStringLiteral("args"));
    if (!parameters)
        parameters = ChatJson::object(dictionary, QStringLiteral("parameters"));

    // Without any id a new one comes from ChatJson::newUuidText(), and without parameters the tool
    // gets an empty object.
    return ToolZudi{id.value_or(ChatJson::newUuidText()), *name, parameters.value_or(QJsonObject())};
}

QVariantMap ToolZudi::toVariantMap() const
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("name"), name},
            {QStringLiteral("parameters"), parameters.toVariantMap()}};
}
