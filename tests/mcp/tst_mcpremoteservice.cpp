// The remote-server service without a real server: the user's own servers
// and their store, address checks, and the tools it offers the registry
// (against scripted servers).
#include "agent/localtoolerror.h"
#include "mcp/authenticatedmcptransport.h"
#include "mcp/mcpclient.h"
#include "mcp/mcpremotetool.h"

#include "mcpservicerig.h"
#include "ssefake.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

namespace {

// The settings key the service keeps its custom list under; these tests read and seed it directly.
const QString storeKey = QString::fromLatin1(MCPRemoteService::customIntegrationsKey);

QString storedText()
{
    // An absent key reads as an empty string.
    return QSettings().value(storeKey).toString();
}

// Builds a tools/list result in which each tool gets its name, a description of the name plus "
// tool", and an object input schema.
QJsonArray toolsNamed(const QStringList &names)
{
    QJsonArray tools;
    for (const QString &name : names)
        tools.append(QJsonObject{{"name", name}, {"description", name + " tool"},
                                 {"inputSchema", QJsonObject{{"type", "object"}}}});
    return tools;
}

} // namespace

class TestMCPRemoteService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Test mode sends QStandardPaths lookups to test locations instead of the user's own.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    // Each test starts with no stored list, so one test's saves cannot leak into the next.
    void init() { QSettings().clear(); }

    void nothingStoredLoadsNothing()
    {
        McpLogCapture log;
        ServiceRig rig;
        QVERIFY(rig.service->customIntegrations().isEmpty());
        // With nothing stored, the load stays silent: there is no log line about custom
        // integrations, not even a zero count.
        QVERIFY(!log.contains(QStringLiteral("custom MCP integrations")));
    }

    void customServersOutliveTheSession()
    {
        {
            McpLogCapture log;
            // An empty array is stored first, so the load logs a zero count instead of staying
            // silent.
            QSettings().setValue(storeKey, QStringLiteral("[]"));
            ServiceRig rig;
            QVERIFY(log.contains(QStringLiteral("Loaded 0 custom MCP integrations")));
            rig.service->addCustomIntegration("Acme", "https://mcp.acme.example/sse", true, "Acme tools");
            rig.service->addCustomIntegration("Local", "http://127.0.0.1:3000/sse?x=1", false, "Custom MCP integration");
            rig.service->addCustomIntegration("Gone", "https://gone.example/sse", false, "");
            // Index 2 is the third one added, since the list keeps the order of adding.
            rig.service->removeCustomIntegration(rig.service->customIntegrations().at(2));
            QVERIFY(log.contains(QStringLiteral("Saved 2 custom MCP integrations")));
            QVERIFY(log.contains(QStringLiteral("Removed custom MCP integration: Gone")));
        }
        // The rig is built and destroyed inside the lambda, so the list comes from a fresh load of
        // the settings and not from memory.
        const QList<MCPRemoteConfig> before = [] {
            ServiceRig rig;
            return rig.service->customIntegrations();
        }();
        QCOMPARE(before.size(), 2);
        QCOMPARE(before.at(0).name, QStringLiteral("Acme"));
        QCOMPARE(before.at(1).url, QStringLiteral("http://127.0.0.1:3000/sse?x=1"));
        QCOMPARE(before.at(1).description, QStringLiteral("Custom MCP integration"));
        QVERIFY(before.at(0).requiresAuth);
        QVERIFY(before.at(1).isCustom);
        // Saved times have no milliseconds, in line with the seconds-only stored form.
        QCOMPARE(before.at(0).dateAdded.time().msec(), 0);

        ServiceRig again;
        // A further load gives an equal list, so saving and loading round-trip.
        QCOMPARE(again.service->customIntegrations(), before);
        // The presets are never stored.
        QVERIFY(!storedText().contains(QStringLiteral("Linear")));
        // Ids are stored in upper case without braces.
        QVERIFY(storedText().contains(before.at(0).id.toString(QUuid::WithoutBraces).toUpper()));
    }

    // An unreadable stored list is never replaced: what the user had stays
    // for a version that can read it. Until it is mended, an add is refused
    // with a text that says why, rather than kept in memory and lost at the
    // next start; starting a new list keeps the old one beside it.
    void unreadableStoredListIsKept()
    {
        // The .250 fractional seconds make this list fail to decode, though it is otherwise well
        // formed.
        const QString unreadable = QStringLiteral(
            R"([{"id":"6F1C0E2A-5B7D-4C3E-9A1B-2D3E4F5A6B7C","name":"Acme","url":"https://mcp.acme.example/sse",)"
            R"("requiresAuth":true,"description":"","isCustom":true,"dateAdded":"2025-03-01T09:30:00.250Z"}])");
        QSettings().setValue(storeKey, unreadable);
        McpLogCapture log;
        ServiceRig rig;
        // The failed load leaves the list empty and sets the unreadable flag, which is also
        // exposed as a Qt property.
        QVERIFY(rig.service->customIntegrations().isEmpty());
        QVERIFY(log.contains(QStringLiteral("Failed to load custom integrations: ")));
        QVERIFY(rig.service->customListUnreadable());
        QVERIFY(rig.service->property("customListUnreadable").toBool());

        QString refusal;
        try {
            rig.service->addCustomIntegration("Beta", "https://beta.example/sse", false, "");
        } catch (const LocalToolError &e) {
            refusal = e.errorDescription();
        }
        // The refusal is the unreadable-list text behind the tool-error prefix, and it names the
        // settings file so the user can find it.
        QCOMPARE(refusal, QStringLiteral("Tool execution failed: ") + MCPRemoteService::unreadableListText());
        QVERIFY(refusal.contains(QSettings().fileName()));
        QVERIFY(rig.service->customIntegrations().isEmpty());
        // After the refused add, the stored text is byte for byte unchanged.
        QCOMPARE(storedText(), unreadable);

        // The spy is set up before startNewCustomList so that the single flag change is counted.
        QSignalSpy changed(rig.service.get(), &MCPRemoteService::customListUnreadableChanged);
        QVERIFY(rig.service->startNewCustomList());
        QCOMPARE(changed.size(), 1);
        QVERIFY(!rig.service->customListUnreadable());
        // The old text moves to its own key, and the main key becomes an empty array.
        QCOMPARE(QSettings().value(QString::fromLatin1(MCPRemoteService::unreadableCustomIntegrationsKey)).toString(),
                 unreadable);
        QCOMPARE(storedText(), QStringLiteral("[]"));
        // A second call returns false, because the list is readable now and nothing needs to be
        // set aside.
        QVERIFY(!rig.service->startNewCustomList());
        rig.service->addCustomIntegration("Beta", "https://beta.example/sse", false, "");

        // The new list lasts; the one set aside is still there.
        ServiceRig again;
        QCOMPARE(again.service->customIntegrations().size(), 1);
        QVERIFY(!again.service->customListUnreadable());
        QCOMPARE(QSettings().value(QString::fromLatin1(MCPRemoteService::unreadableCustomIntegrationsKey)).toString(),
                 unreadable);

        // A second unreadable list goes beside the first, not over it.
        QSettings().setValue(storeKey, QStringLiteral("{broken"));
        // This load finds the new broken text; the first set-aside key is already taken, so the
        // text goes under that key with 2 appended.
        ServiceRig third;
        QVERIFY(third.service->startNewCustomList());
        QCOMPARE(QSettings().value(QString::fromLatin1(MCPRemoteService::unreadableCustomIntegrationsKey) + "2").toString(),
                 QStringLiteral("{broken"));
    }

    // The service's timings as the app runs them.
    void defaults()
    {
        // A default Timing holds the values the app runs with; the service, the client and the
        // transport must agree on the 60-second request timeout.
        const MCPRemoteService::Timing timing;
        QCOMPARE(timing.healthIntervalMs, 30000);
        QCOMPARE(timing.listToolsTimeoutMs, 7000);
        QCOMPARE(timing.pollAttempts, 15);
        QCOMPARE(timing.pollIntervalMs, 500);
        QCOMPARE(timing.requestTimeoutMs, 60000);
        auto memory = std::make_unique<MemorySecretStore>();
        KeychainManager keychain(std::move(memory), QStringLiteral("LumenquayMcpTest"));
        MCPRemoteService service(keychain);
        QCOMPARE(service.healthCheckInterval(), 30000);
        QCOMPARE(service.timing().requestTimeoutMs, 60000);
        QCOMPARE(MCPClient(QStringLiteral("c"), QStringLiteral("1"), nullptr).requestTimeout(), 60000);
        QCOMPARE(AuthenticatedMCPTransport::defaultRequestTimeoutMs, 60000);
    }

    void addCustomIntegration_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("error"); // empty: added

        QTest::newRow("https") << "A" << "https://mcp.example.com/sse" << "";
        // Plain http is allowed when adding, and the path need not end in /sse.
        QTest::newRow("http without /sse") << "A" << "http://localhost:3000/mcp" << "";
        QTest::newRow("ftp") << "A" << "ftp://files.example.com/sse" << "Invalid parameter 'url': ftp://files.example.com/sse";
        QTest::newRow("no scheme") << "A" << "mcp.example.com/sse" << "Invalid parameter 'url': mcp.example.com/sse";
        QTest::newRow("empty") << "A" << "" << "Invalid parameter 'url': ";
        QTest::newRow("not a URL") << "A" << "http://exa mple.com/sse" << "Invalid parameter 'url': http://exa mple.com/sse";
        // Adding refuses a scheme written in capitals.
        QTest::newRow("scheme in capitals") << "A" << "HTTPS://mcp.example.com/sse"
                                            << "Invalid parameter 'url': HTTPS://mcp.example.com/sse";
        // WebSocket schemes get their own explaining text instead of the generic invalid-parameter
        // message.
        const QString ws = QStringLiteral(
            "Tool execution failed: WebSocket addresses (ws, wss) are not supported. Use the server's https or http address.");
        QTest::newRow("ws") << "A" << "ws://localhost:3000/sse" << ws;
        QTest::newRow("wss") << "A" << "wss://mcp.example.com/sse" << ws;
        QTest::newRow("a preset's name") << "Linear" << "https://mcp.example.com/sse"
                                         << "Tool execution failed: An integration with the name 'Linear' already exists";
        // A name is taken in any letter case: "linear" would read like the preset.
        for (const QString &taken : {QStringLiteral("linear"), QStringLiteral("LINEAR"), QStringLiteral("asana"),
                                     QStringLiteral("sentry")}) {
            // Each spelling gets its own row name so a failure shows which case was refused.
            QTest::newRow(qPrintable("a preset's name as " + taken))
                << taken << "https://mcp.example.com/sse"
                << QStringLiteral("Tool execution failed: An integration with the name '%1' already exists").arg(taken);
        }
        // An empty name is accepted.
        QTest::newRow("empty name") << "" << "https://mcp.example.com/sse" << "";
    }

    void addCustomIntegration()
    {
        QFETCH(QString, name);
        QFETCH(QString, url);
        QFETCH(QString, error);
        ServiceRig rig;
        QString thrown;
        try {
            // Refusals arrive as LocalToolError; the caught description is compared with the row's
            // text, which stays empty when nothing is thrown.
            rig.service->addCustomIntegration(name, url, false, "d");
        } catch (const LocalToolError &e) {
            thrown = e.errorDescription();
        }
        QCOMPARE(thrown, error);
        QCOMPARE(rig.service->customIntegrations().size(), error.isEmpty() ? 1 : 0);
        // The store is written only on a successful add; after a refusal the key is still absent,
        // since init cleared the settings.
        QCOMPARE(QSettings().contains(storeKey), error.isEmpty());
        if (!error.isEmpty())
            return;
        const MCPRemoteConfig added = rig.service->customIntegrations().first();
        QCOMPARE(added.name, name);
        QVERIFY(added.isCustom);
        QVERIFY(!added.id.isNull());
        // The same name again is taken, in any letter case.
        QVERIFY_THROWS_EXCEPTION(LocalToolError, rig.service->addCustomIntegration(name, url, false, "d"));
        QVERIFY_THROWS_EXCEPTION(LocalToolError, rig.service->addCustomIntegration(name.toUpper(), url, false, "d"));
    }

    void removingAPresetChangesNothing()
    {
        ServiceRig rig;
        rig.service->addCustomIntegration("A", "https://a.example/sse", false, "");
        const QString stored = storedText();
        // Presets are not in the custom list, so removing one changes neither the list nor the
        // stored text.
        rig.service->removeCustomIntegration(MCPRemoteConfig::prebuiltIntegrations().at(0));
        QCOMPARE(rig.service->customIntegrations().size(), 1);
        QCOMPARE(storedText(), stored);
    }

    // Removing a server deletes its token: a later server of that name, even
    // at the same place, starts afresh.
    void removingAServerDeletesItsToken()
    {
        ServiceRig rig;
        rig.service->addCustomIntegration("Acme", "https://mcp.acme.example/sse", true, "");
        const MCPRemoteConfig acme = rig.service->customIntegrations().first();
        // The token is saved under the key made from the name before the server is removed.
        QVERIFY(rig.service->tokenStore().save(acme, "tok-acme"));
        rig.service->removeCustomIntegration(acme);
        // The keychain item itself is gone, not just hidden by the origin check.
        QVERIFY(!rig.keychain->getAPIKey(MCPTokenStore::key("Acme")));
        rig.service->addCustomIntegration("Acme", "https://mcp.acme.example/sse", true, "");
        // Adding the same name and address again gives a new config with no token.
        QVERIFY(!rig.service->tokenStore().token(rig.service->customIntegrations().first()));
    }

    void validateURL_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("message");

        // http still gives a valid result, but one that carries this warning.
        const QString insecure = QStringLiteral("Warning: Using non-secure connection. Consider HTTPS for production.");
        const QString webSocket =
            QStringLiteral("WebSocket addresses (ws, wss) are not supported. Use the server's https or http address.");
        QTest::newRow("empty") << "" << false << "URL cannot be empty";
        QTest::newRow("no scheme") << "mcp.example.com/sse" << false << "URL must include a scheme (https, http)";
        QTest::newRow("ftp") << "ftp://files.example.com/sse" << false << "URL scheme must be one of: https, http";
        QTest::newRow("unparseable") << "http://exa mple.com/sse" << false << "Invalid URL format";
        QTest::newRow("https") << "https://mcp.example.com/anything" << true << "";
        // Validation accepts a scheme in capitals.
        QTest::newRow("HTTPS in capitals") << "HTTPS://mcp.example.com/sse" << true << "";
        QTest::newRow("http on port 3000") << "http://localhost:3000/sse" << true << insecure;
        QTest::newRow("ws") << "ws://localhost:3000/sse" << false << webSocket;
        QTest::newRow("wss") << "wss://mcp.example.com/sse" << false << webSocket;
    }

    void validateURL()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(QString, message);
        const MCPRemoteService::URLValidation result = MCPRemoteService::validateMCPServerURL(text);
        QCOMPARE(result.isValid, valid);
        // An absent message and an empty expected text both read as empty here; the next line
        // tells them apart.
        QCOMPARE(result.message.value_or(QString()), message);
        QCOMPARE(result.message.has_value(), !message.isEmpty());
        // The map form is the one the screens call; only its isValid entry is checked.
        const QVariantMap forQml = MCPRemoteService::validateServerURL(text);
        QCOMPARE(forQml.value("isValid").toBool(), valid);
    }

    // The tools of connected servers, as the registry gets them.
    void remoteToolsOfConnectedServers()
    {
        SseFake acme;
        QVERIFY(acme.listen());
        acme.tools = toolsNamed({"search", "Search", "connecting", "Connecting thing", "No tools found here"});
        SseFake other;
        QVERIFY(other.listen());
        other.tools = toolsNamed({"search"});

        // The list waits until the test has looked at the placeholder.
        acme.autoAnswer = false;
        QJsonValue listId;
        acme.onMessage = [&](const QJsonObject &message) {
            const QString method = message.value("method").toString();
            if (method == QLatin1String("initialize"))
                acme.reply(message.value("id"), QJsonObject{{"protocolVersion", "2024-11-05"}});
            if (method == QLatin1String("tools/list"))
                listId = message.value("id");
        };

        ServiceRig rig;
        QVERIFY(rig.service->remoteTools().isEmpty());
        // connect gives an empty string on success.
        QCOMPARE(rig.connect(ServiceRig::server("My Server", acme.url())), QString());
        // Nothing while the tools are being found.
        QVERIFY(acme.waitForPosted("tools/list"));
        QVERIFY(rig.service->remoteTools().isEmpty());
        // While tools are being listed, availableTools shows a single placeholder line for the
        // server, and remoteTools offers nothing.
        QCOMPARE(rig.service->availableTools().value("My Server"), QStringList{"Connecting to My Server..."});
        acme.reply(listId, QJsonObject{{"tools", acme.tools}});
        QVERIFY(rig.waitForTools("My Server"));
        // One change notice covers the whole list, not one per tool.
        QCOMPARE(rig.toolChanges, 1);

        // Names that differ only in case are both kept; placeholders never appear.
        QCOMPARE(rig.identifiers(), QStringList({"mcp_my server_search", "mcp_my server_Search", "mcp_my server_connecting"}));
        const auto tools = rig.service->remoteTools();
        const auto *search = dynamic_cast<const MCPRemoteTool *>(tools.at(0).get());
        QVERIFY(search);
        QCOMPARE(search->name(), QStringLiteral("My Server - search"));
        QCOMPARE(search->description(), QStringLiteral("MCP tool from My Server"));
        QCOMPARE(search->mcpTool()->description, QStringLiteral("search tool"));
        QCOMPARE(search->remoteRecord()->inputSchema, QJsonValue(QJsonObject{{"type", "object"}}));
        QVERIFY(search->mcpClient());
        // Every call makes new tools.
        QVERIFY(rig.service->remoteTools().at(0) != tools.at(0));

        // A second server whose name differs only in case keeps its tools.
        QCOMPARE(rig.connect(ServiceRig::server("my server", other.url())), QString());
        QVERIFY(rig.waitForTools("my server"));
        // The second server lower-cases to the same prefix, so its clashing identifier gets a _2
        // suffix, while its display name keeps its own case.
        QCOMPARE(rig.identifiers(), QStringList({"mcp_my server_search", "mcp_my server_Search", "mcp_my server_connecting",
                                                 "mcp_my server_search_2"}));
        QCOMPARE(rig.service->remoteTools().at(3)->name(), QStringLiteral("my server - search"));

        // A disconnected server offers nothing and says so once.
        const int changes = rig.toolChanges;
        rig.service->disconnectFromIntegration("My Server");
        // Disconnecting sends exactly one tool change notice.
        QCOMPARE(rig.toolChanges, changes + 1);
        // Only the other server's tool remains.
        QCOMPARE(rig.identifiers(), QStringList({"mcp_my server_search"}));
        QCOMPARE(rig.service->connectionStatus().value("My Server"), false);
        QVERIFY(!rig.service->availableTools().contains("My Server"));
        QVERIFY(!rig.service->connectedIntegrations().contains("My Server"));
        // Again: no record, no callback.
        rig.service->disconnectFromIntegration("My Server");
        QCOMPARE(rig.toolChanges, changes + 1);
    }

    void removingAConnectedServerDisconnectsItFirst()
    {
        SseFake server;
        QVERIFY(server.listen());
        server.tools = toolsNamed({"ping"});
        ServiceRig rig;
        rig.service->addCustomIntegration("Acme", server.url().toString(), false, "");
        const MCPRemoteConfig acme = rig.service->customIntegrations().first();
        QCOMPARE(rig.connect(acme), QString());
        QVERIFY(rig.waitForTools("Acme"));
        QCOMPARE(rig.identifiers(), QStringList{"mcp_acme_ping"});
        const int changes = rig.toolChanges;
        // Removal drops the server's tools with a single change notice and empties the custom
        // list.
        rig.service->removeCustomIntegration(acme);
        QCOMPARE(rig.toolChanges, changes + 1);
        QVERIFY(rig.identifiers().isEmpty());
        QVERIFY(rig.service->customIntegrations().isEmpty());
        // The stream is closed at the server.
        QTRY_COMPARE(server.openStreams(), 0);
    }

    void formFields_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("field");
        // A space becomes %20, not +.
        QTest::newRow("blank") << "a b" << "k=a%20b";
        QTest::newRow("unreserved stay") << "Az09-._~" << "k=Az09-._~";
        // &, = and + are escaped so they cannot split the pair or change its value.
        QTest::newRow("separators stay in the value") << "x&y=z+1" << "k=x%26y%3Dz%2B1";
        // The form keeps ":", "/", "?" as they are; "=" inside a value still encoded.
        QTest::newRow("redirect address") << "lumenquay://oauth/callback?a=1" << "k=lumenquay://oauth/callback?a%3D1";
        // These marks pass through unescaped.
        QTest::newRow("marks that stay") << "!$'()*,;:@/?" << "k=!$'()*,;:@/?";
        // Non-ASCII text is encoded as UTF-8 and then percent-escaped: the two bytes of this
        // letter give two escapes.
        QTest::newRow("beyond ASCII") << QStringLiteral("ü") << "k=%C3%BC";
        QTest::newRow("empty") << "" << "k=";
    }

    void formFields()
    {
        QFETCH(QString, value);
        QFETCH(QString, field);
        QCOMPARE(MCPRemoteService::formURLEncodedPairs({{"k", value}}), QStringList{field});
        // Several pairs keep their order and give one field each; joining them is left to the
        // caller.
        QCOMPARE(MCPRemoteService::formURLEncodedPairs({{"grant_type", "authorization_code"}, {"code", "c"}}),
                 QStringList({"grant_type=authorization_code", "code=c"}));
    }

    void publishedStateForTheScreens()
    {
        ServiceRig rig;
        rig.service->addCustomIntegration("Acme", "https://mcp.acme.example/sse", true, "Acme tools");
        const QVariantList custom = rig.service->customIntegrationsList();
        QCOMPARE(custom.size(), 1);
        QCOMPARE(custom.first().toMap().value("name").toString(), QStringLiteral("Acme"));
        QCOMPARE(custom.first().toMap().value("requiresAuth").toBool(), true);
        // All six presets are published.
        QCOMPARE(rig.service->prebuiltIntegrationsList().size(), 6);
        // Nothing is connecting in a fresh rig.
        QVERIFY(rig.service->isConnectingList().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestMCPRemoteService)
#include "tst_mcpremoteservice.moc"
