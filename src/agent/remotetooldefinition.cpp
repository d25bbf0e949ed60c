/*
 * Turns a remote server's tool record into the JSON definition announced among the remote tools.
 * The definition's name is the registry key, its displayName is the tool's name and its
 * description comes from the record. Its parameters are the record's input schema when that schema
 * is a JSON object, or the integrations' fallback schema otherwise. Along the way the schema's
 * type, its text and its sorted keys are printed to the console; the helpers render a JSON value
 * in that log form.
 */
#include "agent/remotetooldefinition.h"

#include "account/integrationsconfig.h"
#include "agent/localtool.h"
#include "platform/console.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>
#include <QVariant>

namespace {
// The names and the text the remote servers' values had before they became
// JSON: a number stored as an integer stays an "int". JSON keeps no more: a
// whole double reads as an "int" and binary data as the "string" of its data
// URL, with the same text.
QString schemaTypeName(const QJsonValue &value)
{
    if (value.isDouble())
        return value.toVariant().typeId() == QMetaType::Double ? QStringLiteral("double") : QStringLiteral("int");
    switch (value.type()) {
    case QJsonValue::Null: return QStringLiteral("null");
    case QJsonValue::Bool: return QStringLiteral("bool");
    case QJsonValue::String: return QStringLiteral("string");
    case QJsonValue::Array: return QStringLiteral("array");
    case QJsonValue::Object: return QStringLiteral("object");
    case QJsonValue::Double:
    case QJsonValue::Undefined: break;
    }
    return QStringLiteral("undefined");
}

QString quoted(const QString &text)
{
    // The JSON writer's escaping, without its surrounding array.
    const QByteArray json = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    // The one-element array's compact form is the quoted, escaped text between two brackets. For
    // a"b, the array ["a\"b"] becomes "a\"b", with its quotes kept.
    return QString::fromUtf8(json.mid(1, json.size() - 2));
}

QString schemaText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null: return QStringLiteral("null");
    case QJsonValue::Bool: return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double:
        // Integers print without a decimal point, so 42 gives "42". Other doubles use 17
        // significant digits so the exact value shows, so 0.1 gives "0.10000000000000001".
        if (value.toVariant().typeId() != QMetaType::Double)
            return QString::number(value.toInteger());
        return QString::number(value.toDouble(), 'g', 17);
    case QJsonValue::String: return quoted(value.toString());
    case QJsonValue::Array: {
        QStringList parts;
        for (const QJsonValue &element : value.toArray())
            parts.append(schemaText(element));
        return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    case QJsonValue::Object: {
        QStringList parts;
        const QJsonObject object = value.toObject();
        // Each key is quoted the same way as string values, so {"a": 1} prints as {"a": 1}.
        for (auto it = object.constBegin(); it != object.constEnd(); ++it)
            parts.append(quoted(it.key()) + QStringLiteral(": ") + schemaText(it.value()));
        return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
    }
    case QJsonValue::Undefined: break;
    }
    // An undefined value prints as null.
    return QStringLiteral("null");
}

QString sortedKeys(const QJsonObject &object)
{
    // For example, an object with "type" and "properties" gives "properties,type".
    QStringList keys = object.keys();
    keys.sort();
    return keys.join(QLatin1Char(','));
}
} // namespace

QJsonObject remoteToolDefinition(const QString &key, const QString &displayName, const RemoteToolRecord &record)
{
    QJsonObject definition{
        {QStringLiteral("name"), key},
        {QStringLiteral("displayName"), displayName},
        {QStringLiteral("description"), record.description},
    };
    // A tool listed with a description but no schema still gets a definition, with the fallback
    // schema that accepts any arguments, and nothing more is logged.
    if (!record.inputSchema) {
        Console::print(QStringLiteral("🔍 [MCP Schema Debug] No inputSchema found for '%1', using fallback").arg(key));
        definition.insert(QStringLiteral("parameters"), IntegrationsConfig::fallbackSchema());
        return definition;
    }

    const QJsonValue &converted = *record.inputSchema;
    Console::print(QStringLiteral("🔍 [MCP Schema Debug] Original inputSchema for '%1':").arg(key));
    Console::print(QStringLiteral("🔍   Type: ") + schemaTypeName(converted));
    Console::print(QStringLiteral("🔍   Value: ") + schemaText(converted));
    // The schema is logged before this check, so a schema that is an array, string or number is
    // still shown, and then the fallback replaces it.
    if (converted.isObject()) {
        Console::print(QStringLiteral("🔍   ✅ Successfully converted inputSchema to dictionary"));
        Console::print(QStringLiteral("🔍   Schema keys: ") + sortedKeys(converted.toObject()));
        definition.insert(QStringLiteral("parameters"), converted);
    } else {
        Console::print(QStringLiteral("🔍   ❌ Failed to convert inputSchema to dictionary, using fallback"));
        definition.insert(QStringLiteral("parameters"), IntegrationsConfig::fallbackSchema());
    }
    return definition;
}
