#pragma once

#include "mcp/mcpremoteservice.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <memory>

class KeychainManager;
class LocalTool;

// The agent tool registry of one signed-in session: the built-in service tools
// and the tools of connected remote servers (identifiers beginning "mcp_"),
// keyed by identifier. Changed on the main thread only.
class LocalToolManager : public QObject
{
    Q_OBJECT
    // Flips at the end of every refresh of the remote tools; only its change means anything.
    Q_PROPERTY(bool toolsUpdated READ toolsUpdated NOTIFY toolsUpdatedChanged)

public:
    using ToolMap = QMap<QString, std::shared_ptr<LocalTool>>;

    explicit LocalToolManager(QObject *parent = nullptr);
    explicit LocalToolManager(KeychainManager &keychain, QObject *parent = nullptr);
    ~LocalToolManager() override;

    const ToolMap &tools() const { return m_tools; }
    std::shared_ptr<LocalTool> tool(const QString &identifier) const { return m_tools.value(identifier); }
    // Stores the tool under its identifier, replacing a tool with the same one.
    void registerTool(std::shared_ptr<LocalTool> tool);

    KeychainManager &keychainManager() const { return m_keychain; }

    MCPRemoteService *mcpService() const { return m_mcpService; }
    // Attaches the session's remote-server service once (a second call is
    // ignored), follows its tool changes and schedules a first refresh.
    void setMCPService(MCPRemoteService *service);

    // Replaces the "mcp_" tools with the service's current ones; the built-in
    // tools stay. Without a service nothing changes.
    void refreshMCPTools();

    bool toolsUpdated() const { return m_toolsUpdated; }

Q_SIGNALS:
    void toolsUpdatedChanged();

private:
    KeychainManager &m_keychain;
    ToolMap m_tools;
    QPointer<MCPRemoteService> m_mcpService;
    bool m_mcpServiceAttached = false;
    bool m_toolsUpdated = false;
};

// The keys of a text-keyed map that begin with "mcp_", in the map's own order.
template <typename Map>
QStringList mcpToolKeys(const Map &map)
{
    QStringList keys;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (it.key().startsWith(QLatin1String("mcp_")))
            keys.append(it.key());
    }
    return keys;
}
