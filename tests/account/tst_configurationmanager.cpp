// The integrations configuration store against the real Secret Service and settings.
#include <QtTest>

#include "faketools.h"
#include "account/configurationmanager.h"
#include "account/keychainmanager.h"
#include "agent/localtoolmanager.h"
#include "consolecapture.h"
#include "platform/libsecretstore.h"

namespace {
// Catalogue name shared by many rows; its key id is "brave-search".
const QString braveSearch = QStringLiteral("Brave Search");

// Searches the manager's current catalogue for an exact name match; a missing name stops the whole
// run through qFatal, since there is no item to return.
IntegrationItem itemNamed(const ConfigurationManager &manager, const QString &name)
{
    for (const IntegrationItem &item : manager.integrationsConfig().integrations) {
        if (item.name == name)
            return item;
    }
    qFatal("no catalogue item %s", qPrintable(name));
}

// Names come out in catalogue order, not stored order: storing {"Slack", "Notion"} yields
// {"Notion", "Slack"}.
QStringList enabledNames(const ConfigurationManager &manager)
{
    QStringList names;
    for (const IntegrationItem &item : manager.integrationsConfig().integrations) {
        if (item.isEnabled)
            names.append(item.name);
    }
    return names;
}
} // namespace

class ConfigurationManagerTest : public QObject
{
    Q_OBJECT

    KeychainManager keychain{std::make_unique<LibsecretStore>(), QStringLiteral("LumenquayConfigTest")};

    // What the installed callback and the signal were told.
    struct Listener
    {
        // One entry per callback call, each holding the full list of names it was given.
        QList<QStringList> announced;
        void attach(ConfigurationManager &manager)
        {
            // The lambda captures this, so each test keeps its Listener in the same scope as the
            // manager it watches.
            manager.setOnIntegrationsChange([this](const QStringList &names) { announced.append(names); });
        }
    };

private Q_SLOTS:
    // Test mode and these names give the default-constructed QSettings used below a store separate
    // from real user settings.
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName("LumenquayTest");
        QCoreApplication::setApplicationName("tst_configurationmanager");
    }

    // Runs before each test function and each data row, so every row starts with no settings and
    // no stored keys.
    void init()
    {
        QSettings().clear();
        QVERIFY(keychain.deleteAllAPIKeys());
    }

    void loadConfiguration_data()
    {
        QTest::addColumn<QStringList>("storedNames");
        // The part before '=' is the key id and the part after it is the secret, split that way at
        // the saveAPIKey call.
        QTest::addColumn<QStringList>("storedKeys"); // "key id=value"
        QTest::addColumn<QStringList>("enabled");
        QTest::newRow("nothing stored") << QStringList() << QStringList() << QStringList();
        QTest::newRow("listed with key") << QStringList{braveSearch} << QStringList{"brave-search=bk"} << QStringList{braveSearch};
        QTest::newRow("listed without key") << QStringList{braveSearch} << QStringList() << QStringList();
        QTest::newRow("key without listing") << QStringList() << QStringList{"brave-search=bk"} << QStringList();
        // Key ids are not always the lower-cased name: Slack's key is stored under
        // "slack-bot-token".
        QTest::newRow("each name under its own key")
            << QStringList{"Slack", "Notion"} << QStringList{"slack-bot-token=sk", "notion=nk"} << QStringList{"Notion", "Slack"};
        // A key under "pipedrive" does not enable Pipedrive; its key id is "pipedrive-api-token",
        // as the hasValidAPIKey test shows.
        QTest::newRow("not under the lower-cased name")
            << QStringList{"Pipedrive"} << QStringList{"pipedrive=pk"} << QStringList();
        // Listed names must match catalogue names exactly; "brave search" matches nothing.
        QTest::newRow("exact names only") << QStringList{"brave search"} << QStringList{"brave-search=bk"} << QStringList();
    }
    void loadConfiguration()
    {
        QFETCH(QStringList, storedNames);
        QFETCH(QStringList, storedKeys);
        QFETCH(QStringList, enabled);
        // The selection is written before the manager is built because construction loads it.
        QSettings().setValue("enabledIntegrations", storedNames);
        for (const QString &entry : storedKeys)
            QVERIFY(keychain.saveAPIKey(entry.section('=', 1), entry.section('=', 0, 0)));

        ConfigurationManager manager(keychain);
        QCOMPARE(enabledNames(manager), enabled);
        // Each item holds a key exactly when it requires one and the keychain has one under
        // keyId(name).
        for (const IntegrationItem &item : manager.integrationsConfig().integrations)
            QCOMPARE(item.apiKey.has_value(), item.requiresAPIKey && keychain.getAPIKey(ConfigurationManager::keyId(item.name)).has_value());
        if (enabled.contains(braveSearch))
            QCOMPARE(itemNamed(manager, braveSearch).apiKey, std::optional<QString>("bk"));
    }

    void setAPIKey_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<std::optional<QString>>("key");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("keyId");
        QTest::addColumn<QStringList>("storedKeys");
        // keyId is where a key would be stored, and storedKeys is the whole keychain listing
        // expected after the call.
        QTest::newRow("key-based") << braveSearch << std::optional<QString>("bk-1") << true << "brave-search" << QStringList{"brave-search"};
        QTest::newRow("OAuth, no key") << "Slack" << std::optional<QString>() << true << "slack" << QStringList();
        // An empty key is accepted and enables the item, but nothing is written to the keychain.
        QTest::newRow("empty key counts as none") << "Firecrawl" << std::optional<QString>("") << true << "firecrawl" << QStringList();
        // A 3001-character key is refused and neither stored nor enabled.
        QTest::newRow("key over 3000 characters") << "Notion" << std::optional<QString>(QString(3001, 'k')) << false << "notion" << QStringList();
        // A key containing CR or LF is refused and neither stored nor enabled.
        QTest::newRow("key with a line break") << "Resend" << std::optional<QString>("re_1\r\nx-injected: yes") << false << "resend" << QStringList();
    }
    void setAPIKey()
    {
        QFETCH(QString, name);
        QFETCH(std::optional<QString>, key);
        QFETCH(bool, accepted);
        QFETCH(QString, keyId);
        QFETCH(QStringList, storedKeys);
        ConfigurationManager manager(keychain);
        Listener listener;
        listener.attach(manager);
        // Both the installed callback and the Qt signal are watched; an accepted change must fire
        // each exactly once.
        QSignalSpy signal(&manager, &ConfigurationManager::integrationsChanged);

        QCOMPARE(manager.setAPIKey(key, itemNamed(manager, name)), accepted);
        QCOMPARE(keychain.listStoredKeys(), storedKeys);
        if (!storedKeys.isEmpty())
            QCOMPARE(keychain.getAPIKey(keyId), key);
        // Since init cleared the settings, an accepted change announces exactly one list holding
        // just this name.
        const QList<QStringList> expected = accepted ? QList<QStringList>{{name}} : QList<QStringList>{};
        QCOMPARE(listener.announced, expected);
        QCOMPARE(signal.size(), expected.size());
        QCOMPARE(QSettings().value("enabledIntegrations").toStringList(), accepted ? QStringList{name} : QStringList());
        QCOMPARE(itemNamed(manager, name).isEnabled, accepted);
        // The item is enabled, but its apiKey field stays empty until loadConfiguration reads the
        // keychain again.
        QVERIFY2(!itemNamed(manager, name).apiKey, "the key reaches the item at the next load");
        if (accepted)
            QVERIFY(QSettings().value("lastSyncDate").toDateTime().isValid());
    }

    void anItemOutsideTheCatalogueIsRefused()
    {
        ConfigurationManager manager(keychain);
        Listener listener;
        listener.attach(manager);
        IntegrationItem stranger = itemNamed(manager, braveSearch);
        // A copy of a real item with a fresh UUID: membership is judged by id, not by name.
        stranger.id = QUuid::createUuid();
        QVERIFY(!manager.setAPIKey(QStringLiteral("bk"), stranger));
        QCOMPARE(keychain.getAPIKey("brave-search"), std::optional<QString>("bk"));
        // Removing the unknown item also fails, and nothing is announced or enabled.
        QVERIFY(!manager.removeIntegration(stranger, true));
        QVERIFY(listener.announced.isEmpty());
        QVERIFY(enabledNames(manager).isEmpty());
    }

    void removeIntegration_data()
    {
        QTest::addColumn<bool>("deleteKey");
        QTest::newRow("keep the key") << false;
        QTest::newRow("delete the key") << true;
    }
    void removeIntegration()
    {
        QFETCH(bool, deleteKey);
        ConfigurationManager manager(keychain);
        // Both items are enabled before the listener attaches, so only the removal is recorded.
        QVERIFY(manager.setAPIKey(QStringLiteral("bk"), itemNamed(manager, braveSearch)));
        QVERIFY(manager.setAPIKey(QStringLiteral("rk"), itemNamed(manager, "Resend")));
        Listener listener;
        listener.attach(manager);

        QVERIFY(manager.removeIntegration(itemNamed(manager, braveSearch), deleteKey));
        // The announcement lists the integrations that remain enabled, here just Resend.
        QCOMPARE(listener.announced, QList<QStringList>{{"Resend"}});
        // The removed item's key survives only when deleteKey is false; the other item's key is
        // always kept.
        QCOMPARE(keychain.getAPIKey("brave-search").has_value(), !deleteKey);
        QCOMPARE(keychain.getAPIKey("resend"), std::optional<QString>("rk"));
        QCOMPARE(enabledNames(manager), QStringList{"Resend"});
    }

    // enabledIntegrationIds checks the keychain on each call: once Notion's key is deleted it
    // drops Notion, while the items and stored settings still list it until loadConfiguration
    // runs.
    void usableIntegrationsNeedTheirKeyNow()
    {
        ConfigurationManager manager(keychain);
        QVERIFY(manager.setAPIKey(QStringLiteral("bk"), itemNamed(manager, braveSearch)));
        QVERIFY(manager.setAPIKey(QStringLiteral("nk"), itemNamed(manager, "Notion")));
        QCOMPARE(manager.enabledIntegrationIds(), QStringList({braveSearch, "Notion"}));

        QVERIFY(keychain.deleteAPIKey("notion"));
        QCOMPARE(manager.enabledIntegrationIds(), QStringList({braveSearch}));
        QCOMPARE(enabledNames(manager), QStringList({braveSearch, "Notion"}));
        QCOMPARE(QSettings().value("enabledIntegrations").toStringList(), QStringList({braveSearch, "Notion"}));

        manager.loadConfiguration();
        QCOMPARE(enabledNames(manager), QStringList({braveSearch}));
    }

    // Coming soon overrides a stored key; no key needed or AuthenticationType::none is valid
    // without one; apiKey, oauth and basicAuth need a stored key.
    void hasValidAPIKey_data()
    {
        QTest::addColumn<bool>("comingSoon");
        QTest::addColumn<bool>("requiresKey");
        QTest::addColumn<int>("authType");
        QTest::addColumn<bool>("keyStored");
        QTest::addColumn<bool>("valid");
        const int none = int(AuthenticationType::none), apiKey = int(AuthenticationType::apiKey),
                  oauth = int(AuthenticationType::oauth), basic = int(AuthenticationType::basicAuth);
        QTest::newRow("coming soon, key stored") << true << true << apiKey << true << false;
        QTest::newRow("no key needed") << false << false << apiKey << false << true;
        QTest::newRow("no authentication") << false << true << none << false << true;
        QTest::newRow("API key stored") << false << true << apiKey << true << true;
        QTest::newRow("API key missing") << false << true << apiKey << false << false;
        QTest::newRow("OAuth missing") << false << true << oauth << false << false;
        QTest::newRow("basic stored") << false << true << basic << true << true;
    }
    void hasValidAPIKey()
    {
        QFETCH(bool, comingSoon);
        QFETCH(bool, requiresKey);
        QFETCH(int, authType);
        QFETCH(bool, keyStored);
        QFETCH(bool, valid);
        ConfigurationManager manager(keychain);
        // The item is a local copy, so changing its fields leaves the manager's catalogue as it
        // was.
        IntegrationItem item = itemNamed(manager, "Pipedrive");
        item.isComingSoon = comingSoon;
        item.requiresAPIKey = requiresKey;
        item.authType = AuthenticationType(authType);
        if (keyStored)
            QVERIFY(keychain.saveAPIKey("pk", "pipedrive-api-token"));
        QCOMPARE(manager.hasValidAPIKey(item), valid);
    }

    void refreshAnnouncesTheToolConfiguration()
    {
        ConsoleCapture console;
        ConfigurationManager manager(keychain);
        QStringList told;
        manager.setOnToolConfigChange([&told](const QString &config) { told.append("first:" + config); });
        QSignalSpy signal(&manager, &ConfigurationManager::toolConfigChanged);

        manager.refreshToolConfiguration();
        // Without a local tool manager, a refresh neither calls the listener nor emits the signal.
        QVERIFY2(told.isEmpty() && signal.isEmpty(), "nothing without a registry");

        FakeRemoteService service;
        service.tools = {std::make_shared<StubRemoteTool>("Acme", "ping", MCPTool{"ping", "Ping", std::nullopt, std::nullopt})};
        auto registry = std::make_unique<LocalToolManager>(keychain);
        registry->setMCPService(&service);
        manager.setLocalToolManager(registry.get());
        QVERIFY(manager.setAPIKey(QStringLiteral("bk"), itemNamed(manager, braveSearch)));
        // Installing a listener replaces the previous one.
        manager.setOnToolConfigChange([&told](const QString &config) { told.append("second:" + config); });

        manager.refreshToolConfiguration();
        QCOMPARE(told.size(), 1);
        QVERIFY(told[0].startsWith("second:"));
        QCOMPARE(signal.size(), 1);
        const QJsonObject config = QJsonDocument::fromJson(signal[0][0].toString().toUtf8()).object();
        QStringList names;
        for (const QJsonValue &name : config.value("enabledTools").toArray())
            names.append(name.toString());
        // Both Brave Search tools come before the MCP tool, whose name is built from the service
        // name and the tool name.
        QCOMPARE(names, QStringList({"brave_web_search", "brave_local_search", "mcp_acme_ping"}));

        // Destroying the registry clears the manager's pointer, so the next refresh emits nothing
        // and the signal count stays at 1.
        registry.reset();
        QCOMPARE(manager.localToolManager(), nullptr);
        manager.refreshToolConfiguration();
        QCOMPARE(signal.size(), 1);
    }

    // The settings and key are written before this file's first shared() call so the instance
    // loads them; the key is deleted afterwards so the Secret Service holds nothing from this
    // test.
    void sharedInstanceStartsFromTheStoredSelection()
    {
        QSettings().setValue("enabledIntegrations", QStringList{"Resend"});
        QVERIFY(KeychainManager::shared().saveAPIKey("rk", "resend"));
        ConfigurationManager &shared = ConfigurationManager::shared();
        // Repeated calls return the same object.
        QCOMPARE(&shared, &ConfigurationManager::shared());
        QCOMPARE(enabledNames(shared), QStringList({"Resend"}));
        QVERIFY(KeychainManager::shared().deleteAPIKey("resend"));
    }
};

// Runs the tests under QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(ConfigurationManagerTest)
#include "tst_configurationmanager.moc"
