#include "agent/localtoolmanager.h"

#include "account/keychainmanager.h"
#include "agent/localtool.h"
#include "agent/remotetooldefinition.h"
#include "agent/remotetoolservice.h"

#include <QElapsedTimer>

LocalToolManager::LocalToolManager(QObject *parent) : LocalToolManager(KeychainManager::shared(), parent)
{
}

LocalToolManager::LocalToolManager(KeychainManager &keychain, QObject *parent)
    : ToolConfigurationSource(parent), m_keychain(keychain)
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

void LocalToolManager::registerTools(const QList<std::shared_ptr<LocalTool>> &tools)
{
    for (const std::shared_ptr<LocalTool> &tool : tools)
        registerTool(tool);
}

void LocalToolManager::setMCPService(RemoteToolService *service)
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

void LocalToolManager::refreshRemoteTools()
{
    refreshMCPTools();
}

QList<QJsonObject> LocalToolManager::remoteToolDefinitions() const
{
    QList<QJsonObject> definitions;
    for (const QString &key : mcpToolKeys(m_tools)) {
        const std::shared_ptr<LocalTool> &tool = m_tools.value(key);
        const std::optional<RemoteToolRecord> record = tool ? tool->remoteRecord() : std::nullopt;
        if (record)
            definitions.append(remoteToolDefinition(key, tool->name(), *record));
    }
    return definitions;
}

const QList<QPair<QString, QString>> &LocalToolManager::toolIntegrationMap()
{
    static const QList<QPair<QString, QString>> map{
        {QStringLiteral("brave_web_search"), QStringLiteral("brave-search")},
        {QStringLiteral("brave_local_search"), QStringLiteral("brave-search")},
        {QStringLiteral("firecrawl_scrape"), QStringLiteral("firecrawl")},
        {QStringLiteral("firecrawl_map"), QStringLiteral("firecrawl")},
        {QStringLiteral("firecrawl_search"), QStringLiteral("firecrawl")},
        {QStringLiteral("notion_search"), QStringLiteral("notion")},
        {QStringLiteral("notion_get_page"), QStringLiteral("notion")},
        {QStringLiteral("notion_get_database"), QStringLiteral("notion")},
        {QStringLiteral("notion_query_database"), QStringLiteral("notion")},
        {QStringLiteral("notion_get_user"), QStringLiteral("notion")},
        {QStringLiteral("notion_create_page"), QStringLiteral("notion")},
        {QStringLiteral("notion_update_page"), QStringLiteral("notion")},
        {QStringLiteral("notion_create_comment"), QStringLiteral("notion")},
        {QStringLiteral("notion_get_comments"), QStringLiteral("notion")},
        {QStringLiteral("notion_add_block"), QStringLiteral("notion")},
        {QStringLiteral("notion_list_users"), QStringLiteral("notion")},
        {QStringLiteral("resend_send_email"), QStringLiteral("resend")},
        {QStringLiteral("resend_email_templates"), QStringLiteral("resend")},
    };
    return map;
}

std::optional<QString> LocalToolManager::apiKey(const LocalTool &tool) const
{
    const QString &identifier = tool.identifier();
    if (identifier.startsWith(QLatin1String("mcp_")))
        return std::nullopt;
    for (const auto &[toolIdentifier, integrationId] : toolIntegrationMap()) {
        if (toolIdentifier == identifier)
            return m_keychain.getAPIKey(integrationId);
    }
    return std::nullopt;
}

namespace {
LocalToolResult failure(const QString &output, const QElapsedTimer &clock)
{
    return LocalToolResult{false, output, std::nullopt, clock.nsecsElapsed() / 1e9};
}

QString executionFailed(const QString &description)
{
    return QStringLiteral("Tool execution failed: ") + description;
}
} // namespace

QFuture<LocalToolResult> LocalToolManager::executeTool(const QString &name, const QVariantMap &parameters)
{
    QElapsedTimer clock;
    clock.start();

    // The tool is taken now, on the registry's thread: a refresh while it runs
    // cannot pull it away.
    const std::shared_ptr<LocalTool> tool = m_tools.value(name);
    if (!tool)
        return QtFuture::makeReadyFuture(failure(QStringLiteral("Tool '%1' not found").arg(name), clock));

    // Nothing a tool throws may cross the registry: whatever it is, it is
    // the tool's failure, told to the agent.
    QFuture<LocalToolResult> run;
    try {
        const std::optional<QString> credential = apiKey(*tool);
        run = tool->execute(parameters, credential);
    } catch (const std::exception &error) {
        return QtFuture::makeReadyFuture(failure(executionFailed(QString::fromUtf8(error.what())), clock));
    } catch (...) {
        return QtFuture::makeReadyFuture(failure(executionFailed(QStringLiteral("Unknown error")), clock));
    }

    // The tool is kept alive until its run has ended, and no longer: Qt keeps
    // a continuation with its future after it has run and lets go only of what
    // it could move out of it, which a capture of the const `tool` is not. A
    // tool that keeps its run's promise would then keep itself for good.
    // A cancelled run is answered before the failure handlers, which cannot
    // pass a cancellation on.
    return run
        .then([clock, keepAlive = tool](LocalToolResult result) {
            result.executionTime = clock.nsecsElapsed() / 1e9;
            return result;
        })
        .onCanceled([clock] { return failure(executionFailed(QStringLiteral("The run was cancelled")), clock); })
        .onFailed([clock](const std::exception &error) {
            return failure(executionFailed(QString::fromUtf8(error.what())), clock);
        })
        .onFailed([clock] { return failure(executionFailed(QStringLiteral("Unknown error")), clock); });
}
