#pragma once

#include "mcp/mcpauthorizationprovider.h"

#include <QByteArray>
#include <QFuture>
#include <QHash>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>

class MCPOAuthCallbackRouter;
class QNetworkRequest;
class UrlOpener;

struct MCPOAuthTiming
{
    int requestTimeoutMs = 60 * 1000;     // each request, whole: metadata, registration, token
    int flowTimeoutMs = 10 * 60 * 1000;   // a whole sign-in, the user's time in the browser included
};

struct MCPOAuthEndpoints
{
    QString authorizationEndpoint;
    QString tokenEndpoint;
    friend bool operator==(const MCPOAuthEndpoints &, const MCPOAuthEndpoints &) = default;
};

// The OAuth 2.0 sign-in of a remote server, as a public native client:
// discovery of the server's endpoints, dynamic client registration, the
// authorization in the user's browser (PKCE with S256 and a random state), the
// redirect back through "lumenquay://oauth/callback" and the code-for-token
// exchange. It stores nothing; the service stores the token it answers.
//
// Each sign-in is kept by the server's name until it ends: it can be
// cancelled, it gives up after the flow time-out, and every one still running
// fails when this object goes (at sign-out the session's service goes with it).
class MCPOAuthSignIn : public QObject, public MCPAuthorizationProvider
{
    Q_OBJECT
public:
    using Timing = MCPOAuthTiming;
    using Endpoints = MCPOAuthEndpoints;

    static constexpr auto redirectURI = "lumenquay://oauth/callback";
    static constexpr auto wellKnownPath = "/.well-known/oauth-authorization-server";

    MCPOAuthSignIn(MCPOAuthCallbackRouter &router, UrlOpener &opener, const Timing &timing = Timing(),
                   QObject *parent = nullptr);
    ~MCPOAuthSignIn() override;

    // Discovery, then performOAuthFlow. A server address that is plain http
    // to another machine is refused before anything is sent.
    QFuture<QString> authorize(const MCPRemoteConfig &server) override;
    void cancel(const QString &serverName) override;
    bool isSigningIn(const QString &serverName) const { return m_flows.contains(serverName); }

    // Never fails: the server's metadata (at the path of its address, then at
    // its origin), else the known provider's endpoints when the address is at
    // that provider's host and port, else endpoints derived from the address.
    QFuture<Endpoints> discoverOAuthEndpoints(const QUrl &serverURL, const QString &integrationName);
    // The assigned client identifier, or the provider's built-in one when
    // registration fails; fails only for a token endpoint that is no address.
    QFuture<QString> registerOAuthClient(const QString &tokenEndpoint, const QString &integrationName);
    // Registration, then the browser authorization.
    QFuture<QString> performOAuthFlow(const QString &authorizationEndpoint, const QString &tokenEndpoint,
                                      const QString &integrationName);
    // Opens the authorization page in the browser and waits for its redirect,
    // then exchanges the code.
    QFuture<QString> performAuthorizationFlow(const QString &authorizationEndpoint, const QString &tokenEndpoint,
                                              const QString &clientId, const QString &integrationName);
    QFuture<QString> exchangeCodeForToken(const QString &code, const QString &tokenEndpoint, const QString &clientId,
                                          const QString &redirectUri, const QString &codeVerifier);

    static QString scopeFor(const QString &integrationName);
    // The built-in client identifier and the line logged when it is used.
    static QPair<QString, QString> fallbackClientId(const QString &integrationName);
    // The endpoints of the preset provider whose server is at this address's
    // host and port; nothing for any other, whatever the server is called.
    static std::optional<Endpoints> knownProviderEndpoints(const QUrl &serverURL);
    // The address without a final "/sse", its query or fragment, plus
    // "/authorize" and "/token".
    static Endpoints derivedEndpoints(const QUrl &serverURL);
    // Where the metadata is asked for, in order: below the address's path,
    // then at its origin.
    static QList<QUrl> metadataURLs(const QUrl &serverURL);
    // https, or http to this computer.
    static bool isAllowedEndpoint(const QUrl &url);
    static QJsonObject registrationBody(const QString &integrationName);
    // The endpoint with its own query items (but for those named like ours)
    // followed by ours; nothing for an endpoint that is no address.
    static std::optional<QUrl> authorizationURL(const QString &endpoint, const QString &clientId, const QString &scope,
                                                const QString &state, const QString &codeChallenge);
    static QString newCodeVerifier();
    static QString codeChallenge(const QString &verifier);
    static QString newState();

private:
    struct Flow;
    using FlowPtr = std::shared_ptr<Flow>;
    struct Answer {
        std::optional<int> status; // set when the server answered over HTTP
        QByteArray body;
        QString transportError;
    };

    FlowPtr startFlow(const QString &name);
    void runOAuthFlow(const FlowPtr &flow, const QString &authorizationEndpoint, const QString &tokenEndpoint);
    void runAuthorization(const FlowPtr &flow, const QString &authorizationEndpoint, const QString &tokenEndpoint,
                          const QString &clientId);
    // Ends a flow once: stops its clock and forgets its state; false when it had ended.
    bool close(const FlowPtr &flow);
    void finish(const FlowPtr &flow, const QString &token);
    void fail(const FlowPtr &flow, std::exception_ptr error);
    QNetworkRequest request(const QUrl &url) const;
    QFuture<Answer> send(const QNetworkRequest &request, const QByteArray &body = QByteArray(), bool post = false);
    QFuture<std::optional<Endpoints>> fetchMetadata(const QList<QUrl> &urls, const QString &name);

    MCPOAuthCallbackRouter &m_router;
    UrlOpener &m_opener;
    Timing m_timing;
    QNetworkAccessManager m_network;
    QHash<QString, FlowPtr> m_flows;
};
