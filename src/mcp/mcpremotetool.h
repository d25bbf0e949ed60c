#pragma once

#include "agent/localtool.h"
#include "mcp/mcptool.h"

#include <optional>

// The agent tool of one tool of a connected remote server. Its identifier is
// "mcp_" + the server name in lower case + "_" + the tool name; it needs no
// credential of its own, the server connection carries the authorization.
class MCPRemoteTool : public LocalTool
{
public:
    // The record is absent when the server listed the name without one.
    MCPRemoteTool(const QString &serverName, const QString &toolName, std::optional<MCPTool> record);

    const QString &serverName() const { return m_serverName; }
    const QString &toolName() const { return m_toolName; }
    const std::optional<MCPTool> &mcpTool() const { return m_record; }
    // The description and the input schema as plain JSON.
    std::optional<RemoteToolRecord> remoteRecord() const override;

private:
    QString m_serverName;
    QString m_toolName;
    std::optional<MCPTool> m_record;
};
