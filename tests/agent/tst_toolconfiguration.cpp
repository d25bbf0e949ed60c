// The integration catalogue and the tool configuration announced to the backend.
#include <QtTest>

#include "account/integrationsconfig.h"
#include "agent/localtoolmanager.h"
#include "agent/sidebaritem.h"
#include "consolecapture.h"
#include "faketools.h"
#include "testpaths.h"

// The optional schema is registered so it can be a QTest data column; an empty optional stands for
// a tool sent without a schema.
Q_DECLARE_METATYPE(std::optional<MCPValue>)

namespace {
// The path is resolved through TestPaths::data. An unreadable golden file aborts the whole run
// with qFatal instead of failing one comparison.
QByteArray readData(const QString &relative)
{
    QFile file(TestPaths::data(relative));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing test data %s", qPrintable(relative));
    return file.readAll();
}

// Invalid JSON aborts the run. Valid JSON that is not an object comes back as an empty
// QJsonObject, so later lookups simply find nothing.
QJsonObject parse(const QString &text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        qFatal("not JSON: %s", qPrintable(error.errorString()));
    return document.object();
}

// Entries may be objects, in which case their "name" member is read, or plain strings. One helper
// can therefore list the names in both localTools and enabledTools, whichever form each array
// uses.
QStringList names(const QJsonArray &array)
{
    QStringList out;
    for (const QJsonValue &value : array)
        out.append(value.isObject() ? value.toObject().value("name").toString() : value.toString());
    return out;
}

// isEnabled is overwritten on every item, so items that are on by default are switched off unless
// they are named. The match is exact and case-sensitive, and names that match no item have no
// effect.
IntegrationsConfig catalogueWith(const QStringList &enabledNames)
{
    IntegrationsConfig config{IntegrationsConfig::defaultIntegrations()};
    for (IntegrationItem &item : config.integrations)
        item.isEnabled = enabledNames.contains(item.name);
    return config;
}

// On a mismatch the produced text is left next to the build for a diff.
void compareWithGolden(const QString &actual, const QString &golden)
{
    // The comparison is byte for byte on the UTF-8 text. The copy is written under the golden's
    // base name plus ".actual", relative to the working directory; for example
    // agent/toolconfig_fresh.json produces toolconfig_fresh.json.actual. QFAIL only returns from
    // this helper, so the caller goes on with its later checks.
    const QByteArray expected = readData(golden);
    if (actual.toUtf8() != expected) {
        QFile out(QFileInfo(golden).fileName() + QStringLiteral(".actual"));
        if (out.open(QIODevice::WriteOnly))
            out.write(actual.toUtf8());
        QFAIL(qPrintable(QStringLiteral("differs from %1; produced text in %2").arg(golden, QFileInfo(out).absoluteFilePath())));
    }
}

// These are the eight item names checked in catalogueItemsAreNewEachTime, so passing this list
// switches every integration on.
const QStringList allNames{"Brave Search", "Firecrawl", "Notion", "Resend", "HubSpot", "Pipedrive", "Slack", "Gmail/Google Workspace"};
} // namespace

class ToolConfigurationTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // With the default switches and no registry, only the two Brave tools are announced. The log
    // line reports that total together with a zero count of remote tools.
    void freshCatalogueAnnouncesTheBraveTools()
    {
        ConsoleCapture console;
        const IntegrationsConfig fresh{IntegrationsConfig::defaultIntegrations()};
        const auto text = fresh.generateWebSocketConfig(nullptr);
        QVERIFY(text);
        compareWithGolden(*text, "agent/toolconfig_fresh.json");
        QCOMPARE(names(parse(*text).value("enabledTools").toArray()),
                 QStringList({"brave_web_search", "brave_local_search"}));
        QVERIFY(console.contains("📡 Generated WebSocket config with 2 tools (0 MCP tools)"));
    }

    // All eight integrations together produce 18 definitions. Only four of them declare
    // additionalProperties, and each of those sets it to false; firecrawl_search is the Firecrawl
    // tool without it.
    void everyIntegrationOnAnnouncesTheEighteenTools()
    {
        ConsoleCapture console;
        const auto text = catalogueWith(allNames).generateWebSocketConfig(nullptr);
        QVERIFY(text);
        compareWithGolden(*text, "agent/toolconfig_all_enabled.json");

        const QJsonArray tools = parse(*text).value("localTools").toArray();
        QCOMPARE(tools.size(), 18);
        QStringList closed;
        for (const QJsonValue &tool : tools) {
            const QJsonObject parameters = tool.toObject().value("parameters").toObject();
            if (parameters.contains("additionalProperties")) {
                QCOMPARE(parameters.value("additionalProperties"), QJsonValue(false));
                closed.append(tool.toObject().value("name").toString());
            }
        }
        QCOMPARE(closed, QStringList({"brave_web_search", "brave_local_search", "firecrawl_scrape", "firecrawl_map"}));
        QVERIFY(console.contains("🔍 [WebSocket Config Debug] About to serialize 18 tool definitions"));
        QVERIFY(console.contains("🔍   Tool 17: resend_email_templates"));
    }

    // Switching on coming-soon items adds nothing. Tools follow the catalogue's order, so Brave
    // comes before Resend even when Resend is listed first, and Pipedrive contributes nothing.
    void switchedOnItems_data()
    {
        QTest::addColumn<QStringList>("enabled");
        QTest::addColumn<QStringList>("expectedTools");
        QTest::newRow("nothing") << QStringList() << QStringList();
        QTest::newRow("coming soon only") << QStringList({"HubSpot", "Slack"}) << QStringList();
        QTest::newRow("firecrawl") << QStringList({"Firecrawl"})
                                   << QStringList({"firecrawl_scrape", "firecrawl_map", "firecrawl_search"});
        QTest::newRow("catalogue order, not switch order")
            << QStringList({"Resend", "Brave Search", "Pipedrive"})
            << QStringList({"brave_web_search", "brave_local_search", "resend_send_email", "resend_email_templates"});
    }
    // Whatever is enabled, executionMode is "local", and localTools and enabledTools name the same
    // tools in the same order.
    void switchedOnItems()
    {
        QFETCH(QStringList, enabled);
        QFETCH(QStringList, expectedTools);
        ConsoleCapture console;
        const QJsonObject config = parse(*catalogueWith(enabled).generateWebSocketConfig(nullptr));
        QCOMPARE(config.value("executionMode").toString(), QStringLiteral("local"));
        QCOMPARE(names(config.value("localTools").toArray()), expectedTools);
        QCOMPARE(names(config.value("enabledTools").toArray()), expectedTools);
    }

    // Any schema that is not an object (absent, string, array, integer or number) is replaced by
    // the same open fallback: an empty object schema with additionalProperties set to true.
    void remoteToolSchemas_data()
    {
        QTest::addColumn<std::optional<MCPValue>>("schema");
        QTest::addColumn<QJsonObject>("expectedParameters");

        const QJsonObject fallback{{"type", "object"}, {"properties", QJsonObject()}, {"required", QJsonArray()},
                                   {"additionalProperties", true}};
        QTest::newRow("no schema") << std::optional<MCPValue>() << fallback;
        QTest::newRow("string schema") << std::optional<MCPValue>(MCPValue::fromString("object")) << fallback;
        QTest::newRow("array schema") << std::optional<MCPValue>(MCPValue::fromArray({MCPValue::fromInt(1)})) << fallback;
        QTest::newRow("integer schema") << std::optional<MCPValue>(MCPValue::fromInt(7)) << fallback;
        QTest::newRow("number schema") << std::optional<MCPValue>(MCPValue::fromDouble(2.5)) << fallback;

        // An object schema is converted value by value. Integers and doubles stay numeric, null
        // stays null, and each data value becomes a base64 data URL whose MIME type is text/plain
        // unless one is given.
        const MCPValue schema = MCPValue::fromObject({
            {"type", MCPValue::fromString("object")},
            {"properties", MCPValue::fromObject({
                {"limit", MCPValue::fromObject({{"type", MCPValue::fromString("integer")}, {"maximum", MCPValue::fromInt(50)}})},
                {"ratio", MCPValue::fromObject({{"type", MCPValue::fromString("number")}, {"default", MCPValue::fromDouble(0.5)}})},
                {"icon", MCPValue::fromData("hi")},
                {"logo", MCPValue::fromData("png", QStringLiteral("image/png"))},
                {"nullable", MCPValue()},
            })},
            {"required", MCPValue::fromArray({MCPValue::fromString("limit")})},
            {"additionalProperties", MCPValue::fromBool(false)},
        });
        const QJsonObject converted{
            {"type", "object"},
            {"properties", QJsonObject{
                {"limit", QJsonObject{{"type", "integer"}, {"maximum", 50}}},
                {"ratio", QJsonObject{{"type", "number"}, {"default", 0.5}}},
                {"icon", "data:text/plain;base64,aGk="},
                {"logo", "data:image/png;base64,cG5n"},
                {"nullable", QJsonValue::Null},
            }},
            {"required", QJsonArray{"limit"}},
            {"additionalProperties", false},
        };
        QTest::newRow("object schema, converted as given") << std::optional<MCPValue>(schema) << converted;
    }
    // Enabling no catalogue item leaves only the remote tool in the config. Remote definitions
    // carry displayName and the record's description, and they are built only when the registry is
    // passed in. The log check also runs for the non-object schemas that end up with the fallback.
    void remoteToolSchemas()
    {
        QFETCH(std::optional<MCPValue>, schema);
        QFETCH(QJsonObject, expectedParameters);
        ConsoleCapture console;
        FakeRemoteService service;
        service.tools = {std::make_shared<StubRemoteTool>("Linear", "create_issue",
                                                          MCPTool{"create_issue", "Creates an issue", schema, std::nullopt})};
        LocalToolManager registry;
        registry.setMCPService(&service);
        registry.refreshMCPTools();

        const QJsonObject config = parse(*catalogueWith({}).generateWebSocketConfig(&registry));
        const QJsonObject expected{{"name", "mcp_linear_create_issue"},
                                   {"displayName", "Linear - create_issue"},
                                   {"description", "Creates an issue"},
                                   {"parameters", expectedParameters}};
        QCOMPARE(config.value("localTools").toArray(), QJsonArray({expected}));
        QCOMPARE(names(config.value("enabledTools").toArray()), QStringList({"mcp_linear_create_issue"}));
        // The schema is described as the server sent it.
        if (schema) {
            QVERIFY2(console.contains("🔍   Type: " + schema->typeName()), qPrintable(console.lines().join('\n')));
            QVERIFY2(console.contains("🔍   Value: " + schema->textForm()), qPrintable(console.lines().join('\n')));
        }
    }

    // Built-in tools come from the catalogue, not the registry: brave_local_search is announced
    // although only brave_web_search is registered. Remote tools follow them in identifier order
    // rather than service order. A tool without a record and a non-remote tool under an mcp_ key
    // are both left out, which gives 5 tools, 3 of them remote.
    void remoteToolsFollowTheBuiltInOnes()
    {
        ConsoleCapture console;
        FakeRemoteService service;
        const MCPTool record{"search", "Search issues", std::nullopt, std::nullopt};
        service.tools = {
            std::make_shared<StubRemoteTool>("Linear", "search", record),
            std::make_shared<StubRemoteTool>("Linear", "list", MCPTool{"list", "List", std::nullopt, std::nullopt}),
            std::make_shared<StubRemoteTool>("Acme", "ping", MCPTool{"ping", "Ping", std::nullopt, std::nullopt}),
            // Listed without a record: not announced.
            std::make_shared<StubRemoteTool>("Acme", "ghost", std::nullopt),
            // Under an "mcp_" key but not a remote tool: not announced.
            std::make_shared<StubTool>("mcp_impostor"),
        };
        LocalToolManager registry;
        registry.registerTool(std::make_shared<StubTool>("brave_web_search"));
        registry.setMCPService(&service);
        registry.refreshMCPTools();

        const QJsonObject config = parse(*catalogueWith({"Brave Search"}).generateWebSocketConfig(&registry));
        QCOMPARE(names(config.value("enabledTools").toArray()),
                 QStringList({"brave_web_search", "brave_local_search", "mcp_acme_ping", "mcp_linear_list", "mcp_linear_search"}));
        QVERIFY(console.contains("📡 Generated WebSocket config with 5 tools (3 MCP tools)"));
        QVERIFY(console.contains("🔍 [MCP Schema Debug] No inputSchema found for 'mcp_linear_search', using fallback"));
        // The parameter keys are logged in sorted order, so the fallback's four keys appear
        // alphabetically.
        QVERIFY(console.contains("🔍       Parameters keys: additionalProperties,properties,required,type"));
        // Built-in definitions keep three members, remote ones have four.
        const QJsonArray tools = config.value("localTools").toArray();
        // Index 0 is brave_web_search and index 2 is the first remote tool, mcp_acme_ping.
        QCOMPARE(tools.at(0).toObject().keys().size(), 3);
        QCOMPARE(tools.at(2).toObject().keys().size(), 4);
    }

    // toolDefinition knows only built-in identifiers and matches case-sensitively. Each miss logs
    // exactly one warning ending in the identifier, which is bare for the empty row.
    void unknownIdentifiersHaveNoDefinition_data()
    {
        QTest::addColumn<QString>("identifier");
        QTest::newRow("remote tool") << "mcp_linear_search";
        QTest::newRow("empty") << "";
        QTest::newRow("other case") << "Brave_Web_Search";
    }
    void unknownIdentifiersHaveNoDefinition()
    {
        QFETCH(QString, identifier);
        ConsoleCapture console;
        QVERIFY(!IntegrationsConfig::toolDefinition(identifier));
        QCOMPARE(console.lines(), QStringList({"⚠️ Unknown tool identifier: " + identifier}));
    }

    // Each call creates new ids, so items from two calls differ only by id. Once the id is copied
    // over, equality holds, which means every other field takes part in the comparison.
    void catalogueItemsAreNewEachTime()
    {
        const QList<IntegrationItem> first = IntegrationsConfig::defaultIntegrations();
        const QList<IntegrationItem> second = IntegrationsConfig::defaultIntegrations();
        QCOMPARE(first.size(), 8);
        for (qsizetype i = 0; i < first.size(); ++i) {
            QVERIFY(first[i] != second[i]);
            IntegrationItem sameId = second[i];
            sameId.id = first[i].id;
            QVERIFY(first[i] == sameId);
        }

        // The first item must have a placeholder, since removing it has to change equality, and it
        // must not be coming soon.
        IntegrationItem withoutPlaceholder = first[0];
        withoutPlaceholder.apiKeyPlaceholder.reset();
        QVERIFY(withoutPlaceholder != first[0]);
        IntegrationItem comingSoon = first[0];
        comingSoon.isComingSoon = true;
        QVERIFY(comingSoon != first[0]);
    }

    // Raw values are the display titles in a fixed order. Parsing them back needs an exact,
    // case-sensitive match.
    void sidebarItems()
    {
        QStringList titles;
        for (SidebarItem item : allSidebarItems())
            titles.append(rawValue(item));
        QCOMPARE(titles, QStringList({"Zudi Control", "Zudi History", "Integrations", "Settings"}));
        QCOMPARE(sidebarItemFromRawValue("Settings"), std::optional<SidebarItem>(SidebarItem::settings));
        QVERIFY(!sidebarItemFromRawValue("settings"));
        QVERIFY(!sidebarItemFromRawValue("Zudi control"));
    }
};

// No GUI objects are needed; the QCoreApplication set up here is enough for the config generation
// and console capture.
QTEST_GUILESS_MAIN(ToolConfigurationTest)
#include "tst_toolconfiguration.moc"
