#include "mcp/mcpremotetool.h"

MCPRemoteTool::MCPRemoteTool(const QString &serverName, const QString &toolName, std::optional<MCPTool> record)
    : LocalTool(QStringLiteral("mcp_") + serverName.toLower() + QLatin1Char('_') + toolName,
                serverName + QStringLiteral(" - ") + toolName, QStringLiteral("MCP tool from ") + serverName),
      m_serverName(serverName), m_toolName(toolName), m_record(std::move(record))
{
}

std::optional<RemoteToolRecord> MCPRemoteTool::remoteRecord() const
{
    if (!m_record)
        return std::nullopt;
    RemoteToolRecord record{m_record->description, std::nullopt};
    if (m_record->inputSchema)
        record.inputSchema = m_record->inputSchema->toJsonValue();
    return record;
}
