// The registry's handling of remote-server tools.
#include <QtTest>

#include "agent/localtoolerror.h"
#include "agent/localtoolmanager.h"
#include "faketools.h"

namespace {
std::shared_ptr<LocalTool> remote(const QString &server, const QString &tool)
{
    return std::make_shared<StubRemoteTool>(server, tool, MCPTool{tool, QString(), std::nullopt, std::nullopt});
}
} // namespace

class LocalToolManagerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void remoteToolIdentity()
    {
        StubRemoteTool tool("GitHub", "create_issue", std::nullopt);
        QCOMPARE(tool.identifier(), QStringLiteral("mcp_github_create_issue"));
        QCOMPARE(tool.name(), QStringLiteral("GitHub - create_issue"));
        QCOMPARE(tool.description(), QStringLiteral("MCP tool from GitHub"));
        QVERIFY(tool.requiredParameters().isEmpty());
        QVERIFY(tool.optionalParameters().isEmpty());
    }

    void refreshReplacesOnlyRemoteTools()
    {
        FakeRemoteService service;
        service.tools = {remote("Linear", "a"), remote("Linear", "b")};
        LocalToolManager registry;
        registry.registerTool(std::make_shared<StubTool>("brave_web_search"));

        registry.refreshMCPTools();
        QCOMPARE(registry.tools().keys(), QStringList({"brave_web_search"}));
        QCOMPARE(registry.toolsUpdated(), false);

        registry.setMCPService(&service);
        QTRY_COMPARE(registry.tools().keys(), QStringList({"brave_web_search", "mcp_linear_a", "mcp_linear_b"}));
        QCOMPARE(registry.toolsUpdated(), true);

        service.tools = {};
        registry.refreshMCPTools();
        QCOMPARE(registry.tools().keys(), QStringList({"brave_web_search"}));
        QCOMPARE(registry.toolsUpdated(), false);
    }

    void serviceChangesRefreshTheRegistry()
    {
        FakeRemoteService service;
        LocalToolManager registry;
        registry.setMCPService(&service);
        QSignalSpy updates(&registry, &LocalToolManager::toolsUpdatedChanged);
        QVERIFY(updates.wait());

        service.tools = {remote("Acme", "ping")};
        service.notifyToolsChanged();
        QVERIFY(updates.wait());
        QCOMPARE(mcpToolKeys(registry.tools()), QStringList({"mcp_acme_ping"}));
    }

    void aSecondServiceIsIgnored()
    {
        FakeRemoteService first, second;
        second.tools = {remote("Other", "x")};
        LocalToolManager registry;
        registry.setMCPService(&first);
        registry.setMCPService(&second);
        QCOMPARE(registry.mcpService(), &first);
        QVERIFY(!second.onToolsChanged());
        registry.refreshMCPTools();
        QVERIFY(mcpToolKeys(registry.tools()).isEmpty());
    }

    void errorDescriptions_data()
    {
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("expected");
        QTest::newRow("not found") << LocalToolError::toolNotFound("weather_lookup").errorDescription()
                                   << "Tool 'weather_lookup' not found";
        QTest::newRow("no key") << LocalToolError::missingAPIKey("Brave Web Search").errorDescription()
                                << "API key required for 'Brave Web Search'";
        QTest::newRow("missing") << LocalToolError::missingParameter("query").errorDescription()
                                 << "Missing required parameter: 'query'";
        QTest::newRow("invalid") << LocalToolError::invalidParameter("count", 25).errorDescription()
                                 << "Invalid parameter 'count': 25";
        QTest::newRow("failed") << LocalToolError::executionFailed("timeout").errorDescription()
                                << "Tool execution failed: timeout";
        QTest::newRow("network") << LocalToolError::networkError("The request timed out.").errorDescription()
                                 << "Network error: The request timed out.";
    }
    void errorDescriptions()
    {
        QFETCH(QString, description);
        QFETCH(QString, expected);
        QCOMPARE(description, expected);
    }
};

QTEST_GUILESS_MAIN(LocalToolManagerTest)
#include "tst_localtoolmanager.moc"
