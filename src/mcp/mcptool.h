#pragma once

#include "mcp/mcpvalue.h"

#include <QString>
#include <optional>

// One tool as a remote server lists it.
struct MCPTool
{
    QString name;
    QString description;
    std::optional<MCPValue> inputSchema;
    std::optional<MCPValue> annotations;
};
