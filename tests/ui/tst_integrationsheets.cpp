// The presenters of the API-key sheet and the OAuth information sheet, over a
// scripted keyring: key names, when saving is possible, the save with its
// messages, cancelling, and the provider pages.
#include <QtTest>

#include "account/integrationkeychain.h"
#include "consolecapture.h"
#include "integrationsheetrig.h"
#include "recordingopener.h"
#include "ui/integrations/apikeyconfiguration.h"
#include "ui/integrations/oauthinfo.h"
#include "platform/systemappearance.h"
#include "theme/designtokens.h"
#include "theme/thememanager.h"

using Stored = QMap<QString, QString>;

// Each private slot is one test, and each `_data` slot fills the rows its partner reads with
// QFETCH. Every test builds its own IntegrationSheetRig, so keyring contents and refusals never
// carry from row to row. QSettings and the shared ThemeManager do persist across tests, which is
// why the theme test removes its setting at the end.
class IntegrationSheetsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once before any test. Every test that opens a default QSettings depends on the location
    // fixed here.
    void initTestCase()
    {
        // Moves the standard locations to test-only directories, so the QSettings scan in save()
        // reads test files and not a user's own settings.
        QStandardPaths::setTestModeEnabled(true);
        // A QSettings built with no arguments takes its file from the organisation and application
        // names, so these two calls decide what save() and namesOutsideTheKeyRuleConnect() read
        // back.
        QCoreApplication::setOrganizationName("LumenquayTest");
        QCoreApplication::setApplicationName("tst_integrationsheets");
    }

    // Maps display names to the fixed keyring keys of the known integrations. The three rows after
    // the table show that only an exact spelling hits the table; any other spelling falls back to
    // a lower-cased name.
    void serviceNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("key");
        const QList<QPair<QString, QString>> table{
            {"Brave Search", "brave-search"},
            {"Firecrawl", "firecrawl"},
            {"Notion", "notion"},
            {"Resend", "resend"},
            {"HubSpot", "hubspot-access-token"},
            {"Salesforce", "salesforce-access-token"},
            {"Pipedrive", "pipedrive-api-token"},
            {"Slack", "slack-bot-token"},
            {"Gmail/Google Workspace", "google-client-id"},
            {"Microsoft Teams", "teams-access-token"},
            {"Microsoft Office 365", "office365-access-token"},
            {"Zendesk", "zendesk-api-token"},
            {"Freshdesk", "freshdesk-api-key"},
        };
        // Each table entry becomes a row tagged with its display name.
        for (const auto &[name, key] : table)
            QTest::newRow(qPrintable(name)) << name << key;
        // The lower-case spelling misses the capitalised table entry, yet it lands on the same key
        // because the fallback lower-cases it.
        QTest::newRow("case decides: lower-case notion") << "notion" << "notion";
        // A name absent from the table that is already a plain word comes back lower-cased with
        // nothing appended.
        QTest::newRow("not in the table") << "Acme" << "acme";
        // If the lookup ignored case this row would give the table's longer key; getting the bare
        // lower-cased name proves the match is case-exact.
        QTest::newRow("case decides: upper-case HUBSPOT") << "HUBSPOT" << "hubspot";
    }
    // The sheet writes under serviceName and the configuration reads under keyId, so the two must
    // agree for every row. Otherwise a saved key would never be found on reload.
    void serviceNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, key);
        QCOMPARE(IntegrationKeychain::serviceName(name), key);
        QCOMPARE(ConfigurationManager::keyId(name), key);
    }

    // Names the keyring refuses as keys get one it accepts, their own, and the
    // configuration reads that same key.
    void derivedKeys_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("readable");
        // Lower-casing, a blank turned into an underscore, then a hyphen that closes the readable
        // part.
        QTest::newRow("blank") << "Acme CRM" << "acme_crm-";
        // A slash is treated like the blank, giving the same readable part as the row above;
        // namesThatReadAlikeKeepTheirOwnKeys relies on this.
        QTest::newRow("slash") << "Acme/CRM" << "acme_crm-";
        QTest::newRow("symbols") << "R&D Wiki!" << "r_d_wiki_-";
        // Of 120 characters only 63 stay readable, so the whole key is 63 + 1 + 16 = 80
        // characters.
        QTest::newRow("too long") << QString(120, 'x') << QString(63, 'x') + '-';
    }
    // A derived key is the readable prefix followed by exactly 16 more characters, e.g.
    // "acme_crm-" (9) gives 25. Both the key and the sender-email key built from it must pass the
    // keyring's own key check.
    void derivedKeys()
    {
        QFETCH(QString, name);
        QFETCH(QString, readable);
        const QString key = IntegrationKeychain::serviceName(name);
        QVERIFY2(key.startsWith(readable), qPrintable(key));
        QCOMPARE(key.size(), readable.size() + 16);
        QVERIFY(KeychainManager::isValidKey(key));
        // senderEmailKey extends the service key, so it has to stay valid even when the service
        // key is already at full length.
        QVERIFY(KeychainManager::isValidKey(IntegrationKeychain::senderEmailKey(key)));
        QCOMPARE(ConfigurationManager::keyId(name), key);
        // A second call must give the same key, or a key saved in one run could not be found in
        // the next.
        QCOMPARE(IntegrationKeychain::serviceName(name), key);
        // For the 120-character row the appended "2" falls past the 63 kept characters, so only
        // the trailing 16 characters can make this differ.
        QVERIFY(IntegrationKeychain::serviceName(name + "2") != key);
    }
    // Both names reduce to "acme_crm-", so the trailing characters alone must keep their keys
    // apart; otherwise one integration's key would overwrite the other's.
    void namesThatReadAlikeKeepTheirOwnKeys()
    {
        QVERIFY(IntegrationKeychain::serviceName("Acme CRM") != IntegrationKeychain::serviceName("Acme/CRM"));
    }

    // An API-key sheet can save only with non-blank text after trimming and an available keyring,
    // and an OAuth sheet never can. Basic auth needs a non-blank password, and no-auth always can,
    // even without a keyring.
    void canSave_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("keyring");
        QTest::addColumn<bool>("canSave");
        QTest::newRow("api key typed") << "Brave Search" << "bk" << true << true;
        QTest::newRow("api key empty") << "Brave Search" << "" << true << false;
        // Blanks, tabs and line breaks all count as empty once trimmed.
        QTest::newRow("api key blanks and line breaks") << "Brave Search" << " \n\t " << true << false;
        QTest::newRow("api key, no keyring") << "Brave Search" << "bk" << false << false;
        QTest::newRow("oauth never") << "Slack" << "" << true << false;
        // Typed text does not matter for the OAuth row; its button authorises rather than saves.
        QTest::newRow("oauth never, even typed") << "Slack" << "x" << true << false;
        QTest::newRow("basic auth password typed") << "Basic" << "pw" << true << true;
        // A single blank is not a password.
        QTest::newRow("basic auth empty") << "Basic" << " " << true << false;
        QTest::newRow("none") << "Open" << "" << true << true;
        // Nothing is stored for no-auth, so a missing keyring does not block it.
        QTest::newRow("none, no keyring") << "Open" << "" << false << true;
    }
    // "Basic" and "Open" are not in the rig's catalogue until they are added here, so
    // setIntegration can resolve them by name.
    void canSave()
    {
        QFETCH(QString, name);
        QFETCH(QString, key);
        QFETCH(bool, keyring);
        QFETCH(bool, canSave);
        IntegrationSheetRig rig;
        rig.addToCatalogue("Basic", AuthenticationType::basicAuth);
        rig.addToCatalogue("Open", AuthenticationType::none);
        // The scripted store's flag is what keyringAvailable() reports back, which is checked
        // below.
        rig.store->available = keyring;
        APIKeyConfiguration sheet(*rig.keychain, *rig.configuration);
        sheet.setIntegration(name);
        sheet.setApiKey(key);
        QCOMPARE(sheet.canSave(), canSave);
        QCOMPARE(sheet.keyringAvailable(), keyring);
        // Only the OAuth row shows "Authorize"; every other kind, no-auth included, shows "Save".
        QCOMPARE(sheet.primaryButtonTitle(), name == "Slack" ? "Authorize" : "Save");
    }

    // `before` seeds the keyring and `after` is the whole keyring once the save ends.
    // `refusedWrites` and `refusedDeletes` name keys the scripted store turns down, which is how
    // the rollback rows are reached.
    void save_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("extra");
        QTest::addColumn<Stored>("before");
        QTest::addColumn<QStringList>("refusedWrites");
        QTest::addColumn<QStringList>("refusedDeletes");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("message");
        QTest::addColumn<Stored>("after");

        const QStringList none;
        // Blanks and a trailing line break are trimmed before the write, so "bk-1" is stored.
        QTest::newRow("key trimmed, under the tools' name")
            << "Brave Search" << "  bk-1 \n" << "" << Stored{} << none << none << true << "" << Stored{{"brave-search", "bk-1"}};
        QTest::newRow("one key for an integration outside the tools")
            << "HubSpot" << "hs" << "" << Stored{} << none << none << true << "" << Stored{{"hubspot-access-token", "hs"}};
        QTest::newRow("Notion with its database id")
            << "Notion" << "secret_n" << " db-1 " << Stored{} << none << none << true << ""
            << Stored{{"notion", "secret_n"}, {"notion-database-id", "db-1"}};
        // An empty database-id field leaves the stored id alone instead of erasing it.
        QTest::newRow("Notion without a database id keeps the earlier one")
            << "Notion" << "secret_n" << "" << Stored{{"notion-database-id", "db-0"}} << none << none << true << ""
            << Stored{{"notion", "secret_n"}, {"notion-database-id", "db-0"}};
        QTest::newRow("Resend with its sender")
            << "Resend" << "re_1" << "sales@example.com" << Stored{} << none << none << true << ""
            << Stored{{"resend", "re_1"}, {"resend-sender-email", "sales@example.com"}};
        // A blank key is turned away before any write, with its own message.
        QTest::newRow("blank key")
            << "Firecrawl" << " \n " << "" << Stored{} << none << none << false << "Please enter a valid API key" << Stored{};
        // A line break inside would become a header of its own on the wire.
        QTest::newRow("line break inside the key")
            << "Brave Search" << "BSA-1\r\nx-injected: yes" << "" << Stored{} << none << none << false
            << APIKeyConfiguration::invalidKeyMessage() << Stored{};
        // The literal is split because a \x escape consumes every following hex digit; "\x7f2"
        // would be one character.
        QTest::newRow("control character inside the key, earlier key kept")
            << "Notion" << QString("secret_\x7f" "2") << "db-1" << Stored{{"notion", "secret_1"}} << none << none << false
            << APIKeyConfiguration::invalidKeyMessage() << Stored{{"notion", "secret_1"}};
        // QChar 0x2028 is Unicode's line separator, which is refused like an ordinary line break.
        QTest::newRow("line separator inside the key")
            << "Resend" << QString("re_1") + QChar(0x2028) + "2" << "" << Stored{} << none << none << false
            << APIKeyConfiguration::invalidKeyMessage() << Stored{};
        // The store refuses the key itself, so there is nothing to take back.
        QTest::newRow("key refused")
            << "Firecrawl" << "fc" << "" << Stored{} << QStringList{"firecrawl"} << none << false
            << "Failed to store API key securely" << Stored{};
        // 3001 characters is one past the limit the row names; it ends with the same message as a
        // refused write, and nothing is stored.
        QTest::newRow("key over 3000 characters")
            << "Firecrawl" << QString(3001, 'k') << "" << Stored{} << none << none << false
            << "Failed to store API key securely" << Stored{};
        // The key was written first; when the database id is refused, that write is deleted so the
        // keyring is left as it was.
        QTest::newRow("database id refused: the new key is taken back")
            << "Notion" << "secret_n" << "db-1" << Stored{} << QStringList{"notion-database-id"} << none << false
            << "Failed to store database ID securely. Nothing was saved; Notion is as it was." << Stored{};
        // Here taking back means restoring the earlier key rather than deleting, so `after` holds
        // the old value.
        QTest::newRow("database id refused: the earlier key comes back")
            << "Notion" << "secret_new" << "db-1" << Stored{{"notion", "secret_old"}} << QStringList{"notion-database-id"}
            << none << false << "Failed to store database ID securely. Nothing was saved; Notion is as it was."
            << Stored{{"notion", "secret_old"}};
        // Both the sender write and the key's deletion are refused, so the key stays and the
        // message says so; the save still reports failure.
        QTest::newRow("sender refused and the key cannot be taken back")
            << "Resend" << "re_1" << "sales@example.com" << Stored{} << QStringList{"resend-sender-email"}
            << QStringList{"resend"} << false << "Failed to store sender email securely. Only the API key was saved."
            << Stored{{"resend", "re_1"}};
    }
    // Runs one save and checks five results together: the returned flag, the message, the keyring,
    // the enabled state and the change signal. It then checks that the key appears nowhere but the
    // keyring.
    void save()
    {
        QFETCH(QString, name);
        QFETCH(QString, key);
        QFETCH(QString, extra);
        QFETCH(Stored, before);
        QFETCH(QStringList, refusedWrites);
        QFETCH(QStringList, refusedDeletes);
        QFETCH(bool, success);
        QFETCH(QString, message);
        QFETCH(Stored, after);
        IntegrationSheetRig rig;
        // saveAPIKey takes the value first and the key second. Seeding happens before the refusals
        // are set, so a seed is never itself refused.
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            QVERIFY(rig.keychain->saveAPIKey(it.value(), it.key()));
        rig.store->refusedWrites = QSet<QString>(refusedWrites.cbegin(), refusedWrites.cend());
        rig.store->refusedDeletes = QSet<QString>(refusedDeletes.cbegin(), refusedDeletes.cend());
        // The spy exists before the sheet, so any announcement made during the save is counted.
        QSignalSpy announced(rig.configuration.get(), &ConfigurationManager::integrationsChanged);
        APIKeyConfiguration sheet(*rig.keychain, *rig.configuration);
        sheet.setIntegration(QVariant::fromValue(rig.item(name)));
        sheet.setApiKey(key);
        sheet.setDatabaseId(extra);
        // The capture is created right before the save, so the lines checked below are those of
        // the save itself.
        ConsoleCapture console;

        QCOMPARE(sheet.saveConfiguration(), success);
        QCOMPARE(sheet.errorMessage(), message);
        QCOMPARE(rig.store->stored(), after);
        QCOMPARE(rig.item(name).isEnabled, success);
        QCOMPARE(announced.size(), success ? 1 : 0);
        // The success line names the service key, never the secret, which is what the scan below
        // relies on.
        const QString line = "✅ Stored API key for " + name + " using service name: " + IntegrationKeychain::serviceName(name);
        QCOMPARE(console.lines().contains(line), success);
        // The keyring is the only place a key goes.
        if (!key.trimmed().isEmpty()) {
            for (const QString &printed : console.lines())
                QVERIFY2(!printed.contains(key.trimmed()), "no key in the console");
            // sync makes the values the save wrote visible before they are scanned.
            QSettings settings;
            settings.sync();
            // Values are checked both as text and as a joined list, because a list value read as a
            // single string would hide its entries.
            for (const QString &setting : settings.allKeys())
                QVERIFY2(!settings.value(setting).toString().contains(key.trimmed())
                             && !settings.value(setting).toStringList().join(' ').contains(key.trimmed()),
                         qPrintable(setting));
        }
        // A fresh load reads back from the keyring, so a wrong key name or an untrimmed value
        // would show up here.
        if (success) {
            // What the configuration reads is what was written.
            rig.configuration->loadConfiguration();
            QCOMPARE(rig.item(name).apiKey, key.trimmed());
            QVERIFY(rig.item(name).isEnabled);
        }
    }

    // Names outside the key rule: saved under their key, and the
    // configuration finds them connected after a reload.
    void namesOutsideTheKeyRuleConnect_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expectedKey");
        QTest::newRow("in the table") << "Microsoft Teams" << "teams-access-token";
        // Names that miss the table and are not valid keys as they stand are saved under the
        // derived key.
        QTest::newRow("derived") << "Acme CRM" << IntegrationKeychain::serviceName("Acme CRM");
    }
    // A key saved through the sheet must make the item valid at once and survive a reload as
    // enabled, carrying the same key.
    void namesOutsideTheKeyRuleConnect()
    {
        QFETCH(QString, name);
        QFETCH(QString, expectedKey);
        IntegrationSheetRig rig;
        const IntegrationItem item = rig.addToCatalogue(name);
        // The item starts without a key, so the check after the save proves the save made it
        // valid.
        QVERIFY(!rig.configuration->hasValidAPIKey(item));
        APIKeyConfiguration sheet(*rig.keychain, *rig.configuration);
        sheet.setIntegration(QVariant::fromValue(item));
        sheet.setApiKey("k-1");
        QVERIFY(sheet.saveConfiguration());
        QCOMPARE(rig.store->stored(), (Stored{{expectedKey, "k-1"}}));
        QVERIFY(rig.configuration->hasValidAPIKey(item));
        // Flushes settings before the reload reads the enabled list.
        QSettings().sync();
        rig.configuration->loadConfiguration();
        QVERIFY(rig.item(name).isEnabled);
        QCOMPARE(rig.item(name).apiKey, QString("k-1"));
    }

    // An item the configuration does not know cannot be enabled: what was
    // written is taken back and the message says so.
    void anItemOutsideTheCatalogueSavesNothing()
    {
        // The item is built by hand rather than taken from rig.item, so the configuration cannot
        // enable it. The key already written is then taken back, leaving the keyring empty.
        IntegrationSheetRig rig;
        IntegrationItem stranger;
        stranger.name = "Zendesk";
        stranger.authType = AuthenticationType::apiKey;
        APIKeyConfiguration sheet(*rig.keychain, *rig.configuration);
        sheet.setIntegration(QVariant::fromValue(stranger));
        sheet.setApiKey("zd");
        QVERIFY(!sheet.saveConfiguration());
        QCOMPARE(sheet.errorMessage(), "Failed to enable Zendesk. Nothing was saved; Zendesk is as it was.");
        QCOMPARE(rig.store->stored(), Stored{});
    }

    // With the keyring unavailable the sheet stops before the first write, so the write counter
    // stays at zero.
    void noKeyringStoresNothing()
    {
        IntegrationSheetRig rig;
        rig.store->available = false;
        APIKeyConfiguration sheet(*rig.keychain, *rig.configuration);
        sheet.setIntegration("Brave Search");
        sheet.setApiKey("bk");
        QVERIFY(!sheet.saveConfiguration());
        QCOMPARE(sheet.errorMessage(), APIKeyConfiguration::keyringMessage());
        // The message names the keyring service the user needs to install or start.
        QVERIFY(sheet.errorMessage().contains("Secret Service"));
        QCOMPARE(rig.store->writes, 0);
    }

    // The primary button's path: on the next turn of the event loop, and
    // never once cancelled or gone.
    void handleSave_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("ending");
        QTest::addColumn<bool>("completed");
        QTest::addColumn<bool>("failed");
        QTest::addColumn<Stored>("after");
        QTest::newRow("runs") << "Firecrawl" << "" << true << false << Stored{{"firecrawl", "fc"}};
        QTest::newRow("cancelled before it ran") << "Firecrawl" << "cancel" << false << false << Stored{};
        QTest::newRow("sheet gone before it ran") << "Firecrawl" << "destroy" << false << false << Stored{};
        QTest::newRow("none: completes, stores nothing") << "Open" << "" << true << false << Stored{};
        QTest::newRow("oauth: no token made up") << "Slack" << "" << false << true << Stored{};
    }
    // handleSave only schedules the save, so right after the call the sheet is loading and nothing
    // is written. The rows then cancel it, destroy the sheet, or let it run on the event loop.
    void handleSave()
    {
        QFETCH(QString, name);
        QFETCH(QString, ending);
        QFETCH(bool, completed);
        QFETCH(bool, failed);
        QFETCH(Stored, after);
        IntegrationSheetRig rig;
        rig.addToCatalogue("Open", AuthenticationType::none);
        const QStringList enabledBefore = rig.configuration->enabledIntegrationIds();
        // Held in a unique_ptr so the "destroy" row can delete the sheet while the save is still
        // pending.
        auto sheet = std::make_unique<APIKeyConfiguration>(*rig.keychain, *rig.configuration);
        sheet->setIntegration(name);
        sheet->setApiKey("fc");
        QSignalSpy completedSpy(sheet.get(), &APIKeyConfiguration::completed);
        QSignalSpy failedSpy(sheet.get(), &APIKeyConfiguration::failed);
        QSignalSpy announced(rig.configuration.get(), &ConfigurationManager::integrationsChanged);

        sheet->handleSave();
        QVERIFY(sheet->isLoading());
        // Zero writes here proves the save was deferred rather than run inside handleSave.
        QCOMPARE(rig.store->writes, 0);
        if (ending == "cancel")
            sheet->cancel();
        else if (ending == "destroy")
            sheet.reset();
        // Spins the event loop for 20 ms, enough for work queued for the next turn to run.
        QTest::qWait(20);

        QCOMPARE(completedSpy.size(), completed ? 1 : 0);
        if (completed)
            QCOMPARE(completedSpy.at(0).at(0).toBool(), true);
        QCOMPARE(failedSpy.size(), failed ? 1 : 0);
        QCOMPARE(rig.store->stored(), after);
        // After the "destroy" row the pointer is null, so loading can only be checked on the other
        // rows.
        if (sheet)
            QVERIFY(!sheet->isLoading());
        // An OAuth sheet fails with its explanatory OAuth text as the error.
        if (name == "Slack")
            QCOMPARE(sheet->errorMessage(), sheet->oauthText());
        // Only the API-key row that completed may announce or enable. The no-auth row completes
        // yet leaves the enabled list untouched.
        if (name != "Firecrawl" || !completed) {
            QCOMPARE(announced.size(), 0);
            QCOMPARE(rig.configuration->enabledIntegrationIds(), enabledBefore);
        }
    }

    void loadExistingConfiguration_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<Stored>("stored");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("extra");
        QTest::addColumn<bool>("keyStored");
        QTest::newRow("Brave Search") << "Brave Search" << Stored{{"brave-search", "bk"}} << "bk" << "" << true;
        QTest::newRow("Notion and its database id") << "Notion" << Stored{{"notion", "n"}, {"notion-database-id", "db"}}
                                                    << "n" << "db" << true;
        // The sender address fills the same extra field that holds a database id, and keyStored
        // stays false because no key was stored.
        QTest::newRow("Resend's sender, no key") << "Resend" << Stored{{"resend-sender-email", "a@b.c"}} << "" << "a@b.c"
                                                 << false;
        // An entry named after this integration's database id is not loaded into its extra field.
        QTest::newRow("another's database id is not read") << "Firecrawl" << Stored{{"firecrawl-database-id", "x"}}
                                                           << "" << "" << false;
    }
    // The loaded key alone decides canSave, e.g. the sender-only row loads no key and so cannot
    // save.
    void loadExistingConfiguration()
    {
        QFETCH(QString, name);
        QFETCH(Stored, stored);
        QFETCH(QString, key);
        QFETCH(QString, extra);
        QFETCH(bool, keyStored);
        IntegrationSheetRig rig;
        for (auto it = stored.cbegin(); it != stored.cend(); ++it)
            QVERIFY(rig.keychain->saveAPIKey(it.value(), it.key()));
        APIKeyConfiguration sheet(*rig.keychain, *rig.configuration);
        sheet.setIntegration(name);
        sheet.loadExistingConfiguration();
        QCOMPARE(sheet.apiKey(), key);
        QCOMPARE(sheet.databaseId(), extra);
        QCOMPARE(sheet.keyStored(), keyStored);
        QCOMPARE(sheet.canSave(), !key.isEmpty());
    }

    void integrationGivenEveryWay_data()
    {
        QTest::addColumn<QString>("form");
        QTest::newRow("gadget") << "gadget";
        QTest::newRow("map with id") << "map";
        QTest::newRow("id text") << "id";
        QTest::newRow("name") << "name";
    }
    // Four ways of naming the integration must all resolve to the same catalogue item and the same
    // sheet texts.
    void integrationGivenEveryWay()
    {
        QFETCH(QString, form);
        IntegrationSheetRig rig;
        const IntegrationItem notion = rig.item("Notion");
        QVariant given;
        if (form == "gadget")
            given = QVariant::fromValue(notion);
        else if (form == "map")
            given = QVariantMap{{"id", notion.id.toString()}, {"name", "ignored"}};
        else if (form == "id")
            given = notion.id.toString();
        else
            given = QStringLiteral("Notion");
        APIKeyConfiguration sheet(*rig.keychain, *rig.configuration);
        sheet.setIntegration(given);
        QCOMPARE(sheet.item().id, notion.id);
        QCOMPARE(sheet.title(), "Configure Notion");
        QCOMPARE(sheet.authTypeName(), "apiKey");
        QCOMPARE(sheet.keyPlaceholder(), "Enter your Notion Integration Token");
        QCOMPARE(sheet.extraFieldLabel(), "Default Database ID");
    }

    // The sheet's symbol is drawn in the integration's colour as the palette
    // shows it, and says so when the palette changes while the sheet is open
    // (Dark to Light, and the desktop turning dark under System), not only
    // when the integration does.
    void iconColourFollowsThePalette()
    {
        // Starts the desktop preferring light, so switching to System later changes the palette
        // only once setPrefersDark is called.
        auto *desktop = new PresetSystemAppearance(false);
        // ThemeManager is shared across the whole run; this test sets its theme and removes the
        // stored choice at the end.
        ThemeManager &themes = ThemeManager::shared();
        themes.setSystemAppearance(desktop);
        themes.setCurrentTheme(ThemeManager::AppTheme::Dark);
        // QTRY_COMPARE keeps polling, since the palette may settle only after queued events.
        QTRY_COMPARE(themes.palette(), ThemeManager::Palette::DarkPalette);

        IntegrationSheetRig rig;
        APIKeyConfiguration sheet(*rig.keychain, *rig.configuration);
        sheet.setIntegration(QStringLiteral("Notion"));
        const QColor tone = sheet.item().iconColor;
        // The colour shown is the item's colour adjusted for the current palette, not the raw
        // value.
        QCOMPARE(sheet.iconColor(), DesignTokens::readable(tone, ThemeManager::Palette::DarkPalette));

        // What QML hears of the property.
        const QMetaProperty property =
            sheet.metaObject()->property(sheet.metaObject()->indexOfProperty("iconColor"));
        // The notify signal is taken from the meta-object, the same one a QML binding listens to.
        QSignalSpy changed(&sheet, property.notifySignal());
        themes.setCurrentTheme(ThemeManager::AppTheme::Light);
        QTRY_COMPARE(changed.size(), 1);
        QCOMPARE(sheet.iconColor(), DesignTokens::readable(tone, ThemeManager::Palette::LightPalette));

        themes.setCurrentTheme(ThemeManager::AppTheme::System);
        desktop->setPrefersDark(true);
        QTRY_COMPARE(themes.palette(), ThemeManager::Palette::DarkPalette);
        // Switching Light to System and then the desktop turning dark may each notify, so only a
        // lower bound of two is checked.
        QVERIFY(changed.size() >= 2);
        QCOMPARE(sheet.iconColor(), DesignTokens::readable(tone, ThemeManager::Palette::DarkPalette));
        // Removes the stored theme choice so later runs start from the default.
        QSettings().remove(QLatin1String(ThemeManager::settingsKey));
    }

    // The text must name the system keyring and must not mention another platform's keychain.
    void securityTextNamesTheKeyring()
    {
        const QString text = APIKeyConfiguration::securityText();
        QVERIFY(text.contains("system keyring (Secret Service)"));
        QVERIFY(!text.contains("Keychain"));
        QVERIFY(!text.contains("macOS"));
    }

    // Only a whole-name match, in any letter case, gives a page. Blanks around the name, extra
    // words, unknown names and empty text give none.
    void authorizationURL_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("page");
        QTest::newRow("Linear") << "Linear" << "https://mcp.linear.app/authorize";
        QTest::newRow("linear in any case") << "lInEaR" << "https://mcp.linear.app/authorize";
        QTest::newRow("Asana") << "Asana" << "https://mcp.asana.com/authorize";
        // This integration has a page even though it is not among the six presets listed in
        // presetsAndLocalRows.
        QTest::newRow("Atlassian, no preset") << "Atlassian" << "https://mcp.atlassian.com/v1/authorize";
        QTest::newRow("Intercom") << "INTERCOM" << "https://mcp.intercom.com/authorize";
        QTest::newRow("PayPal") << "PayPal" << "https://mcp.paypal.com/authorize";
        QTest::newRow("Sentry") << "Sentry" << "https://mcp.sentry.dev/authorize";
        QTest::newRow("Square") << "Square" << "https://mcp.squareup.com/authorize";
        // No trimming happens, so a leading or trailing blank misses the match.
        QTest::newRow("leading blank") << " Linear" << "";
        QTest::newRow("trailing blank") << "Linear " << "";
        QTest::newRow("contains a provider") << "Linear Staging" << "";
        QTest::newRow("custom server") << "My Server" << "";
        QTest::newRow("empty") << "" << "";
    }
    // A page exists exactly when the row expects one; the text is compared only when it does.
    void authorizationURL()
    {
        QFETCH(QString, name);
        QFETCH(QString, page);
        const std::optional<QUrl> url = OAuthInfo::authorizationURL(name);
        QCOMPARE(url.has_value(), !page.isEmpty());
        if (url)
            QCOMPARE(url->toString(), page);
    }

    // The page lives on the provider's MCP host, which tests move to loopback.
    void authorizationPageFollowsTheServerAddress()
    {
        // The variable is cleared right after the call so no other test sees the loopback address.
        qputenv("LUMENQUAY_MCP_SENTRY_URL", "http://127.0.0.1:9/mcp/sse");
        const std::optional<QUrl> url = OAuthInfo::authorizationURL("sentry");
        qunsetenv("LUMENQUAY_MCP_SENTRY_URL");
        QVERIFY(url);
        // The server's scheme, host and port are kept, and its path is replaced by /authorize.
        QCOMPARE(url->toString(), "http://127.0.0.1:9/authorize");
    }

    // RecordingOpener keeps each URL it is asked to open. Two calls give two identical entries, so
    // repeats are not collapsed, and a name without a page opens nothing.
    void openAuthenticationPage()
    {
        RecordingOpener opener;
        OAuthInfo info;
        info.setOpener(&opener);
        info.setIntegrationName("Linear");
        info.openAuthenticationPage();
        info.openAuthenticationPage();
        QCOMPARE(opener.opened, (QList<QUrl>{QUrl("https://mcp.linear.app/authorize"), QUrl("https://mcp.linear.app/authorize")}));
        info.setIntegrationName("My Server");
        QVERIFY(!info.hasAuthorizationPage());
        info.openAuthenticationPage();
        QCOMPARE(opener.opened.size(), 2);
    }

    // The summary and steps are built around the integration's name. Details exist only once an
    // error has been set.
    void oauthInfoTexts()
    {
        OAuthInfo info;
        info.setIntegrationName("Asana");
        QCOMPARE(info.summary(), "The Asana MCP server requires OAuth authentication to access your data securely.");
        QCOMPARE(info.steps(), (QStringList{"Click 'Open Authentication Page' below to visit the Asana login page",
                                            "Log in to your Asana account", "Authorize Lumenquay to access your data",
                                            "Return here and try connecting again"}));
        QVERIFY(!info.hasDetails());
        info.setLastError("OAuth authentication required");
        QVERIFY(info.hasDetails());
    }
};

// QTEST_MAIN creates the application object and runs every slot. The moc include is needed because
// the Q_OBJECT class lives in this .cpp file.
QTEST_MAIN(IntegrationSheetsTest)
#include "tst_integrationsheets.moc"
