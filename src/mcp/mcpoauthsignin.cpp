#include "mcp/mcpoauthsignin.h"

#include "agent/localtoolerror.h"
#include "mcp/mcpfutures.h"
#include "mcp/mcplog.h"
#include "mcp/mcpoauthcallbackrouter.h"
#include "mcp/mcpremoteconfig.h"
#include "mcp/mcpremoteservice.h"
#include "platform/endpoints.h"
#include "platform/urlopener.h"

#include <QCryptographicHash>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPromise>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QTimer>
#include <QUuid>

namespace {

// Error bodies are quoted in messages and logs up to this length.
constexpr qsizetype quotedBodyLimit = 1000;

// Decodes a body as UTF-8 and returns nothing on any invalid sequence, so bytes that are not text
// are never pasted into a message or a log.
std::optional<QString> utf8Text(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// What a failed answer may show of its body. A success status may carry a
// token or a client secret, so its body is only counted.
QString quotedBody(int status, const QByteArray &body, const QString &notText)
{
    if (status >= 200 && status < 300)
        return QStringLiteral("<%1 bytes not shown>").arg(body.size());
    const std::optional<QString> text = utf8Text(body);
    if (!text)
        return notText;
    // Bodies over the limit are cut: a 2500-character error page is quoted as its first 1000
    // characters followed by "...".
    if (text->size() > quotedBodyLimit)
        return text->left(quotedBodyLimit) + QStringLiteral("...");
    return *text;
}

// Only the length of a secret is shown: a 40-character token logs as "<redacted, 40 chars>".
QString redacted(const QString &secret)
{
    return QStringLiteral("<redacted, %1 chars>").arg(secret.size());
}

QUrl origin(const QUrl &url)
{
    QUrl result;
    result.setScheme(url.scheme());
    result.setUserInfo(url.userInfo());
    result.setHost(url.host());
    result.setPort(url.port());
    return result;
}

// One error is shared by a user's cancel, replacement by a newer sign-in and the end of the
// session, so callers see the same text for all three.
std::exception_ptr cancelled()
{
    return std::make_exception_ptr(LocalToolError::executionFailed(QStringLiteral("OAuth authentication was canceled")));
}

std::exception_ptr refusedEndpoint(const QUrl &url)
{
    return std::make_exception_ptr(LocalToolError::executionFailed(
        QStringLiteral("OAuth sign-in needs https addresses (plain http only on this computer): %1")
            .arg(MCPLog::url(url))));
}

// Turns a failure into text for messages: a LocalToolError gives its description, other standard
// exceptions give their what() text, and anything else gives "Unknown error".
QString readable(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const LocalToolError &e) {
        return e.errorDescription();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

} // namespace

// State of one sign-in. m_flows holds the only lasting strong reference, and asynchronous
// callbacks reach the flow through weak pointers.
struct MCPOAuthSignIn::Flow {
    // Also the key in m_flows, so at most one flow per name is in progress.
    QString name;
    // Settled at most once, by finish or fail, and both of them pass through close first.
    QPromise<QString> promise;
    // Single-shot timer of flowTimeoutMs that fails the flow; close stops it.
    QTimer deadline;
    // Cleared when the redirect arrives; while it is non-empty, close passes it to
    // m_router.forget.
    QString state; // set once the browser is asked to open
    // Set only by close; every asynchronous step checks it, so a flow that has ended takes no
    // further step.
    bool done = false;
};

MCPOAuthSignIn::MCPOAuthSignIn(MCPOAuthCallbackRouter &router, UrlOpener &opener, const Timing &timing, QObject *parent)
    : QObject(parent), m_router(router), m_opener(opener), m_timing(timing)
{
}

MCPOAuthSignIn::~MCPOAuthSignIn()
{
    // The session ends (sign-out): no sign-in of it may finish later.
    const QList<FlowPtr> flows = m_flows.values();
    for (const FlowPtr &flow : flows) {
        qCInfo(lcMcp).noquote() << QStringLiteral("OAuth authentication for %1 ended with the session").arg(flow->name);
        fail(flow, cancelled());
    }
}

// Flows --------------------------------------------------------------------

MCPOAuthSignIn::FlowPtr MCPOAuthSignIn::startFlow(const QString &name)
{
    // A newer sign-in for the same name cancels the older one first, so the older caller's future
    // fails instead of waiting forever; the older flow is removed before the new one is inserted.
    if (const FlowPtr older = m_flows.value(name)) {
        qCInfo(lcMcp).noquote() << QStringLiteral("A new OAuth authentication for %1 replaces the one in progress").arg(name);
        fail(older, cancelled());
    }
    auto flow = std::make_shared<Flow>();
    flow->name = name;
    // Started here, so the future handed to callers stays running until finish or fail.
    flow->promise.start();
    flow->deadline.setSingleShot(true);
    flow->deadline.setInterval(m_timing.flowTimeoutMs);
    // The timeout handler holds only a weak pointer, because a strong one inside a connection
    // owned by the flow's own timer would keep the flow alive in a cycle.
    std::weak_ptr<Flow> weak = flow;
    connect(&flow->deadline, &QTimer::timeout, this, [this, weak] {
        if (const FlowPtr flow = weak.lock()) {
            qCWarning(lcMcp).noquote() << QStringLiteral("OAuth authentication timed out for %1").arg(flow->name);
            fail(flow, std::make_exception_ptr(
                           LocalToolError::executionFailed(QStringLiteral("OAuth authentication timed out"))));
        }
    });
    // The deadline covers the whole flow, including discovery, registration and the wait for the
    // browser, not each step on its own.
    flow->deadline.start();
    m_flows.insert(name, flow);
    return flow;
}

// Marks the flow ended and undoes its registrations. The done check turns a second finish or fail
// into a no-op, so the first outcome wins: a token that arrives after the timeout is dropped.
bool MCPOAuthSignIn::close(const FlowPtr &flow)
{
    if (flow->done)
        return false;
    flow->done = true;
    flow->deadline.stop();
    if (!flow->state.isEmpty())
        m_router.forget(flow->state);
    // The pointer comparison keeps an old flow from removing a newer flow that has taken its name.
    if (m_flows.value(flow->name) == flow)
        m_flows.remove(flow->name);
    return true;
}

void MCPOAuthSignIn::finish(const FlowPtr &flow, const QString &token)
{
    if (!close(flow))
        return;
    flow->promise.addResult(token);
    flow->promise.finish();
}

void MCPOAuthSignIn::fail(const FlowPtr &flow, std::exception_ptr error)
{
    if (!close(flow))
        return;
    flow->promise.setException(error);
    flow->promise.finish();
}

// An unknown name is ignored, so a cancel with no sign-in in progress does nothing.
void MCPOAuthSignIn::cancel(const QString &serverName)
{
    const FlowPtr flow = m_flows.value(serverName);
    if (!flow)
        return;
    qCInfo(lcMcp).noquote() << QStringLiteral("OAuth authentication was canceled by user for %1").arg(serverName);
    fail(flow, cancelled());
}

// Returns the future at once; URL problems settle it before the return, and otherwise it settles
// after discovery and the rest of the chain.
QFuture<QString> MCPOAuthSignIn::authorize(const MCPRemoteConfig &server)
{
    // The flow starts before the URL is checked, so even an invalid request cancels an older
    // sign-in of the same name.
    const FlowPtr flow = startFlow(server.name);
    const QFuture<QString> future = flow->promise.future();
    // StrictMode makes a URL with invalid characters invalid instead of repaired, so the checks
    // below see it as malformed.
    const QUrl url(server.url, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) {
        fail(flow, std::make_exception_ptr(LocalToolError::invalidParameter(QStringLiteral("url"), server.url)));
        return future;
    }
    // The code, and later the token, would cross the network in clear.
    if (!isAllowedEndpoint(url)) {
        qCCritical(lcMcp).noquote() << QStringLiteral("Refusing the OAuth sign-in for %1 over plain http").arg(server.name);
        fail(flow, refusedEndpoint(url));
        return future;
    }
    std::weak_ptr<Flow> weak = flow;
    MCPFutures::whenFinished(
        discoverOAuthEndpoints(url, server.name), this,
        [this, weak](const Endpoints &endpoints) {
            // The done check skips the next step when the flow was cancelled or timed out while
            // discovery was running.
            if (const FlowPtr flow = weak.lock(); flow && !flow->done)
                runOAuthFlow(flow, endpoints.authorizationEndpoint, endpoints.tokenEndpoint);
        },
        [this, weak](std::exception_ptr error) {
            if (const FlowPtr flow = weak.lock())
                fail(flow, error);
        });
    return future;
}

// For callers that already know both endpoints: discovery is skipped and the flow goes straight to
// registration.
QFuture<QString> MCPOAuthSignIn::performOAuthFlow(const QString &authorizationEndpoint, const QString &tokenEndpoint,
                                                  const QString &integrationName)
{
    const FlowPtr flow = startFlow(integrationName);
    const QFuture<QString> future = flow->promise.future();
    runOAuthFlow(flow, authorizationEndpoint, tokenEndpoint);
    return future;
}

// Skips both discovery and registration; the given client id goes straight into the authorization
// URL.
QFuture<QString> MCPOAuthSignIn::performAuthorizationFlow(const QString &authorizationEndpoint,
                                                          const QString &tokenEndpoint, const QString &clientId,
                                                          const QString &integrationName)
{
    const FlowPtr flow = startFlow(integrationName);
    const QFuture<QString> future = flow->promise.future();
    runAuthorization(flow, authorizationEndpoint, tokenEndpoint, clientId);
    return future;
}

void MCPOAuthSignIn::runOAuthFlow(const FlowPtr &flow, const QString &authorizationEndpoint,
                                  const QString &tokenEndpoint)
{
    // Endpoints that are addresses at all are checked before anything goes
    // to them; those that are not fail in their own step.
    for (const QString &endpoint : {authorizationEndpoint, tokenEndpoint}) {
        const QUrl url(endpoint, QUrl::StrictMode);
        if (url.isValid() && !url.host().isEmpty() && !isAllowedEndpoint(url)) {
            qCCritical(lcMcp).noquote()
                << QStringLiteral("Refusing OAuth endpoint %1 for %2: not https").arg(MCPLog::url(url), flow->name);
            fail(flow, refusedEndpoint(url));
            return;
        }
    }
    std::weak_ptr<Flow> weak = flow;
    // The client id from registration, or its fallback, feeds runAuthorization; a malformed token
    // endpoint arrives as an error and fails the flow.
    MCPFutures::whenFinished(
        registerOAuthClient(tokenEndpoint, flow->name), this,
        [this, weak, authorizationEndpoint, tokenEndpoint](const QString &clientId) {
            if (const FlowPtr flow = weak.lock(); flow && !flow->done)
                runAuthorization(flow, authorizationEndpoint, tokenEndpoint, clientId);
        },
        [this, weak](std::exception_ptr error) {
            if (const FlowPtr flow = weak.lock())
                fail(flow, error);
        });
}

// Discovery ----------------------------------------------------------------

QList<QUrl> MCPOAuthSignIn::metadataURLs(const QUrl &serverURL)
{
    QUrl below = serverURL.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::StripTrailingSlash);
    below.setPath(below.path() + QLatin1String(wellKnownPath));
    QUrl atOrigin = origin(serverURL);
    atOrigin.setPath(QLatin1String(wellKnownPath));
    if (below == atOrigin)
        return {below};
    return {below, atOrigin};
}

bool MCPOAuthSignIn::isAllowedEndpoint(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http"))
        return false;
    if (url.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    // A hostname other than localhost gives a null address, so http to a name such as "dev.local"
    // is refused.
    const QHostAddress address(url.host());
    return !address.isNull() && address.isLoopback();
}

// Compares the server's host and port against a fixed list. On a match it returns the provider's
// origin with that provider's own authorize and token paths, and the configured URL's path plays
// no part.
std::optional<MCPOAuthEndpoints> MCPOAuthSignIn::knownProviderEndpoints(const QUrl &serverURL)
{
    // Bound by the address, never by a name: a server of the user's named
    // "linear" is not Linear, and must not send the user to Linear's consent
    // page, nor get Linear's token.
    struct Provider {
        QUrl server;
        QString authorizePath;
        QString tokenPath;
    };
    const QList<Provider> providers = {
        {::Endpoints::mcpLinear(), QStringLiteral("/authorize"), QStringLiteral("/token")},
        {::Endpoints::mcpAsana(), QStringLiteral("/authorize"), QStringLiteral("/token")},
        {::Endpoints::mcpPayPal(), QStringLiteral("/authorize"), QStringLiteral("/token")},
        {::Endpoints::mcpSentry(), QStringLiteral("/oauth/authorize"), QStringLiteral("/oauth/token")},
    };
    // Host and port: another service on the same machine is not the provider.
    auto sameServer = [](const QUrl &a, const QUrl &b) {
        const int defaultPort = a.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0 ? 80 : 443;
        const int otherDefault = b.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0 ? 80 : 443;
        return a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && a.port(defaultPort) == b.port(otherDefault);
    };
    if (serverURL.host().isEmpty())
        return std::nullopt;
    for (const Provider &provider : providers) {
        if (!sameServer(provider.server, serverURL))
            continue;
        // The endpoints are built from the provider's address, not from the user's URL, so user
        // info or a path in the configured URL never reaches them.
        const QUrl host = origin(provider.server);
        QUrl authorize = host, token = host;
        authorize.setPath(provider.authorizePath);
        token.setPath(provider.tokenPath);
        return Endpoints{authorize.toString(), token.toString()};
    }
    return std::nullopt;
}

MCPOAuthEndpoints MCPOAuthSignIn::derivedEndpoints(const QUrl &serverURL)
{
    QUrl base = serverURL.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::StripTrailingSlash);
    QString path = base.path();
    // Only the event-stream segment at the end: "/sse" elsewhere belongs to the path.
    if (path.endsWith(QLatin1String("/sse")))
        path.chop(4);
    QUrl authorize = base, token = base;
    authorize.setPath(path + QStringLiteral("/authorize"));
    token.setPath(path + QStringLiteral("/token"));
    return Endpoints{authorize.toString(), token.toString()};
}

// Tries the URLs one at a time and recurses on the rest after each miss. The first usable document
// settles the result, and an empty list settles with no value, so when every URL fails the chain
// ends with nothing rather than an error.
QFuture<std::optional<MCPOAuthEndpoints>> MCPOAuthSignIn::fetchMetadata(const QList<QUrl> &urls, const QString &name)
{
    if (urls.isEmpty())
        return QtFuture::makeReadyFuture(std::optional<Endpoints>());
    auto promise = std::make_shared<QPromise<std::optional<Endpoints>>>();
    promise->start();
    const QUrl url = urls.constFirst();
    const QList<QUrl> rest = urls.mid(1);
    // Forwards the outcome for the remaining URLs; an error from them becomes "nothing found"
    // rather than a failure.
    auto next = [this, promise, rest, name] {
        MCPFutures::whenFinished(
            fetchMetadata(rest, name), this,
            [promise](const std::optional<Endpoints> &found) {
                promise->addResult(found);
                promise->finish();
            },
            [promise](std::exception_ptr) {
                promise->addResult(std::nullopt);
                promise->finish();
            });
    };
    MCPFutures::whenFinished(
        send(request(url)), this,
        [promise, next, name, url](const Answer &answer) {
            // Any status other than 200, a redirect included, moves on to the next URL, and so
            // does a transport failure, which has no status.
            if (answer.status != 200) {
                qCDebug(lcMcp).noquote() << QStringLiteral("No OAuth metadata for %1 at %2 (%3)")
                                                .arg(name, MCPLog::url(url),
                                                     answer.status ? QStringLiteral("HTTP %1").arg(*answer.status)
                                                                   : answer.transportError);
                next();
                return;
            }
            // fromJson on bad JSON yields a null document whose object() is empty, so malformed
            // JSON and a missing field both land in the unusable branch.
            const QJsonDocument document = QJsonDocument::fromJson(answer.body);
            const QJsonValue authorization = document.object().value(QLatin1String("authorization_endpoint"));
            const QJsonValue token = document.object().value(QLatin1String("token_endpoint"));
            if (!document.isObject() || !authorization.isString() || !token.isString()) {
                qCDebug(lcMcp).noquote()
                    << QStringLiteral("Unusable OAuth metadata for %1 at %2").arg(name, MCPLog::url(url));
                next();
                return;
            }
            const Endpoints endpoints{authorization.toString(), token.toString()};
            // A forged or careless document must not send the code or the
            // token anywhere in clear.
            if (!isAllowedEndpoint(QUrl(endpoints.authorizationEndpoint, QUrl::StrictMode))
                || !isAllowedEndpoint(QUrl(endpoints.tokenEndpoint, QUrl::StrictMode))) {
                qCWarning(lcMcp).noquote()
                    << QStringLiteral("Refused the OAuth metadata for %1 at %2: its endpoints must be https addresses")
                           .arg(name, MCPLog::url(url));
                next();
                return;
            }
            promise->addResult(std::optional(endpoints));
            promise->finish();
        },
        [next](std::exception_ptr) { next(); });
    return promise->future();
}

// Never fails: found metadata wins, then the known provider table, then the path-derived
// endpoints.
QFuture<MCPOAuthEndpoints> MCPOAuthSignIn::discoverOAuthEndpoints(const QUrl &serverURL, const QString &integrationName)
{
    auto promise = std::make_shared<QPromise<Endpoints>>();
    promise->start();
    auto fallback = [promise, serverURL, integrationName] {
        qCWarning(lcMcp).noquote()
            << QStringLiteral("Failed to discover OAuth metadata for %1, using fallback endpoints").arg(integrationName);
        // When both fallbacks would apply, a known provider wins over the derived paths.
        promise->addResult(knownProviderEndpoints(serverURL).value_or(derivedEndpoints(serverURL)));
        promise->finish();
    };
    MCPFutures::whenFinished(
        fetchMetadata(metadataURLs(serverURL), integrationName), this,
        [promise, fallback, integrationName](const std::optional<Endpoints> &found) {
            if (!found) {
                fallback();
                return;
            }
            qCInfo(lcMcp).noquote() << QStringLiteral("Discovered OAuth endpoints for %1: auth=%2, token=%3")
                                           .arg(integrationName, found->authorizationEndpoint, found->tokenEndpoint);
            promise->addResult(*found);
            promise->finish();
        },
        [fallback](std::exception_ptr) { fallback(); });
    return promise->future();
}

// Registration -------------------------------------------------------------

QString MCPOAuthSignIn::scopeFor(const QString &integrationName)
{
    // The scope is chosen by name, case-insensitively, and any unlisted name gets "mcp". The same
    // value goes into the registration and the authorization URL.
    const QString key = integrationName.toLower();
    if (key == QLatin1String("linear"))
        return QStringLiteral("read write issues projects comments");
    if (key == QLatin1String("asana"))
        return QStringLiteral("default");
    if (key == QLatin1String("atlassian"))
        return QStringLiteral("read:jira-work write:jira-work");
    return QStringLiteral("mcp");
}

// Returns the client id together with a log line. A listed name in any letter case maps to its
// lower-case form plus "-mcp-client"; an unlisted name such as "notes" gets "mcp-client" and the
// generic line.
QPair<QString, QString> MCPOAuthSignIn::fallbackClientId(const QString &integrationName)
{
    static const QList<QPair<QString, QString>> named = {
        {QStringLiteral("linear"), QStringLiteral("Linear")},     {QStringLiteral("asana"), QStringLiteral("Asana")},
        {QStringLiteral("atlassian"), QStringLiteral("Atlassian")}, {QStringLiteral("intercom"), QStringLiteral("Intercom")},
        {QStringLiteral("paypal"), QStringLiteral("PayPal")},     {QStringLiteral("sentry"), QStringLiteral("Sentry")},
        {QStringLiteral("square"), QStringLiteral("Square")},
    };
    const QString key = integrationName.toLower();
    for (const auto &[lower, display] : named) {
        if (key == lower)
            return {lower + QStringLiteral("-mcp-client"), QStringLiteral("Using fallback client ID for ") + display};
    }
    return {QStringLiteral("mcp-client"), QStringLiteral("Using generic MCP client ID as fallback")};
}

// Registers a public native client: no client secret is requested (token_endpoint_auth_method
// "none"), only the code grant is asked for, and redirectURI is the one redirect address, the same
// one the authorization URL and the token exchange use.
QJsonObject MCPOAuthSignIn::registrationBody(const QString &integrationName)
{
    QJsonObject body{
        {QStringLiteral("client_name"), QString::fromLatin1(MCPRemoteService::clientName)},
        {QStringLiteral("redirect_uris"), QJsonArray{QString::fromLatin1(redirectURI)}},
        {QStringLiteral("grant_types"), QJsonArray{QStringLiteral("authorization_code")}},
        {QStringLiteral("response_types"), QJsonArray{QStringLiteral("code")}},
        {QStringLiteral("scope"), scopeFor(integrationName)},
        {QStringLiteral("client_uri"), origin(::Endpoints::webSite()).toString()},
        {QStringLiteral("application_type"), QStringLiteral("native")},
        {QStringLiteral("token_endpoint_auth_method"), QStringLiteral("none")},
    };
    // This one name also gets software_id and software_version.
    if (integrationName.toLower() == QLatin1String("linear")) {
        body.insert(QStringLiteral("software_id"), QStringLiteral("lumenquay-mcp"));
        body.insert(QStringLiteral("software_version"), QString::fromLatin1(MCPRemoteService::clientVersion));
    }
    return body;
}

// Any answer without a usable client_id falls back to a fixed id, so the returned future fails
// only for a malformed token endpoint.
QFuture<QString> MCPOAuthSignIn::registerOAuthClient(const QString &tokenEndpoint, const QString &integrationName)
{
    const QUrl token(tokenEndpoint, QUrl::StrictMode);
    if (!token.isValid() || token.scheme().isEmpty() || token.host().isEmpty()) {
        return MCPFutures::failed<QString>(
            std::make_exception_ptr(LocalToolError::invalidParameter(QStringLiteral("token_endpoint"), tokenEndpoint)));
    }
    QUrl url = origin(token);
    url.setPath(QStringLiteral("/register"));

    QNetworkRequest registration = request(url);
    registration.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    const QByteArray body = QJsonDocument(registrationBody(integrationName)).toJson(QJsonDocument::Compact);
    qCInfo(lcMcp).noquote()
        << QStringLiteral("Registering OAuth client with %1 (scope: %2)").arg(integrationName, scopeFor(integrationName));

    auto promise = std::make_shared<QPromise<QString>>();
    promise->start();
    auto fallback = [promise, integrationName](const QString &failure) {
        qCWarning(lcMcp).noquote()
            << QStringLiteral("Dynamic client registration failed for %1: %2").arg(integrationName, failure);
        const auto [clientId, line] = fallbackClientId(integrationName);
        qCInfo(lcMcp).noquote() << line;
        promise->addResult(clientId);
        promise->finish();
    };
    MCPFutures::whenFinished(
        send(registration, body, true), this,
        [promise, fallback, integrationName](const Answer &answer) {
            // No status means no HTTP answer came back, for example after a time-out or a
            // connection error.
            if (!answer.status) {
                fallback(answer.transportError);
                return;
            }
            const int status = *answer.status;
            if (status == 404) {
                qCWarning(lcMcp).noquote()
                    << QStringLiteral("Dynamic client registration not supported by %1, using fallback").arg(integrationName);
                fallback(QStringLiteral("Registration endpoint not found"));
                return;
            }
            // Only 200 or 201 with a client_id string counts. A 201 without one, or with a number,
            // falls back, and its body is counted, not quoted.
            if (status == 200 || status == 201) {
                const QJsonValue clientId = QJsonDocument::fromJson(answer.body).object().value(QLatin1String("client_id"));
                if (clientId.isString()) {
                    qCInfo(lcMcp).noquote()
                        << QStringLiteral("Successfully registered OAuth client with ID: %1").arg(clientId.toString());
                    promise->addResult(clientId.toString());
                    promise->finish();
                    return;
                }
                fallback(QStringLiteral("Invalid client registration response: ")
                         + quotedBody(status, answer.body, QStringLiteral("Invalid response")));
                return;
            }
            // Any other status, redirects included, quotes up to 1000 characters of a text error
            // body.
            const QString shown = quotedBody(status, answer.body, QStringLiteral("Unknown error"));
            qCCritical(lcMcp).noquote()
                << QStringLiteral("Client registration failed for %1 (HTTP %2): %3").arg(integrationName).arg(status).arg(shown);
            fallback(QStringLiteral("Client registration failed (HTTP %1): %2").arg(status).arg(shown));
        },
        [fallback](std::exception_ptr error) { fallback(readable(error)); });
    return promise->future();
}

// Browser authorization ----------------------------------------------------

QString MCPOAuthSignIn::newCodeVerifier()
{
    // 256 bits from the system's generator: 43 characters of base64url.
    QByteArray bytes(32, Qt::Uninitialized);
    // fillRange counts 32-bit words: 32 bytes / 4 = 8 words fill the buffer exactly.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString MCPOAuthSignIn::codeChallenge(const QString &verifier)
{
    // The challenge is SHA-256 over the verifier's text, encoded as base64url without padding, so
    // the 32-byte digest gives 43 characters. The verifier is plain ASCII, so toLatin1 loses
    // nothing.
    const QByteArray digest = QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString MCPOAuthSignIn::newState()
{
    // A version-4 UUID of 122 bits from the system's generator.
    QByteArray bytes(16, Qt::Uninitialized);
    // Four 32-bit words fill all 16 bytes.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), 4);
    // Byte 6 takes version 4 in its top nibble and byte 8 takes the variant bits 10, which leaves
    // 122 random bits; the text comes out upper-case and without braces.
    bytes[6] = char((bytes[6] & 0x0f) | 0x40);
    bytes[8] = char((bytes[8] & 0x3f) | 0x80);
    return QUuid::fromRfc4122(bytes).toString(QUuid::WithoutBraces).toUpper();
}

// Returns nothing for a malformed endpoint or for a result that is not a valid URL, and callers
// turn that into an invalid authorization_endpoint error.
std::optional<QUrl> MCPOAuthSignIn::authorizationURL(const QString &endpoint, const QString &clientId,
                                                     const QString &scope, const QString &state,
                                                     const QString &codeChallenge)
{
    QUrl url(endpoint, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        return std::nullopt;
    const QList<QPair<QString, QString>> ours = {
        {QStringLiteral("response_type"), QStringLiteral("code")},
        {QStringLiteral("client_id"), clientId},
        {QStringLiteral("redirect_uri"), QString::fromLatin1(redirectURI)},
        {QStringLiteral("scope"), scope},
        {QStringLiteral("state"), state},
        {QStringLiteral("code_challenge"), codeChallenge},
        {QStringLiteral("code_challenge_method"), QStringLiteral("S256")},
    };
    // The endpoint's own items stay (RFC 6749 §3.1), but no parameter may be
    // sent twice: where a name is ours, ours counts.
    QStringList items;
    const QString existing = url.query(QUrl::FullyEncoded);
    for (const QString &item : existing.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        const QString name = QUrl::fromPercentEncoding(item.section(QLatin1Char('='), 0, 0).toLatin1());
        const bool replaced = std::any_of(ours.cbegin(), ours.cend(), [&name](const auto &pair) { return pair.first == name; });
        if (!replaced)
            items.append(item);
    }
    items.append(MCPRemoteService::formURLEncodedPairs(ours));
    url.setFragment(QString());
    url.setQuery(items.join(QLatin1Char('&')), QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

// Makes a fresh state and verifier for each attempt, registers the state with the router, then
// opens the browser; after that the flow waits for the redirect callback or its deadline.
void MCPOAuthSignIn::runAuthorization(const FlowPtr &flow, const QString &authorizationEndpoint,
                                      const QString &tokenEndpoint, const QString &clientId)
{
    const QString scope = scopeFor(flow->name);
    const QString state = newState();
    const QString verifier = newCodeVerifier();
    const std::optional<QUrl> url = authorizationURL(authorizationEndpoint, clientId, scope, state, codeChallenge(verifier));
    if (!url) {
        fail(flow, std::make_exception_ptr(
                       LocalToolError::invalidParameter(QStringLiteral("authorization_endpoint"), authorizationEndpoint)));
        return;
    }
    // Checked here too because performAuthorizationFlow reaches this step without passing
    // runOAuthFlow's check.
    if (!isAllowedEndpoint(*url)) {
        qCCritical(lcMcp).noquote() << QStringLiteral("Refusing OAuth endpoint %1 for %2: not https")
                                           .arg(MCPLog::url(*url), flow->name);
        fail(flow, refusedEndpoint(*url));
        return;
    }
    qCInfo(lcMcp).noquote()
        << QStringLiteral("Starting OAuth authorization with client_id: %1, scope: %2").arg(clientId, scope);

    // Set before expect and openUrl, so any failure from here on makes close forget the registered
    // state.
    flow->state = state;
    std::weak_ptr<Flow> weak = flow;
    // The verifier stays with the flow; only its challenge went to the browser.
    m_router.expect(state, [this, weak, tokenEndpoint, clientId, verifier, state](const QUrl &callback) {
        const FlowPtr flow = weak.lock();
        if (!flow || flow->done)
            return;
        // With the state cleared, the close that follows skips m_router.forget for this state.
        flow->state.clear();
        // Step order of the redirect: a provider error, then a missing code,
        // then the state.
        QString code, error, errorDescription, returnedState;
        bool hasCode = false, hasError = false, hasDescription = false, hasState = false;
        for (const auto &[name, value] : MCPOAuthCallbackRouter::queryItems(callback)) {
            if (name == QLatin1String("code")) {
                code = value;
                hasCode = true;
            } else if (name == QLatin1String("state")) {
                returnedState = value;
                hasState = true;
            } else if (name == QLatin1String("error")) {
                error = value;
                hasError = true;
            } else if (name == QLatin1String("error_description")) {
                errorDescription = value;
                hasDescription = true;
            }
        }
        // An error "access_denied" with the description "denied" fails the flow with "OAuth error:
        // access_denied: denied", even when the state is missing.
        if (hasError) {
            const QString text = hasDescription ? error + QStringLiteral(": ") + errorDescription : error;
            qCCritical(lcMcp).noquote() << QStringLiteral("OAuth authorization error for %1: %2").arg(flow->name, text);
            fail(flow, std::make_exception_ptr(LocalToolError::executionFailed(QStringLiteral("OAuth error: ") + text)));
            return;
        }
        if (!hasCode) {
            fail(flow, std::make_exception_ptr(
                           LocalToolError::executionFailed(QStringLiteral("No authorization code received"))));
            return;
        }
        // Each of these outcomes ends the flow, so a second redirect for the same flow finds it
        // done and does nothing.
        if (!hasState || returnedState != state) {
            qCCritical(lcMcp).noquote()
                << QStringLiteral("OAuth state mismatch for %1 - possible security issue").arg(flow->name);
            fail(flow, std::make_exception_ptr(
                           LocalToolError::executionFailed(QStringLiteral("OAuth state mismatch - possible security issue"))));
            return;
        }
        qCInfo(lcMcp).noquote() << QStringLiteral("Received OAuth authorization code for %1").arg(flow->name);
        // The verifier leaves this process only in the token request, where the server checks it
        // against the challenge sent earlier.
        MCPFutures::whenFinished(
            exchangeCodeForToken(code, tokenEndpoint, clientId, QString::fromLatin1(redirectURI), verifier), this,
            [this, weak](const QString &token) {
                if (const FlowPtr flow = weak.lock())
                    finish(flow, token);
            },
            [this, weak](std::exception_ptr error) {
                if (const FlowPtr flow = weak.lock())
                    fail(flow, error);
            });
    });
    // A browser that cannot be opened fails the flow at once, and close then forgets the state.
    if (!m_opener.openUrl(*url)) {
        qCCritical(lcMcp).noquote() << QStringLiteral("Could not open the browser for the OAuth authorization of %1")
                                           .arg(flow->name);
        fail(flow, std::make_exception_ptr(
                       LocalToolError::executionFailed(QStringLiteral("Failed to start OAuth authentication session"))));
    }
}

// Token exchange -----------------------------------------------------------

QFuture<QString> MCPOAuthSignIn::exchangeCodeForToken(const QString &code, const QString &tokenEndpoint,
                                                      const QString &clientId, const QString &redirectUri,
                                                      const QString &codeVerifier)
{
    // Posts the code and the verifier as a form. Only HTTP 200 with an access_token string in a
    // JSON object succeeds; every other outcome fails the future with a message that begins
    // "Failed to exchange code for token: ".
    const QUrl url(tokenEndpoint, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty()) {
        return MCPFutures::failed<QString>(
            std::make_exception_ptr(LocalToolError::invalidParameter(QStringLiteral("token_endpoint"), tokenEndpoint)));
    }
    // The token endpoint given to performAuthorizationFlow is checked nowhere else, and this
    // request carries the code and the verifier.
    if (!isAllowedEndpoint(url))
        return MCPFutures::failed<QString>(refusedEndpoint(url));

    QNetworkRequest exchange = request(url);
    exchange.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    const QByteArray body = MCPRemoteService::formURLEncodedPairs({
                                                                      {QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
                                                                      {QStringLiteral("code"), code},
                                                                      {QStringLiteral("client_id"), clientId},
                                                                      {QStringLiteral("redirect_uri"), redirectUri},
                                                                      {QStringLiteral("code_verifier"), codeVerifier},
                                                                  })
                                .join(QLatin1Char('&'))
                                .toUtf8();
    qCInfo(lcMcp).noquote() << QStringLiteral("Exchanging authorization code for access token at %1").arg(MCPLog::url(url));
    // The code and the verifier stay out of the log; only the client id and the redirect address
    // are shown.
    qCInfo(lcMcp).noquote()
        << QStringLiteral("Token exchange parameters: grant_type=authorization_code, client_id=%1, redirect_uri=%2")
               .arg(clientId, redirectUri);

    auto promise = std::make_shared<QPromise<QString>>();
    promise->start();
    auto failed = [promise](const QString &failure) {
        qCCritical(lcMcp).noquote() << QStringLiteral("Token exchange network error: %1").arg(failure);
        promise->setException(std::make_exception_ptr(
            LocalToolError::executionFailed(QStringLiteral("Failed to exchange code for token: ") + failure)));
        promise->finish();
    };
    MCPFutures::whenFinished(
        send(exchange, body, true), this,
        [promise, failed](const Answer &answer) {
            if (!answer.status) {
                failed(answer.transportError);
                return;
            }
            const int status = *answer.status;
            qCInfo(lcMcp).noquote() << QStringLiteral("Token exchange response status: %1").arg(status);
            // A redirect counts as a failure too, because request() does not follow it.
            if (status != 200) {
                const QString shown = quotedBody(status, answer.body, QStringLiteral("Unknown error"));
                qCCritical(lcMcp).noquote() << QStringLiteral("Token exchange failed (HTTP %1): %2").arg(status).arg(shown);
                failed(LocalToolError::executionFailed(QStringLiteral("Token exchange failed (HTTP %1): %2").arg(status).arg(shown))
                           .errorDescription());
                return;
            }
            // The answer holds the token: only its size reaches the log.
            qCInfo(lcMcp).noquote() << QStringLiteral("Token exchange response body: <%1 bytes>").arg(answer.body.size());
            const QJsonDocument document = QJsonDocument::fromJson(answer.body);
            const QJsonValue token = document.object().value(QLatin1String("access_token"));
            if (!document.isObject() || !token.isString()) {
                const QString reason = QStringLiteral("no access_token text in a JSON object (%1 bytes)").arg(answer.body.size());
                qCCritical(lcMcp).noquote() << QStringLiteral("Invalid token response format: %1").arg(reason);
                failed(LocalToolError::executionFailed(QStringLiteral("Invalid token response: ") + reason).errorDescription());
                return;
            }
            qCInfo(lcMcp).noquote()
                << QStringLiteral("Successfully obtained access token: %1").arg(redacted(token.toString()));
            promise->addResult(token.toString());
            promise->finish();
        },
        [failed](std::exception_ptr error) { failed(readable(error)); });
    return promise->future();
}

// Requests -----------------------------------------------------------------

QNetworkRequest MCPOAuthSignIn::request(const QUrl &url) const
{
    QNetworkRequest request(url);
    // The transfer time-out fires after requestTimeoutMs with no data moving.
    request.setTransferTimeout(m_timing.requestTimeoutMs);
    // A redirect would take the body (the code and the verifier) elsewhere.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    return request;
}

// Sends a GET, or a POST of body when post is true, and always settles with an Answer instead of
// an error: an HTTP status with its body, or text in transportError.
QFuture<MCPOAuthSignIn::Answer> MCPOAuthSignIn::send(const QNetworkRequest &request, const QByteArray &body, bool post)
{
    auto promise = std::make_shared<QPromise<Answer>>();
    promise->start();
    QNetworkReply *reply = post ? m_network.post(request, body) : m_network.get(request);
    // The transfer time-out counts only silence: an answer that trickles in
    // gives up at the same time.
    auto *deadline = new QTimer(reply);
    // The timer is a child of the reply, so it is destroyed with the reply and cannot abort a
    // later request.
    deadline->setSingleShot(true);
    // Aborting ends the reply with OperationCanceledError, which the handler below reports as a
    // time-out.
    connect(deadline, &QTimer::timeout, reply, &QNetworkReply::abort);
    deadline->start(m_timing.requestTimeoutMs);
    connect(reply, &QNetworkReply::finished, this, [reply, promise] {
        // The reply, and the timer with it, is freed only after this handler returns, so reading
        // it here is still valid.
        reply->deleteLater();
        Answer answer;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const QNetworkReply::NetworkError error = reply->error();
        // Errors below 200 are the connection's own; above, the server answered.
        const bool transportFailed = error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied;
        // A 404 has a status and a content error (ContentNotFoundError lies above the limit), so
        // it becomes status 404 with its body. A refused connection has no status and leaves
        // status empty.
        if (status.isValid() && !transportFailed) {
            answer.status = status.toInt();
            answer.body = reply->readAll();
        } else if (error == QNetworkReply::OperationCanceledError) {
            answer.transportError = QStringLiteral("The request timed out.");
        } else {
            answer.transportError = reply->errorString();
        }
        promise->addResult(answer);
        promise->finish();
    });
    return promise->future();
}
