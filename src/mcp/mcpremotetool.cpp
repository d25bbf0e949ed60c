/*
 * Turns one tool of a connected remote server into an agent tool: it builds the tool's identifier
 * and display name, hands out the listed description and schema, and runs the tool through the
 * server's shared MCP client. A run first converts the agent's parameters into JSON arguments. It
 * logs only their keys, types and shapes, never their values. It then settles its own promise from
 * the client's answer or failure. A server's error report, a failed call and a missing client all
 * end as results with success false, with metadata naming the tool.
 */
#include "mcp/mcpremotetool.h"

#include "mcp/mcpclient.h"
#include "mcp/mcperror.h"
#include "mcp/mcpfutures.h"
#include "platform/console.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QPromise>
#include <QStringList>

namespace {

// What a log may say about a value: its kind and size, never its content.
QString describeShape(const QJsonValue &value)
{
    // Only the kind and size are logged. A double counts as "integer" when it equals its integer
    // reading: 3.0 gives 3, so "integer"; 2.5 gives toInteger's default 0, so "number".
    switch (value.type()) {
    case QJsonValue::Null: return QStringLiteral("null");
    case QJsonValue::Bool: return QStringLiteral("boolean");
    case QJsonValue::Double:
        return value.toDouble() == double(value.toInteger()) ? QStringLiteral("integer") : QStringLiteral("number");
    case QJsonValue::String: return QStringLiteral("string, %1 chars").arg(value.toString().size());
    case QJsonValue::Array: return QStringLiteral("array of %1").arg(value.toArray().size());
    case QJsonValue::Object: return QStringLiteral("object with %1 keys").arg(value.toObject().size());
    case QJsonValue::Undefined: break;
    }
    return QStringLiteral("undefined");
}

// These are the types convertArguments passes straight to QJsonValue::fromVariant, an empty
// QVariant (UnknownType) included. Any other type, for instance a QUrl, goes as its toString()
// text.
bool isJsonKind(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::QString:
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash:
    case QMetaType::QJsonValue:
    case QMetaType::QJsonArray:
    case QMetaType::QJsonObject:
        return true;
    default:
        return false;
    }
}

LocalToolResult result(bool success, const QString &output, const QVariantMap &metadata)
{
    return LocalToolResult{success, output, metadata, std::nullopt};
}

} // namespace

MCPRemoteTool::MCPRemoteTool(const QString &serverName, const QString &toolName, std::optional<MCPTool> record,
                             std::shared_ptr<MCPClient> client)
    : MCPRemoteTool(identifierFor(serverName, toolName), serverName, toolName, std::move(record), std::move(client))
{
}

// The display name joins both names: server "Docs" and tool "search" give "Docs - search", with
// the description "MCP tool from Docs".
MCPRemoteTool::MCPRemoteTool(const QString &identifier, const QString &serverName, const QString &toolName,
                             std::optional<MCPTool> record, std::shared_ptr<MCPClient> client)
    : LocalTool(identifier, serverName + QStringLiteral(" - ") + toolName, QStringLiteral("MCP tool from ") + serverName),
      m_serverName(serverName), m_toolName(toolName), m_record(std::move(record)), m_client(std::move(client))
{
}

// Only the server name is lower-cased. "Docs" and "search_pages" give "mcp_docs_search_pages", so
// servers "Docs" and "DOCS" would collide, which is what the identifier-taking constructor avoids.
QString MCPRemoteTool::identifierFor(const QString &serverName, const QString &toolName)
{
    return QStringLiteral("mcp_") + serverName.toLower() + QLatin1Char('_') + toolName;
}

// Without a listed record there is nothing to offer. When a record exists but listed no input
// schema, the record keeps a description and no schema.
std::optional<RemoteToolRecord> MCPRemoteTool::remoteRecord() const
{
    if (!m_record)
        return std::nullopt;
    RemoteToolRecord record{m_record->description, std::nullopt};
    if (m_record->inputSchema)
        record.inputSchema = m_record->inputSchema->toJsonValue();
    return record;
}

QJsonObject MCPRemoteTool::convertArguments(const QVariantMap &parameters)
{
    QJsonObject arguments;
    for (auto it = parameters.constBegin(); it != parameters.constEnd(); ++it) {
        const QVariant &value = it.value();
        // The warning names the key and type name only. Every key is kept, so the server sees the
        // same argument names the agent sent.
        if (!isJsonKind(value)) {
            Console::print(QStringLiteral("🔧   WARNING: Converting unknown type %1 to string for key '%2'")
                               .arg(QString::fromLatin1(value.typeName()), it.key()));
            arguments.insert(it.key(), value.toString());
            continue;
        }
        arguments.insert(it.key(), QJsonValue::fromVariant(value));
    }
    return arguments;
}

// The API key is ignored: the client's connection already carries the server's authorization.
QFuture<LocalToolResult> MCPRemoteTool::execute(const QVariantMap &parameters, const std::optional<QString> &)
{
    Console::print(QStringLiteral("🔧 [MCP Tool] Executing '%1' with parameters from backend:").arg(m_toolName));
    for (auto it = parameters.constBegin(); it != parameters.constEnd(); ++it) {
        Console::print(QStringLiteral("🔧   %1: (%2)").arg(it.key(), QString::fromLatin1(it.value().typeName())));
    }
    const QJsonObject arguments = convertArguments(parameters);
    Console::print(QStringLiteral("🔧 [MCP Tool] Converted to MCP arguments:"));
    for (auto it = arguments.constBegin(); it != arguments.constEnd(); ++it)
        Console::print(QStringLiteral("🔧   %1: %2").arg(it.key(), describeShape(it.value())));

    // The callbacks capture this copy rather than the object, so they never reach back into the
    // tool.
    const QString toolName = m_toolName;
    auto failedCall = [toolName](const QString &description) {
        return result(false, QStringLiteral("Failed to execute MCP tool '%1': %2").arg(toolName, description),
                      {{QStringLiteral("mcp_tool"), toolName}, {QStringLiteral("error"), description}});
    };
    // With no client the failure is ready at once, worded as a network error from MCPError.
    if (!m_client) {
        return QtFuture::makeReadyFuture(failedCall(
            MCPError::internal(MCPError::Kind::network, QStringLiteral("The server is not connected")).description()));
    }

    // Both callbacks share this promise; whichever one runs adds the single result and finishes
    // it.
    auto promise = std::make_shared<QPromise<LocalToolResult>>();
    promise->start();
    // The client lives as long as this run needs it.
    std::shared_ptr<MCPClient> client = m_client;
    MCPFutures::whenFinished(
        client->callTool(toolName, arguments), client.get(),
        [promise, toolName, client](const MCPCallToolResult &answer) {
            QStringList texts;
            // Only an isError of true counts as a server error; a missing flag is treated as
            // success. Only text items are kept. Items "bad" and "input" give "MCP tool error:
            // bad\ninput", and no text at all gives "Unknown error". Here the metadata "error" is
            // the boolean true, not a description.
            if (answer.isError.value_or(false)) {
                for (const MCPContent &item : answer.content) {
                    if (item.type == MCPContent::Type::text)
                        texts.append(item.text);
                }
                const QString joined = texts.join(QLatin1Char('\n'));
                promise->addResult(result(false,
                                          QStringLiteral("MCP tool error: ")
                                              + (joined.isEmpty() ? QStringLiteral("Unknown error") : joined),
                                          {{QStringLiteral("mcp_tool"), toolName}, {QStringLiteral("error"), true}}));
            } else {
                // On success, images, audio and other items are dropped. A resource without text
                // shows as "Resource: " plus its uri. Empty content still succeeds, with empty
                // output.
                for (const MCPContent &item : answer.content) {
                    if (item.type == MCPContent::Type::text)
                        texts.append(item.text);
                    else if (item.type == MCPContent::Type::resource)
                        texts.append(item.hasText ? item.text : QStringLiteral("Resource: ") + item.uri);
                }
                promise->addResult(result(true, texts.join(QLatin1Char('\n')),
                                          {{QStringLiteral("mcp_tool"), toolName}, {QStringLiteral("status"), QStringLiteral("success")}}));
            }
            promise->finish();
        },
        [promise, failedCall, client](std::exception_ptr error) {
            // A failed call, a time-out or a broken stream included, becomes a failure result
            // worded by describeError instead of a failed future.
            promise->addResult(failedCall(describeError(error)));
            promise->finish();
        });
    return promise->future();
}
