#pragma once

#include "agent/remotetoolservice.h"
#include "mcp/mcpremoteconfig.h"
#include "mcp/mcptokenstore.h"
#include "mcp/mcptool.h"
#include "mcp/mcptransport.h"

#include <QElapsedTimer>
#include <QFuture>
#include <QHash>
#include <QMap>
#include <QNetworkAccessManager>
#include <QSet>
#include <QStringList>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <exception>
#include <memory>
#include <optional>

class KeychainManager;
class MCPAuthorizationProvider;
class MCPClient;
class AuthenticatedMCPTransport;
template <typename T>
class QPromise;

// The timings of the remote-server service, shortened by tests.
struct MCPRemoteServiceTiming
{
    int healthIntervalMs = 30000;
    int listToolsTimeoutMs = 7000; // for every page of the tool list together
    int pollAttempts = 15;
    int pollIntervalMs = 500;
    // Every request to a server that is given no shorter time of its own
    // (the stream's connect, initialize, ping, tools/call) gives up after this.
    int requestTimeoutMs = MCPDeadline::defaultMs;
};

// The remote MCP servers of one signed-in session: the presets, the user's
// own servers (kept across launches), the live connections and the tools each
// connected server offers, which the agent's tool registry takes through
// remoteTools() as "mcp_" tools.
//
// Connecting a server opens its event stream, initializes the MCP session
// and then finds the server's tools in the background. A server whose stream
// ends shows as not connected and can be connected again. Every 30 s, and on
// request, each connected server is asked for a ping: any answer, an error
// reply included, shows it healthy; silence past the request time-out or a
// broken stream does not.
class MCPRemoteService : public RemoteToolService
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created with the signed-in session")
    // Server name -> tool names (a placeholder while they are being found).
    Q_PROPERTY(QVariantMap availableTools READ availableToolsMap NOTIFY availableToolsChanged)
    // Server name -> connected and healthy.
    Q_PROPERTY(QVariantMap connectionStatus READ connectionStatusMap NOTIFY connectionStatusChanged)
    // Server name -> {isConnected, toolNames}.
    Q_PROPERTY(QVariantMap connectedIntegrations READ connectedIntegrationsMap NOTIFY connectedIntegrationsChanged)
    Q_PROPERTY(QVariantList customIntegrations READ customIntegrationsList NOTIFY customIntegrationsChanged)
    Q_PROPERTY(QVariantList prebuiltIntegrations READ prebuiltIntegrationsList CONSTANT)
    Q_PROPERTY(QStringList isConnecting READ isConnectingList NOTIFY isConnectingChanged)
    // The stored list of the user's own servers could not be read: it is kept
    // as it is, and no add or remove can be saved until it is mended, moved
    // away, or set aside with startNewCustomList().
    Q_PROPERTY(bool customListUnreadable READ customListUnreadable NOTIFY customListUnreadableChanged)

public:
    struct MCPConnection {
        MCPRemoteConfig config;
        bool isConnected = false;
        QStringList toolNames;
        QList<MCPTool> tools;
        std::shared_ptr<MCPClient> client;
        // A later page of the tool list never came: the tools are those of
        // the pages before it.
        bool toolListIncomplete = false;
    };

    using Timing = MCPRemoteServiceTiming;

    struct URLValidation {
        bool isValid = false;
        std::optional<QString> message;
    };

    static constexpr auto customIntegrationsKey = "customMCPIntegrations";
    static constexpr auto unreadableCustomIntegrationsKey = "customMCPIntegrationsUnreadable";
    static constexpr auto clientName = "Lumenquay";
    static constexpr auto clientVersion = "1.0.22";

    // With the browser sign-in and the secret store of the desktop.
    explicit MCPRemoteService(QObject *parent = nullptr);
    // Without a sign-in until one is set.
    explicit MCPRemoteService(KeychainManager &keychain, const Timing &timing = Timing(), QObject *parent = nullptr);
    ~MCPRemoteService() override;

    const QMap<QString, MCPConnection> &connectedIntegrations() const { return m_connectedIntegrations; }
    const QMap<QString, QStringList> &availableTools() const { return m_availableTools; }
    const QMap<QString, bool> &connectionStatus() const { return m_connectionStatus; }
    const QList<MCPRemoteConfig> &customIntegrations() const { return m_customIntegrations; }
    const QSet<QString> &connectingNames() const { return m_isConnecting; }
    MCPTokenStore &tokenStore() { return m_tokens; }
    const Timing &timing() const { return m_timing; }
    int healthCheckInterval() const { return m_timing.healthIntervalMs; }
    // The periodic check runs while a server is connected: without one it has nothing to ask.
    bool isHealthCheckRunning() const { return m_healthTimer.isActive(); }

    // The sign-in for servers that need a token and have none stored; without
    // one, connecting such a server fails with "OAuth authentication required".
    void setAuthorizationProvider(std::unique_ptr<MCPAuthorizationProvider> provider);
    // Ends the server's connect in progress, its sign-in included: the
    // connect fails as cancelled, the server no longer shows as connecting,
    // nothing it still receives is stored or connected, and neither its status
    // nor its stored token changes.
    Q_INVOKABLE void cancelOAuthAuthentication(const QString &name);

    // Finishes once the server is connected (its tools are found afterwards),
    // or fails with a LocalToolError whose description the user sees. A second
    // call for a server being connected waits for the same outcome; a call for
    // a connected server finishes at once.
    QFuture<void> connectToIntegration(const MCPRemoteConfig &config);
    // Closes the server's connection; its tools leave the registry.
    void disconnectFromIntegration(const QString &name);
    QList<std::shared_ptr<LocalTool>> remoteTools() const override;

    // Fails with LocalToolError: an address that is not http(s), a ws/wss
    // address, a name a preset or a custom server already has (in any letter
    // case), or a stored list that cannot be read and so cannot be saved.
    void addCustomIntegration(const QString &name, const QString &url, bool requiresAuth, const QString &description);
    // Stops its connect or disconnects it first, and deletes its token.
    void removeCustomIntegration(const MCPRemoteConfig &config);

    bool customListUnreadable() const { return m_storedListUnreadable; }
    // What the user is told while the stored list cannot be read.
    static QString unreadableListText();
    // Sets the unreadable stored list aside, under the key
    // unreadableCustomIntegrationsKey of the same settings, and starts an
    // empty one. False when the list was readable.
    Q_INVOKABLE bool startNewCustomList();

    // Pings every connected server and shows each one's answer in
    // connectionStatus; logs at info and warning.
    QFuture<void> checkConnectionHealth();
    // The timer's check: the same, logging passes at debug only.
    QFuture<void> performHealthCheck();

    // Runs the sign-in and stores its token bound to the server's origin.
    QFuture<QString> handleOAuthAuthentication(const MCPRemoteConfig &config);

    void loadCustomIntegrations();
    void saveCustomIntegrations();

    // Whether the address typed into the add form is acceptable, and what to
    // say about it.
    static URLValidation validateMCPServerURL(const QString &text);
    Q_INVOKABLE static QVariantMap validateServerURL(const QString &text);

    QVariantMap availableToolsMap() const;
    QVariantMap connectionStatusMap() const;
    QVariantMap connectedIntegrationsMap() const;
    QVariantList customIntegrationsList() const;
    QVariantList prebuiltIntegrationsList() const;
    QStringList isConnectingList() const;

    // The fields of a form body ("key=value", to be joined with "&"), in the
    // given order; keys and values are percent-encoded so that "&", "=" and
    // "+" in a value stay part of it.
    static QStringList formURLEncodedPairs(const QList<QPair<QString, QString>> &fields);

    static QString connectingPlaceholder(const QString &name);
    static QString noToolsPlaceholder();

Q_SIGNALS:
    void availableToolsChanged();
    void connectionStatusChanged();
    void connectedIntegrationsChanged();
    void customIntegrationsChanged();
    void isConnectingChanged();
    void customListUnreadableChanged();

private:
    enum class Stage { authorization, connection };
    struct Attempt;
    using AttemptPtr = std::shared_ptr<Attempt>;

    void connectWithToken(const MCPRemoteConfig &config, const std::optional<QString> &token, const AttemptPtr &attempt);
    void failConnect(const MCPRemoteConfig &config, Stage stage, std::exception_ptr error, const AttemptPtr &attempt);
    // Ends the attempt once; false when it had ended (or was cancelled).
    bool finishAttempt(const AttemptPtr &attempt);
    QFuture<QString> authorizeAndStore(const MCPRemoteConfig &config, const AttemptPtr &attempt);
    void setStoredListUnreadable(bool unreadable);
    void handleConnectionLost(const QString &name, const MCPClient *client, const QString &reason);
    void discoverTools(const MCPRemoteConfig &config, const std::shared_ptr<MCPClient> &client);
    void pollTransport(const MCPRemoteConfig &config, const std::shared_ptr<MCPClient> &client, int attempt);
    void publishFull(const MCPRemoteConfig &config, const std::shared_ptr<MCPClient> &client, const QList<MCPTool> &tools,
                     bool incomplete);
    void publishFinal(const MCPRemoteConfig &config, const std::shared_ptr<MCPClient> &client, const QStringList &names);
    QFuture<void> checkHealth(bool onRequest);
    void followConnectionsWithHealthTimer();
    void setStatus(const QString &name, bool healthy);
    bool isCurrent(const QString &name, const MCPClient *client) const;

    KeychainManager &m_keychain;
    MCPTokenStore m_tokens;
    Timing m_timing;
    QNetworkAccessManager m_network;
    QTimer m_healthTimer{this};
    QElapsedTimer m_age;
    std::unique_ptr<MCPAuthorizationProvider> m_authorization;

    QMap<QString, MCPConnection> m_connectedIntegrations;
    QMap<QString, QStringList> m_availableTools;
    QMap<QString, bool> m_connectionStatus;
    QList<MCPRemoteConfig> m_customIntegrations;
    QSet<QString> m_isConnecting;
    // The connect in progress of each server being connected.
    QHash<QString, AttemptPtr> m_attempts;
    // Health pings still waiting for their answer, by client: a check does
    // not ask again while one waits.
    QHash<const MCPClient *, QFuture<void>> m_pings;
    // Set while the stored list could not be read: it is kept, not overwritten.
    bool m_storedListUnreadable = false;
};
