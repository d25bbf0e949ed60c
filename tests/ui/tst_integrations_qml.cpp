// Runs the Qt Quick tests of the integrations screen (integrations-qml/): the
// QML context property "rig" gives a remote-server service over the test
// keyring, fresh for every test, and the two MCP peers: a plain SSE server
// and one behind the SDK's OAuth authorization router. The "browser" of the
// sign-in follows the authorize redirect, as a user who agrees at once, and
// hands the lumenquay:// callback to the application's callback router.
#include "account/keychainmanager.h"
#include "mcp/mcpoauthcallbackrouter.h"
#include "mcp/mcpoauthsignin.h"
#include "mcp/mcpremoteservice.h"
#include "mcp/mcptokenstore.h"
#include "platform/console.h"
#include "platform/libsecretstore.h"
#include "platform/urlopener.h"

#include "peerprocess.h"

#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSettings>
#include <QStandardPaths>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>

Q_IMPORT_QML_PLUGIN(LumenquayPlugin)

namespace {

class AgreeingBrowser : public UrlOpener
{
public:
    bool openUrl(const QUrl &url) override
    {
        QNetworkRequest request(url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        QNetworkReply *reply = m_network.get(request);
        QObject::connect(reply, &QNetworkReply::finished, reply, [reply] {
            reply->deleteLater();
            const QUrl location = reply->header(QNetworkRequest::LocationHeader).toUrl();
            if (location.scheme() == QLatin1String("lumenquay"))
                MCPOAuthCallbackRouter::shared().handleCallback(location);
        });
        return true;
    }

private:
    QNetworkAccessManager m_network;
};

} // namespace

class Rig : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject *service READ service NOTIFY serviceChanged)
    Q_PROPERTY(QString sseUrl READ sseUrl CONSTANT)
    Q_PROPERTY(QString oauthUrl READ oauthUrl CONSTANT)
    Q_PROPERTY(bool peersRunning READ peersRunning CONSTANT)

public:
    Rig()
    {
        m_peersRunning = m_sse.start(QStringLiteral("mcp-sse-server.js")) && m_oauth.start(QStringLiteral("mcp-oauth-server.js"));
    }
    ~Rig() override
    {
        m_service.reset();
        m_sse.stop();
        m_oauth.stop();
    }

    QObject *service() const { return m_service.get(); }
    QString sseUrl() const { return m_sse.url(QStringLiteral("/sse")).toString(); }
    QString oauthUrl() const { return m_oauth.url(QStringLiteral("/sse")).toString(); }
    bool peersRunning() const { return m_peersRunning; }

    // A new service with no servers of the user's and no tokens left behind;
    // with stored text, over that stored list.
    Q_INVOKABLE void fresh(const QString &stored = QString())
    {
        release();
        QSettings settings;
        settings.remove(QString::fromLatin1(MCPRemoteService::customIntegrationsKey));
        for (const QString &key : settings.childKeys()) {
            if (key.startsWith(QString::fromLatin1(MCPRemoteService::unreadableCustomIntegrationsKey)))
                settings.remove(key);
        }
        if (!stored.isEmpty())
            settings.setValue(QString::fromLatin1(MCPRemoteService::customIntegrationsKey), stored);
        MCPRemoteService::Timing timing;
        timing.healthIntervalMs = 3600 * 1000;
        m_service = std::make_unique<MCPRemoteService>(m_keychain, timing);
        m_service->setAuthorizationProvider(
            std::make_unique<MCPOAuthSignIn>(MCPOAuthCallbackRouter::shared(), m_browser));
        Q_EMIT serviceChanged();
    }
    Q_INVOKABLE void release()
    {
        if (m_service) {
            for (const MCPRemoteConfig &config : m_service->customIntegrations())
                m_keychain.deleteAPIKey(MCPTokenStore::key(config.name));
        }
        m_service.reset();
        Q_EMIT serviceChanged();
    }
    // Whether the keyring holds a token item for the server.
    Q_INVOKABLE bool hasStoredToken(const QString &name) { return m_keychain.getAPIKey(MCPTokenStore::key(name)).has_value(); }
    Q_INVOKABLE int customCount() const { return m_service ? int(m_service->customIntegrations().size()) : 0; }

Q_SIGNALS:
    void serviceChanged();

private:
    KeychainManager m_keychain{std::make_unique<LibsecretStore>(), QStringLiteral("LumenquayIntegrationsTest")};
    AgreeingBrowser m_browser;
    PeerProcess m_sse;
    PeerProcess m_oauth;
    bool m_peersRunning = false;
    std::unique_ptr<MCPRemoteService> m_service;
};

class Setup : public QObject
{
    Q_OBJECT
public Q_SLOTS:
    void applicationAvailable()
    {
        QStandardPaths::setTestModeEnabled(true);
        Console::setSink([](const QString &) {});
        QLoggingCategory::setFilterRules(QStringLiteral("com.lumenquay.mcp.info=false"));
    }
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        if (!m_rig)
            m_rig = std::make_unique<Rig>();
        engine->rootContext()->setContextProperty(QStringLiteral("rig"), m_rig.get());
    }
    void cleanupTestCase() { m_rig.reset(); }

private:
    std::unique_ptr<Rig> m_rig;
};

QUICK_TEST_MAIN_WITH_SETUP(integrations_qml, Setup)
#include "tst_integrations_qml.moc"
