#pragma once

#include "account/toolconfigurationsource.h"
#include "agent/localtoolresult.h"
#include "agent/remotetoolservice.h"

#include <QFuture>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

class KeychainManager;
class LocalTool;

// The agent tool registry of one signed-in session: the built-in service tools
// and the tools of connected remote servers (identifiers beginning "mcp_"),
// keyed by identifier. Changed on the main thread only. The configuration
// store holds it as the source of the remote tools' definitions.
class LocalToolManager : public ToolConfigurationSource
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created with the signed-in session")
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
    // Stores each built-in tool under its identifier, in order; they stay for
    // the registry's lifetime (a refresh replaces only the "mcp_" tools).
    void registerTools(const QList<std::shared_ptr<LocalTool>> &tools);

    KeychainManager &keychainManager() const { return m_keychain; }

    RemoteToolService *mcpService() const { return m_mcpService; }
    // Attaches the session's remote-server service once (a second call is
    // ignored), follows its tool changes and schedules a first refresh.
    void setMCPService(RemoteToolService *service);

    // Replaces the "mcp_" tools with the service's current ones; the built-in
    // tools stay. Without a service nothing changes.
    void refreshMCPTools();

    bool toolsUpdated() const { return m_toolsUpdated; }

    // refreshMCPTools().
    void refreshRemoteTools() override;
    // Of the "mcp_" tools that carry a record, in key order.
    QList<QJsonObject> remoteToolDefinitions() const override;

    // Runs one tool call with its integration's credential from the secret
    // store. Never fails: an unknown name, a thrown error or a run that is
    // abandoned answers a failed result whose output is the text for the agent.
    // The execution time is always the registry's own measurement, lookup
    // included. Call on the main thread; the tool decides where it works.
    QFuture<LocalToolResult> executeTool(const QString &name, const QVariantMap &parameters);

    // The stored credential of the tool's integration; none for remote tools
    // (their server connection carries its own authorization), for tools
    // outside the built-in table and when nothing is stored.
    std::optional<QString> apiKey(const LocalTool &tool) const;

    // (tool identifier, integration id) for the built-in tools, in their order;
    // the integration id is the secret-store key of the integration's API key.
    static const QList<QPair<QString, QString>> &toolIntegrationMap();

Q_SIGNALS:
    void toolsUpdatedChanged();

private:
    KeychainManager &m_keychain;
    ToolMap m_tools;
    QPointer<RemoteToolService> m_mcpService;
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
