// The registry: remote-server tools, credentials and tool runs.
#include <QtTest>

#include "account/configurationmanager.h"
#include "account/integrationsconfig.h"
#include "account/keychainmanager.h"
#include "agent/localtoolerror.h"
#include "agent/localtoolmanager.h"
#include "faketools.h"
#include "futures.h"
#include "memorysecretstore.h"

// Registering these two types lets them serve as QTest data columns, so the tables below can carry
// an exception to throw and the way the scripted tool should end.
Q_DECLARE_METATYPE(std::exception_ptr)
Q_DECLARE_METATYPE(ScriptedTool::Outcome)

namespace {
// Builds a stub remote tool whose record names the tool, has an empty description and carries no
// input schema. The tests that use it care only about the identifier it ends up under.
std::shared_ptr<LocalTool> remote(const QString &server, const QString &tool)
{
    return std::make_shared<StubRemoteTool>(server, tool, MCPTool{tool, QString(), std::nullopt, std::nullopt});
}

// Every run in this file is expected to end with exactly one result within the wait limit. A
// timeout, a cancelled future or a different result count aborts the whole test binary through
// qFatal rather than failing a single test.
LocalToolResult await(const QFuture<LocalToolResult> &future)
{
    if (!waitFor(future, 10000) || future.isCanceled() || future.resultCount() != 1)
        qFatal("a tool run did not end with one result");
    return future.result();
}

// A registry over a secret store of its own.
struct Registry
{
    // The raw store pointer must be taken before the unique_ptr is moved into the KeychainManager,
    // or it would be lost. The keychain has to exist before the manager, which is built on a
    // reference to it.
    Registry()
    {
        auto memory = std::make_unique<MemorySecretStore>();
        store = memory.get();
        keychain = std::make_unique<KeychainManager>(std::move(memory), QStringLiteral("LumenquayTest"));
        manager = std::make_unique<LocalToolManager>(*keychain);
    }

    // The shared pointer is handed back so a test can script the tool's outcome before the run and
    // read runs, lastParameters and lastApiKey after it.
    std::shared_ptr<ScriptedTool> add(const QString &identifier, const QString &name = QString())
    {
        auto tool = std::make_shared<ScriptedTool>(identifier, name);
        manager->registerTool(tool);
        return tool;
    }

    // This pointer does not own the store; the keychain owns it. It stays valid for as long as the
    // keychain lives, and tests use it to reset and read the `reads` counter.
    MemorySecretStore *store = nullptr;
    std::unique_ptr<KeychainManager> keychain;
    // Members are destroyed in reverse order, so the manager goes before the keychain it holds a
    // reference to.
    std::unique_ptr<LocalToolManager> manager;
};
} // namespace

class LocalToolManagerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The server name is lower-cased in the identifier ("GitHub" gives mcp_github_create_issue)
    // but kept as given in the display name. With no record, the description falls back to naming
    // the server and both parameter lists are empty.
    void remoteToolIdentity()
    {
        StubRemoteTool tool("GitHub", "create_issue", std::nullopt);
        QCOMPARE(tool.identifier(), QStringLiteral("mcp_github_create_issue"));
        QCOMPARE(tool.name(), QStringLiteral("GitHub - create_issue"));
        QCOMPARE(tool.description(), QStringLiteral("MCP tool from GitHub"));
        QVERIFY(tool.requiredParameters().isEmpty());
        QVERIFY(tool.optionalParameters().isEmpty());
    }

    // Refreshing with no service set leaves the built-in tool alone and the flag false. After
    // setMCPService the remote tools arrive later, which is why QTRY_COMPARE polls. Refreshing
    // again against an empty list removes only the mcp_ keys and clears the flag once more.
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

    // The spy is created only after setMCPService, yet its first wait still sees a signal. That
    // signal is therefore emitted after setMCPService returns, even though the service has no
    // tools. The second wait is driven by notifyToolsChanged.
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

    // Only the first service is kept: the second one gets no change callback installed, and its
    // tool never reaches the registry, even after a refresh.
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

    // Every failure output is "Tool execution failed: " followed by the error's description.
    // Throws that are not std::exception become "Unknown error", whether they happen at once or
    // later.
    void executeTool_data()
    {
        QTest::addColumn<ScriptedTool::Outcome>("outcome");
        QTest::addColumn<std::exception_ptr>("error");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("output");

        QTest::newRow("answer") << ScriptedTool::Outcome::Answer << std::exception_ptr() << true << "done";
        QTest::newRow("tool error thrown at once")
            << ScriptedTool::Outcome::ThrowNow
            << std::make_exception_ptr(LocalToolError::missingParameter("query")) << false
            << "Tool execution failed: Missing required parameter: 'query'";
        // executionFailed's own description already begins with "Tool execution failed: ", so the
        // prefix appears twice: "Tool execution failed: Tool execution failed: timeout".
        QTest::newRow("tool error later")
            << ScriptedTool::Outcome::FailLater << std::make_exception_ptr(LocalToolError::executionFailed("timeout"))
            << false << "Tool execution failed: Tool execution failed: timeout";
        QTest::newRow("network error")
            << ScriptedTool::Outcome::FailLater
            << std::make_exception_ptr(LocalToolError::networkError("The request timed out.")) << false
            << "Tool execution failed: Network error: The request timed out.";
        QTest::newRow("any other error")
            << ScriptedTool::Outcome::FailLater << std::make_exception_ptr(std::runtime_error("disk full")) << false
            << "Tool execution failed: disk full";
        // A cancelled run still yields one failed result instead of a cancelled future, which is
        // why await can insist on one result here as well.
        QTest::newRow("abandoned run") << ScriptedTool::Outcome::Cancel << std::exception_ptr() << false
                                       << "Tool execution failed: The run was cancelled";
        // Not every throw is a std::exception; none may leave the registry.
        QTest::newRow("something else thrown at once") << ScriptedTool::Outcome::ThrowNow << std::make_exception_ptr(42)
                                                       << false << "Tool execution failed: Unknown error";
        QTest::newRow("something else thrown later")
            << ScriptedTool::Outcome::FailLater << std::make_exception_ptr(QStringLiteral("odd")) << false
            << "Tool execution failed: Unknown error";
    }
    // The 20 ms delay makes the outcome arrive after executeTool has returned, so the late paths
    // are exercised. The parameters reach the tool unchanged and it runs exactly once. Metadata is
    // present only on success, while executionTime is set in every case.
    void executeTool()
    {
        QFETCH(ScriptedTool::Outcome, outcome);
        QFETCH(std::exception_ptr, error);
        QFETCH(bool, success);
        QFETCH(QString, output);

        Registry registry;
        auto tool = registry.add("notion_search");
        tool->outcome = outcome;
        tool->error = error;
        tool->answer.metadata = QVariantMap{{"pages", 2}};
        tool->delayMs = 20;

        const QVariantMap parameters{{"query", "roadmap"}, {"page_size", 5}};
        const LocalToolResult result = await(registry.manager->executeTool("notion_search", parameters));
        QCOMPARE(tool->runs, 1);
        QCOMPARE(tool->lastParameters, parameters);
        QCOMPARE(result.success, success);
        QCOMPARE(result.output, output);
        QCOMPARE(result.metadata.has_value(), success);
        if (success)
            QCOMPARE(*result.metadata, (QVariantMap{{"pages", 2}}));
        QVERIFY(result.executionTime);
        QVERIFY(*result.executionTime >= 0.0);
    }

    // An unknown identifier produces the toolNotFound description without the execution-failed
    // prefix, no metadata, and still a measured time. An empty identifier on an empty registry is
    // handled the same way.
    void unknownToolIsAFailedResult()
    {
        Registry registry;
        registry.add("brave_web_search");
        const LocalToolResult result = await(registry.manager->executeTool("weather_lookup", {}));
        QCOMPARE(result.success, false);
        QCOMPARE(result.output, QStringLiteral("Tool 'weather_lookup' not found"));
        QVERIFY(!result.metadata);
        QVERIFY(result.executionTime && *result.executionTime >= 0.0);

        Registry empty;
        QCOMPARE(await(empty.manager->executeTool("", {})).output, QStringLiteral("Tool '' not found"));
    }

    // With no stored key, the run still reaches the tool and passes it nullopt. The failure then
    // comes back under the usual prefix, using the display name the tool was registered with.
    // Saving a key under "brave-search" is enough for brave_web_search to receive it on the next
    // run.
    void missingKeyReachesTheToolAsNothing()
    {
        Registry registry;
        auto tool = registry.add("brave_web_search", "Brave Web Search");
        tool->needsKey = true;
        const LocalToolResult withoutKey = await(registry.manager->executeTool("brave_web_search", {{"query", "q"}}));
        QCOMPARE(tool->lastApiKey, std::nullopt);
        QCOMPARE(withoutKey.success, false);
        QCOMPARE(withoutKey.output, QStringLiteral("Tool execution failed: API key required for 'Brave Web Search'"));

        QVERIFY(registry.keychain->saveAPIKey("BSA-123", "brave-search"));
        const LocalToolResult withKey = await(registry.manager->executeTool("brave_web_search", {{"query", "q"}}));
        QCOMPARE(tool->lastApiKey, std::optional<QString>("BSA-123"));
        QCOMPARE(withKey.success, true);
    }

    // The tool reports 999 seconds, but the result carries the manager's own measurement. A 150 ms
    // delay gives at least 0.14 s, leaving 10 ms of slack, and the upper bound of 5 would reject
    // the reported 999.
    void measuredTimeReplacesTheTools()
    {
        Registry registry;
        auto tool = registry.add("firecrawl_map");
        tool->answer.executionTime = 999.0;
        tool->delayMs = 150;
        const LocalToolResult result = await(registry.manager->executeTool("firecrawl_map", {}));
        QVERIFY(result.executionTime);
        QVERIFY2(*result.executionTime >= 0.14 && *result.executionTime < 5.0,
                 qPrintable(QString::number(*result.executionTime)));
    }

    // An invalid QVariant in "expected" means no key. readsStore says whether the lookup is
    // expected to touch the secret store at all.
    void apiKeyForTool_data()
    {
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QVariant>("expected"); // invalid: none
        QTest::addColumn<bool>("readsStore");

        // Each built-in identifier resolves through its integration, so brave_local_search reads
        // the key saved under "brave-search".
        QTest::newRow("brave") << "brave_local_search" << QVariant("brave-key") << true;
        QTest::newRow("firecrawl") << "firecrawl_scrape" << QVariant("fc-key") << true;
        QTest::newRow("notion") << "notion_list_users" << QVariant("secret_notion") << true;
        QTest::newRow("resend templates") << "resend_email_templates" << QVariant("re_key") << true;
        QTest::newRow("remote tool") << "mcp_github_create_issue" << QVariant() << false;
        // The mcp_ prefix decides the case: a remote tool whose name matches a built-in still gets
        // no key and causes no read.
        QTest::newRow("remote tool named like a built-in") << "mcp_brave_web_search" << QVariant() << false;
        QTest::newRow("outside the table") << "weather_lookup" << QVariant() << false;
    }
    // The reads counter is reset after the keys are saved, so only the lookup's own reads are
    // counted. For weather_lookup, the "leak" entry saved under the identifier itself is still not
    // returned, which shows that lookups go by integration and not by identifier.
    void apiKeyForTool()
    {
        QFETCH(QString, identifier);
        QFETCH(QVariant, expected);
        QFETCH(bool, readsStore);

        Registry registry;
        QVERIFY(registry.keychain->saveAPIKey("brave-key", "brave-search"));
        QVERIFY(registry.keychain->saveAPIKey("fc-key", "firecrawl"));
        QVERIFY(registry.keychain->saveAPIKey("secret_notion", "notion"));
        QVERIFY(registry.keychain->saveAPIKey("re_key", "resend"));
        // Stored under the tool's own name too, to show remote tools never look.
        QVERIFY(registry.keychain->saveAPIKey("leak", identifier));
        registry.store->reads = 0;

        ScriptedTool tool(identifier);
        const std::optional<QString> key = registry.manager->apiKey(tool);
        QCOMPARE(key.has_value(), expected.isValid());
        if (key)
            QCOMPARE(*key, expected.toString());
        QCOMPARE(registry.store->reads > 0, readsStore);
    }

    // Running a remote tool through executeTool gives it no key and reads the store zero times,
    // even though an entry exists under its exact identifier.
    void remoteToolsRunWithoutAKey()
    {
        Registry registry;
        QVERIFY(registry.keychain->saveAPIKey("leak", "mcp_linear_create_issue"));
        auto tool = registry.add("mcp_linear_create_issue");
        registry.store->reads = 0;
        const LocalToolResult result =
            await(registry.manager->executeTool("mcp_linear_create_issue", {{"title", "Follow up"}}));
        QCOMPARE(result.success, true);
        QCOMPARE(tool->lastApiKey, std::nullopt);
        QCOMPARE(registry.store->reads, 0);
    }

    // The credentials table and the catalogue must name the same tools under
    // the same integrations, or a switched-on tool runs without its key.
    void integrationMapFollowsTheCatalogue()
    {
        // The expected list is built in catalogue order, pairing each tool identifier with its
        // integration's key id. Comparing QLists therefore checks order and duplicates as well as
        // membership.
        QList<QPair<QString, QString>> fromCatalogue;
        for (const IntegrationItem &item : IntegrationsConfig::defaultIntegrations()) {
            for (const QString &identifier : item.toolIdentifierList())
                fromCatalogue.append({identifier, ConfigurationManager::keyId(item.name)});
        }
        QCOMPARE(LocalToolManager::toolIntegrationMap(), fromCatalogue);
        // Pinning the size catches a table and a catalogue that have both shrunk in the same way.
        QCOMPARE(LocalToolManager::toolIntegrationMap().size(), 18);
    }

    // Each description is formatted in the data function and only compared in the test. A numeric
    // invalid value prints as its plain digits, so 25 gives "…: 25".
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

// QTEST_GUILESS_MAIN sets up a QCoreApplication, which gives QTRY_COMPARE and QSignalSpy::wait an
// event loop without any GUI.
QTEST_GUILESS_MAIN(LocalToolManagerTest)
#include "tst_localtoolmanager.moc"
