/*
 * Holds the configuration manager and, through a guarded pointer, the remote MCP service the view
 * hands over, and logs on each appearance. appeared() reloads the configuration, counts the
 * enabled items and prints them together with the service's address, connected names and status,
 * each line tagged with an id made once per page instance. Without a service it logs "0x0", "[]"
 * and "[:]".
 */
#include "ui/integrations/integrationspage.h"

#include "account/configurationmanager.h"
#include "mcp/mcpremoteservice.h"
#include "platform/console.h"
#include "ui/integrations/integrationslog.h"

#include <QUuid>

IntegrationsPage::IntegrationsPage(QObject *parent)
    : IntegrationsPage(ConfigurationManager::shared(), parent)
{
}

IntegrationsPage::IntegrationsPage(ConfigurationManager &configuration, QObject *parent)
    : QObject(parent)
    , m_configuration(configuration)
    , m_debugViewId(QUuid::createUuid().toString(QUuid::WithoutBraces).left(8).toUpper())
{
}

QObject *IntegrationsPage::serviceObject() const
{
    return m_service.data();
}

void IntegrationsPage::setService(QObject *service)
{
    // qobject_cast gives null for any object that is not an MCPRemoteService, so passing such an
    // object clears the service.
    auto *remote = qobject_cast<MCPRemoteService *>(service);
    // Setting the same service again emits nothing.
    if (remote == m_service)
        return;
    m_service = remote;
    Q_EMIT serviceChanged();
}

void IntegrationsPage::appeared()
{
    m_configuration.loadConfiguration();
    qsizetype enabled = 0;
    for (const IntegrationItem &item : m_configuration.integrationsConfig().integrations)
        enabled += item.isEnabled;

    const QString tag = QStringLiteral("IntegrationsView[") + m_debugViewId + QStringLiteral("]: ");
    Console::print(QStringLiteral("📱 ") + tag + QStringLiteral("Loaded configuration with ") + QString::number(enabled)
                   + QStringLiteral(" enabled integrations"));
    Console::print(QStringLiteral("🔗 ") + tag + QStringLiteral("Using global MCP service (setup handled in ContentView)"));
    Console::print(QStringLiteral("🔗 ") + tag + QStringLiteral("MCP Service instance: ")
                   + IntegrationsLog::identity(m_service));
    // Guarded, because the QPointer turns null once the service object is destroyed.
    const QStringList connected = m_service ? m_service->connectedIntegrations().keys() : QStringList();
    Console::print(QStringLiteral("🔗 ") + tag + QStringLiteral("Connected integrations: ") + IntegrationsLog::list(connected));
    Console::print(QStringLiteral("🔗 ") + tag + QStringLiteral("Connection status: ")
                   + IntegrationsLog::map(m_service ? m_service->connectionStatus() : QMap<QString, bool>()));
}
