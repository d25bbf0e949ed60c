#pragma once

#include "agent/localtool.h"
#include "mcp/mcptool.h"

#include <QJsonObject>
#include <QVariantMap>
#include <memory>
#include <optional>

class MCPClient;

// The agent tool of one tool of a connected remote server. Its identifier is
// "mcp_" + the server name in lower case + "_" + the tool name; it needs no
// credential of its own, the server connection carries the authorization.
//
// Running it calls the tool on the server and never fails: the server's error
// report and a failed call both come back as results with success false.
class MCPRemoteTool : public LocalTool
{
public:
    MCPRemoteTool(const QString &serverName, const QString &toolName, std::optional<MCPTool> record,
                  std::shared_ptr<MCPClient> client = nullptr);
    // Under an identifier of the service's choosing (two servers whose names
    // differ only in letter case would otherwise share one).
    MCPRemoteTool(const QString &identifier, const QString &serverName, const QString &toolName,
                  std::optional<MCPTool> record, std::shared_ptr<MCPClient> client);

    static QString identifierFor(const QString &serverName, const QString &toolName);

    const QString &serverName() const { return m_serverName; }
    const QString &toolName() const { return m_toolName; }
    const std::optional<MCPTool> &mcpTool() const { return m_record; }
    const std::shared_ptr<MCPClient> &mcpClient() const { return m_client; }
    // The description and the input schema as plain JSON.
    std::optional<RemoteToolRecord> remoteRecord() const override;

    QFuture<LocalToolResult> execute(const QVariantMap &parameters, const std::optional<QString> &apiKey) override;

    // The agent's arguments with their JSON types: texts, numbers, booleans,
    // lists, objects and null go as such.
    static QJsonObject convertArguments(const QVariantMap &parameters);

private:
    QString m_serverName;
    QString m_toolName;
    std::optional<MCPTool> m_record;
    std::shared_ptr<MCPClient> m_client;
};
