// Every text, icon and control of the integrations page readable in every theme: the
// presets, the local integrations, servers of the user's own (one connected
// with its tools, one that failed), the connected card, and the sheets and
// alerts: adding a server, a failed connect, the OAuth information and an
// integration's API key.
// Each of them is measured again after the appearance changes while it is
// shown (ContrastStage::flip()).
#include <QtTest>

#include "account/keychainmanager.h"
#include "contraststage.h"
#include "mcp/mcpremoteservice.h"
#include "memorysecretstore.h"
#include "platform/console.h"
#include "ssefake.h"
#include "ui/integrations/mcpintegrationsscreen.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSettings>

namespace {

// The page under test is the integrations view, given its service by the test.
const QByteArray integrationsPage = R"(
import Lumenquay
IntegrationsView {}
)";

// A minimal tool descriptor: a name and an object input schema.
QJsonObject tool(const char *name)
{
    return QJsonObject{{"name", name}, {"inputSchema", QJsonObject{{"type", "object"}}}};
}

} // namespace

class ContrastIntegrationsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        Console::setSink([](const QString &) {});
    }

    void integrationsPage_data() { ContrastStage::appearanceRows(); }
    void integrationsPage()
    {
        ContrastStage::applyRow();
        // Clears settings, so integrations kept by an earlier row do not carry over.
        QSettings().clear();
        // Keys go to an in-memory store, not the system keychain.
        KeychainManager keychain(std::make_unique<MemorySecretStore>(), QStringLiteral("LumenquayContrastTest"));
        MCPRemoteService::Timing timing;
        // An hour between health checks keeps them out of the test; the two-second tool-list
        // timeout bounds how long a connect can hang.
        timing.healthIntervalMs = 3600 * 1000;
        timing.listToolsTimeoutMs = 2000;
        MCPRemoteService service(keychain, timing);
        SseFake server;
        // The three tools the connected server lists on its card.
        server.tools = QJsonArray{tool("create_issue"), tool("search_issues"), tool("list_projects")};
        QVERIFY(server.listen());
        // This server listens only long enough to get a URL; once it is closed, connecting to Old
        // Wiki fails.
        SseFake gone;
        QVERIFY(gone.listen());
        const QString goneUrl = gone.url().toString();
        gone.close();
        service.addCustomIntegration(QStringLiteral("Team Tracker"), server.url().toString(), false,
                                     QStringLiteral("Our own issue tracker"));
        service.addCustomIntegration(QStringLiteral("Old Wiki"), goneUrl, false, QStringLiteral("Retired last year"));

        ContrastStage stage;
        QVERIFY(stage.show(::integrationsPage, {{"mcpService", QVariant::fromValue(&service)}}));
        MCPIntegrationsScreen *screen = stage.page()->property("screen").value<MCPIntegrationsScreen *>();
        QVERIFY(screen);
        // Connects Team Tracker and waits for it, so the first measure shows the connected card
        // with its tools.
        screen->connectServer(QStringLiteral("Team Tracker"));
        QTRY_VERIFY_WITH_TIMEOUT(screen->hasConnected(), 10000);
        QStringList failures = stage.checkAndFlip(QStringLiteral("integrations"));

        QQuickItem *scroll = findItem(stage.page(), QStringLiteral("integrationsScroll"));
        QVERIFY(scroll);
        QQuickItem *flickable = scroll->property("contentItem").value<QQuickItem *>();
        // Scrolls to the bottom, where the remaining cards are.
        flickable->setProperty("contentY", flickable->property("contentHeight").toDouble() - flickable->height());
        QCoreApplication::processEvents();
        failures += stage.checkAndFlip(QStringLiteral("integrations, scrolled down"));

        // The closed server's connect opens the error alert.
        screen->connectServer(QStringLiteral("Old Wiki"));
        QVERIFY(stage.waitOpened(QStringLiteral("connectErrorAlert")));
        failures += stage.checkAndFlip(QStringLiteral("integrations, connect failed"), {stage.overlay()});
        QVERIFY(ContrastStage::close(stage.popup(QStringLiteral("connectErrorAlert"))));

        // A name and URL are filled in, so the sheet is measured with entered text.
        screen->openAddSheet();
        screen->setCustomName(QStringLiteral("Staging"));
        screen->setCustomURL(QStringLiteral("http://127.0.0.1:9/sse"));
        QVERIFY(stage.waitOpened(QStringLiteral("addSheetPopup")));
        failures += stage.checkAndFlip(QStringLiteral("add server sheet"), {stage.overlay()});
        // Cancels the sheet in the screen's state, then closes the popup and waits for it to go.
        screen->cancelAddSheet();
        QVERIFY(ContrastStage::close(stage.popup(QStringLiteral("addSheetPopup"))));

        screen->openOAuthInfo(QStringLiteral("Linear"));
        QVERIFY(stage.waitOpened(QStringLiteral("oauthInfoPopup")));
        failures += stage.checkAndFlip(QStringLiteral("OAuth information sheet"), {stage.overlay()});
        screen->closeOAuthInfo();
        QVERIFY(ContrastStage::close(stage.popup(QStringLiteral("oauthInfoPopup"))));

        // Configures the local row named Notion; with no such row, no popup opens and waitOpened
        // fails.
        for (const QVariant &row : screen->localRows()) {
            if (row.toMap().value("name").toString() == QLatin1String("Notion"))
                screen->configure(row.toMap().value("id").toString());
        }
        QVERIFY(stage.waitOpened(QStringLiteral("configurationPopup")));
        failures += stage.checkAndFlip(QStringLiteral("API key sheet"), {stage.overlay()});

        CONTRAST_VERIFY(failures);
    }
};

QTEST_MAIN(ContrastIntegrationsTest)
#include "tst_contrast_integrations.moc"
