#include "agent/localtoolmanager.h"

#include "account/keychainmanager.h"
#include "agent/localtool.h"
#include "mcp/mcpremoteservice.h"

LocalToolManager::LocalToolManager(QObject *parent) : LocalToolManager(KeychainManager::shared(), parent)
{
}

LocalToolManager::LocalToolManager(KeychainManager &keychain, QObject *parent) : QObject(parent), m_keychain(keychain)
{
}

LocalToolManager::~LocalToolManager() = default;

void LocalToolManager::registerTool(std::shared_ptr<LocalTool> tool)
{
    if (!tool)
        return;
    const QString identifier = tool->identifier();
    m_tools.insert(identifier, std::move(tool));
}

void LocalToolManager::setMCPService(MCPRemoteService *service)
{
    if (m_mcpServiceAttached || !service)
        return;
    m_mcpServiceAttached = true;
    m_mcpService = service;

    // The service may report from any thread; the registry changes on its own.
    QPointer<LocalToolManager> self(this);
    service->setOnToolsChanged([self] {
        if (self)
            QMetaObject::invokeMethod(self, &LocalToolManager::refreshMCPTools, Qt::QueuedConnection);
    });
    QMetaObject::invokeMethod(this, &LocalToolManager::refreshMCPTools, Qt::QueuedConnection);
}

void LocalToolManager::refreshMCPTools()
{
    if (!m_mcpService)
        return;
    for (const QString &key : mcpToolKeys(m_tools))
        m_tools.remove(key);
    for (const std::shared_ptr<LocalTool> &tool : m_mcpService->remoteTools()) {
        if (tool)
            m_tools.insert(tool->identifier(), tool);
    }
    m_toolsUpdated = !m_toolsUpdated;
    Q_EMIT toolsUpdatedChanged();
}
