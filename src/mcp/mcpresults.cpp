/*
 * Reads the JSON-RPC results of tools/list and tools/call into plain structs. The reading is
 * lenient: a missing or wrongly typed field gets its default rather than raising an error.
 */
#include "mcp/mcpresults.h"

#include "mcp/mcplog.h"

#include <QJsonArray>
#include <QJsonObject>

// A result that is not an object reads as an empty page with no cursor.
MCPToolsPage MCPResults::readToolsPage(const QJsonValue &result)
{
    MCPToolsPage page;
    const QJsonObject object = result.toObject();
    int unnamed = 0;
    for (const QJsonValue &entry : object.value(QLatin1String("tools")).toArray()) {
        const QJsonObject tool = entry.toObject();
        const QJsonValue name = tool.value(QLatin1String("name"));
        // An entry that is not an object, or whose name is not a text, is counted and skipped. A
        // single warning then gives the count; duplicate names are kept.
        if (!name.isString()) {
            ++unnamed;
            continue;
        }
        MCPTool record;
        record.name = name.toString();
        record.description = tool.value(QLatin1String("description")).toString();
        // The contains() check leaves the schema unset when it is absent; a present null is still
        // read.
        if (tool.contains(QLatin1String("inputSchema")))
            record.inputSchema = MCPValue::fromJson(tool.value(QLatin1String("inputSchema")));
        if (tool.contains(QLatin1String("annotations")))
            record.annotations = MCPValue::fromJson(tool.value(QLatin1String("annotations")));
        page.tools.append(record);
    }
    if (unnamed > 0)
        qCWarning(lcMcp).noquote() << QStringLiteral("Skipped %1 listed tools without a name").arg(unnamed);
    const QJsonValue cursor = object.value(QLatin1String("nextCursor"));
    // A cursor that is not a text, a number for instance, makes this page read as the last.
    if (cursor.isString())
        page.nextCursor = cursor.toString();
    return page;
}

MCPCallToolResult MCPResults::readCallToolResult(const QJsonValue &result)
{
    MCPCallToolResult answer;
    const QJsonObject object = result.toObject();
    const QJsonValue isError = object.value(QLatin1String("isError"));
    // An isError that is not a boolean, such as "true" as text, leaves the flag unset.
    if (isError.isBool())
        answer.isError = isError.toBool();
    for (const QJsonValue &entry : object.value(QLatin1String("content")).toArray()) {
        const QJsonObject item = entry.toObject();
        const QString type = item.value(QLatin1String("type")).toString();
        MCPContent content;
        if (type == QLatin1String("text")) {
            content.type = MCPContent::Type::text;
            const QJsonValue text = item.value(QLatin1String("text"));
            content.hasText = text.isString();
            content.text = text.toString();
        } else if (type == QLatin1String("image")) {
            content.type = MCPContent::Type::image;
        } else if (type == QLatin1String("audio")) {
            content.type = MCPContent::Type::audio;
        } else if (type == QLatin1String("resource")) {
            content.type = MCPContent::Type::resource;
            // A resource's text sits in its nested "resource" object. One with no text there has
            // hasText false, so the tool shows its uri instead.
            const QJsonObject resource = item.value(QLatin1String("resource")).toObject();
            content.uri = resource.value(QLatin1String("uri")).toString();
            const QJsonValue text = resource.value(QLatin1String("text"));
            content.hasText = text.isString();
            content.text = text.toString();
        }
        // Every entry is appended, unknown types as "other" with empty fields, so items keep their
        // order. A text item whose text is missing has hasText false.
        answer.content.append(content);
    }
    return answer;
}
