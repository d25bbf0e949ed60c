#pragma once

#include "agent/localtool.h"
#include "mcp/mcpremoteservice.h"
#include "mcp/mcpremotetool.h"

#include <QFuture>

// A remote tool that is never run here.
class StubRemoteTool : public MCPRemoteTool
{
public:
    using MCPRemoteTool::MCPRemoteTool;
    QFuture<LocalToolResult> execute(const QVariantMap &, const std::optional<QString> &) override
    {
        return QtFuture::makeReadyFuture(LocalToolResult{true, QStringLiteral("ok"), std::nullopt, std::nullopt});
    }
};

// A built-in-style tool under any identifier.
class StubTool : public LocalTool
{
public:
    explicit StubTool(const QString &identifier) : LocalTool(identifier, identifier, QStringLiteral("stub")) {}
    QFuture<LocalToolResult> execute(const QVariantMap &, const std::optional<QString> &) override
    {
        return QtFuture::makeReadyFuture(LocalToolResult{true, QStringLiteral("ok"), std::nullopt, std::nullopt});
    }
};

// A remote-server service whose tool list the test sets.
class FakeRemoteService : public MCPRemoteService
{
public:
    QList<std::shared_ptr<LocalTool>> tools;
    QList<std::shared_ptr<LocalTool>> remoteTools() const override { return tools; }
    using MCPRemoteService::notifyToolsChanged;
};
