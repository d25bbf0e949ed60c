#pragma once

#include "mcp/mcpremoteservice.h"

// The remote-server service of a session in which no server can be connected
// yet: it has no connections and offers no tools.
class EmptyMCPRemoteService : public MCPRemoteService
{
    Q_OBJECT
public:
    using MCPRemoteService::MCPRemoteService;

    QList<std::shared_ptr<LocalTool>> remoteTools() const override { return {}; }
};
