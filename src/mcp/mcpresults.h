#pragma once

#include "mcp/mcptool.h"

#include <QJsonValue>
#include <QList>
#include <QString>
#include <optional>

// One page of a server's tool list.
struct MCPToolsPage
{
    QList<MCPTool> tools;
    std::optional<QString> nextCursor;
};

// One item of a tool's answer. Only text and resources carry text the agent
// reads; images and audio are told by their type.
struct MCPContent
{
    enum class Type { text, image, audio, resource, other };
    Type type = Type::other;
    QString text;
    bool hasText = false;
    QString uri; // resources
};

struct MCPCallToolResult
{
    QList<MCPContent> content;
    std::optional<bool> isError;
};

// Readers of a server's results; they take what fits and skip the rest.
namespace MCPResults {
// "tools" entries without a name text are skipped.
MCPToolsPage readToolsPage(const QJsonValue &result);
MCPCallToolResult readCallToolResult(const QJsonValue &result);
} // namespace MCPResults
