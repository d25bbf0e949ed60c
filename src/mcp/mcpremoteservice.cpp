/*
 * Runs the session's connections to remote MCP servers and publishes their state for the screens.
 * connectToIntegration starts one attempt per server name and takes a token from the store, or
 * through the sign-in provider, when the entry needs one. connectWithToken then builds a client
 * and, once it is connected, records it in m_connectedIntegrations and queues tool discovery: a
 * paged listing, with polling of the transport as fallback. Callbacks check the attempt's ended
 * flag or isCurrent, so answers for a cancelled attempt or a replaced client change nothing.
 * Custom entries live in QSettings, and a timer pings the connected clients.
 */
#include "mcp/mcpremoteservice.h"

#include "account/integrationkeychain.h"
#include "account/keychainmanager.h"
#include "agent/localtoolerror.h"
#include "mcp/authenticatedmcptransport.h"
#include "mcp/mcpauthorizationprovider.h"
#include "mcp/mcpclient.h"
#include "mcp/mcperror.h"
#include "mcp/mcpfutures.h"
#include "mcp/mcplog.h"
#include "mcp/mcpoauthcallbackrouter.h"
#include "mcp/mcpoauthsignin.h"
#include "mcp/mcpremotetool.h"
#include "platform/urlopener.h"

#include <QDeadlineTimer>
#include <QPromise>
#include <QSet>
#include <QSettings>
#include <QUrl>
#include <algorithm>

namespace {

// Quotes each name and joins them, so the names a and b become ["a", "b"]; quotes inside a name
// are left as they are.
QString namesText(const QStringList &names)
{
    QStringList quoted;
    quoted.reserve(names.size());
    for (const QString &name : names)
        quoted.append(QLatin1Char('"') + name + QLatin1Char('"'));
    return QLatin1Char('[') + quoted.join(QStringLiteral(", ")) + QLatin1Char(']');
}

bool isPlaceholder(const QString &toolName)
{
    // Matches the texts of connectingPlaceholder and noToolsPlaceholder by substring, so a real
    // tool whose name holds either phrase is treated as a placeholder too.
    return toolName.contains(QLatin1String("Connecting")) || toolName.contains(QLatin1String("No tools found"));
}

bool isWebSocketScheme(const QString &scheme)
{
    // The comparison is case-sensitive: connectWithToken and validateMCPServerURL lower-case the
    // scheme before calling it, while addCustomIntegration passes it as written.
    return scheme == QLatin1String("ws") || scheme == QLatin1String("wss");
}

QString webSocketRefusal()
{
    return QStringLiteral("WebSocket addresses (ws, wss) are not supported. Use the server's https or http address.");
}

// The text a log may hold about an error.
QString loggable(const std::exception_ptr &error)
{
    // Uses MCPError's log description first, then the text of any other standard exception;
    // anything else gets a fixed text.
    try {
        std::rethrow_exception(error);
    } catch (const MCPError &e) {
        return e.logDescription();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

// What a failed tool listing is logged as.
QString listingFailure(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const MCPError &e) {
        // A time-out gets a fixed text that names the call, and other MCPErrors get their log
        // description; any other error falls through to loggable.
        return e.kind() == MCPError::Kind::timeout ? QStringLiteral("client.listTools() timed out") : e.logDescription();
    } catch (...) {
    }
    return loggable(error);
}

QVariantMap configMap(const MCPRemoteConfig &config)
{
    // Has the same keys as toJson, but dateAdded stays a QDateTime for the screens rather than
    // text.
    return {
        {QStringLiteral("id"), config.id.toString(QUuid::WithoutBraces).toUpper()},
        {QStringLiteral("name"), config.name},
        {QStringLiteral("url"), config.url},
        {QStringLiteral("requiresAuth"), config.requiresAuth},
        {QStringLiteral("description"), config.description},
        {QStringLiteral("isCustom"), config.isCustom},
        {QStringLiteral("dateAdded"), config.dateAdded},
    };
}

// All pages of a server's tool list within one time budget; a cursor seen
// before ends the listing rather than going round for ever. When a later page
// fails, the tools of the pages before it are kept: done() hears that the
// list may be incomplete, and why.
void listAllTools(const std::shared_ptr<MCPClient> &client, QObject *context, int budgetMs,
                  std::function<void(QList<MCPTool>, std::exception_ptr incomplete)> done,
                  std::function<void(std::exception_ptr)> failed)
{
    // Shared state of one listing: the tools so far, how many pages have arrived, the cursors
    // already followed and the deadline of the budget.
    struct Listing {
        QList<MCPTool> tools;
        int pages = 0;
        QSet<QString> cursors;
        QDeadlineTimer deadline;
        std::function<void(std::optional<QString>)> next;
    };
    auto listing = std::make_shared<Listing>();
    listing->deadline = QDeadlineTimer(budgetMs);
    // next is stored inside the Listing, so it captures only a weak reference; a strong one would
    // make the listing own itself and never be freed.
    std::weak_ptr<Listing> weak = listing;
    listing->next = [weak, client, context, done, failed](std::optional<QString> cursor) {
        const std::shared_ptr<Listing> state = weak.lock();
        if (!state)
            return;
        // Each page gets what is left of the one budget, and at least 1 ms. With 30000 ms and a
        // first page that took 12000 ms, the second page is asked for with 18000 ms.
        const int remaining = int(qMax<qint64>(1, state->deadline.remainingTime()));
        MCPFutures::whenFinished(
            client->listTools(cursor, remaining), context,
            [state, done](const MCPToolsPage &page) {
                state->tools.append(page.tools);
                ++state->pages;
                // Stops on the last page or on a cursor already followed: a server that answers
                // cursor A, then B, then A again stops after the third page.
                if (!page.nextCursor || state->cursors.contains(*page.nextCursor)) {
                    done(state->tools, nullptr);
                    // Clearing next releases the captured client and callbacks once the listing
                    // has ended.
                    state->next = nullptr;
                    return;
                }
                state->cursors.insert(*page.nextCursor);
                state->next(page.nextCursor);
            },
            [state, done, failed](std::exception_ptr error) {
                // Once any page has arrived, a failure becomes a partial result; only a failure of
                // the first page reaches failed.
                if (state->pages > 0)
                    done(state->tools, error);
                else
                    failed(error);
                state->next = nullptr;
            });
    };
    // The continuation it waits on keeps the listing alive.
    listing->next(std::nullopt);
}

} // namespace

// Uses the process-wide keychain and the default timing.
MCPRemoteService::MCPRemoteService(QObject *parent) : MCPRemoteService(KeychainManager::shared(), Timing(), parent)
{
    // The sign-in in the user's browser; its redirect comes back through the
    // application's URL hand-off to the process-wide router.
    setAuthorizationProvider(std::make_unique<MCPOAuthSignIn>(MCPOAuthCallbackRouter::shared(), UrlOpener::desktop()));
}

MCPRemoteService::MCPRemoteService(KeychainManager &keychain, const Timing &timing, QObject *parent)
    : RemoteToolService(parent), m_keychain(keychain), m_tokens(keychain), m_timing(timing)
{
    // The stored custom list is read first, so the unreadable flag is settled before any add or
    // save can run.
    loadCustomIntegrations();
    // A member of the service: it stops when the service goes. It keeps the
    // service's cadence (every interval since creation) but waits while no
    // server is connected: an idle session is not woken for a check with
    // nothing to ask.
    m_age.start();
    // Only the interval is set here; followConnectionsWithHealthTimer starts and stops the timer
    // as connections come and go.
    m_healthTimer.setInterval(m_timing.healthIntervalMs);
    connect(&m_healthTimer, &QTimer::timeout, this, [this] {
        // followConnectionsWithHealthTimer starts the timer with a shortened first interval to
        // keep the cadence, so the first firing puts the full interval back.
        if (m_healthTimer.interval() != m_timing.healthIntervalMs)
            m_healthTimer.setInterval(m_timing.healthIntervalMs);
        performHealthCheck();
    });
}

MCPRemoteService::~MCPRemoteService()
{
    // The session ends: every sign-in still waiting fails, and no redirect
    // that comes later finds it.
    m_authorization.reset();
    m_healthTimer.stop();
    // Connections end with the session.
    for (const MCPConnection &connection : std::as_const(m_connectedIntegrations)) {
        if (connection.client) {
            // The client's signals are cut first, so closing it does not call handleConnectionLost
            // on a service that is being destroyed.
            QObject::disconnect(connection.client.get(), nullptr, this, nullptr);
            connection.client->disconnect();
        }
    }
}

void MCPRemoteService::setAuthorizationProvider(std::unique_ptr<MCPAuthorizationProvider> provider)
{
    // A null provider makes authorizeAndStore fail with authorizationRequired, which failConnect
    // reports as sign-in not being available.
    m_authorization = std::move(provider);
}

// Besides letters, digits and "-._~", these need no encoding in a query or a
// form body; "&", "=", "+" and the blank do.
static const QByteArray formSafe = QByteArrayLiteral("!$'()*,;:@/?");

// Each key and value is percent-encoded on its own and joined by "="; the pairs come back
// unjoined. A value "a b&c" becomes "a%20b%26c", so it cannot split its pair.
QStringList MCPRemoteService::formURLEncodedPairs(const QList<QPair<QString, QString>> &fields)
{
    QStringList pairs;
    pairs.reserve(fields.size());
    for (const auto &[key, value] : fields)
        pairs.append(QString::fromLatin1(QUrl::toPercentEncoding(key, formSafe) + '='
                                         + QUrl::toPercentEncoding(value, formSafe)));
    return pairs;
}

QString MCPRemoteService::connectingPlaceholder(const QString &name)
{
    // Its "Connecting" prefix is what isPlaceholder, and through it remoteTools, uses to skip it.
    return QStringLiteral("Connecting to %1...").arg(name);
}

QString MCPRemoteService::noToolsPlaceholder()
{
    // Contains "No tools found", which isPlaceholder recognises.
    return QStringLiteral("Connected - No tools found");
}

bool MCPRemoteService::isCurrent(const QString &name, const MCPClient *client) const
{
    // Compares the client pointer as well as the name, so a callback from a client that was
    // replaced or removed gets false.
    const auto it = m_connectedIntegrations.constFind(name);
    return it != m_connectedIntegrations.constEnd() && it->client.get() == client;
}

void MCPRemoteService::setStatus(const QString &name, bool healthy)
{
    const auto it = m_connectionStatus.constFind(name);
    // Emits only on a change; the first status set for a name always emits.
    if (it != m_connectionStatus.constEnd() && *it == healthy)
        return;
    m_connectionStatus.insert(name, healthy);
    Q_EMIT connectionStatusChanged();
}

// Connecting --------------------------------------------------------------

struct MCPRemoteService::Attempt
{
    QString name;
    // One promise per attempt: a second connect for the same name returns this future instead of
    // starting anew.
    QPromise<void> promise;
    std::shared_ptr<MCPClient> client; // once it is made
    // Set once by finishAttempt and never cleared; each later callback of the attempt checks it
    // and then does nothing.
    bool ended = false;
};

bool MCPRemoteService::finishAttempt(const AttemptPtr &attempt)
{
    // Returns false when the attempt has already ended, so its promise is settled by exactly one
    // caller.
    if (attempt->ended)
        return false;
    attempt->ended = true;
    // Removes the map entry only while it is still this attempt, so any newer attempt of the same
    // name stays.
    if (m_attempts.value(attempt->name) == attempt)
        m_attempts.remove(attempt->name);
    if (m_isConnecting.remove(attempt->name))
        Q_EMIT isConnectingChanged();
    return true;
}

void MCPRemoteService::cancelOAuthAuthentication(const QString &name)
{
    // Only a running attempt is ended here, and its promise fails with the cancellation error.
    if (const AttemptPtr attempt = m_attempts.value(name); attempt && finishAttempt(attempt)) {
        // The user stopped it: not a failure of the server, nothing to show.
        // Whatever the attempt still receives (a token, an answer) is dropped.
        qCInfo(lcMcp).noquote() << QStringLiteral("Connection to %1 was cancelled").arg(name);
        attempt->promise.setException(
            std::make_exception_ptr(LocalToolError::executionFailed(QStringLiteral("OAuth authentication was canceled"))));
        attempt->promise.finish();
        // exchange clears the attempt's client, so no later path disconnects it a second time.
        if (const std::shared_ptr<MCPClient> client = std::exchange(attempt->client, nullptr)) {
            QObject::disconnect(client.get(), nullptr, this, nullptr);
            client->disconnect();
        }
    }
    // The provider is told even when there is no attempt, so a sign-in started through
    // handleOAuthAuthentication can be cancelled too.
    if (m_authorization)
        m_authorization->cancel(name);
}

QFuture<void> MCPRemoteService::connectToIntegration(const MCPRemoteConfig &config)
{
    const QString name = config.name;
    if (m_isConnecting.contains(name)) {
        qCWarning(lcMcp).noquote() << QStringLiteral("Connection to %1 already in progress, skipping").arg(name);
        // The caller learns the real outcome, not an early success.
        const AttemptPtr pending = m_attempts.value(name);
        // With no recorded attempt, the caller gets a future that has already finished.
        return pending ? pending->promise.future() : QtFuture::makeReadyFuture();
    }
    const auto existing = m_connectedIntegrations.constFind(name);
    // Only a live connection cuts this short; a record whose stream was lost (isConnected false)
    // is connected again and replaced.
    if (existing != m_connectedIntegrations.constEnd() && existing->isConnected) {
        qCInfo(lcMcp).noquote() << QStringLiteral("%1 is already connected").arg(name);
        return QtFuture::makeReadyFuture();
    }

    // Marked and recorded before any asynchronous step, so a second call made in the meantime is
    // caught by the check above.
    m_isConnecting.insert(name);
    Q_EMIT isConnectingChanged();
    qCInfo(lcMcp).noquote() << QStringLiteral("Attempting to connect to MCP integration: %1").arg(name);

    auto attempt = std::make_shared<Attempt>();
    attempt->name = name;
    attempt->promise.start();
    const QFuture<void> future = attempt->promise.future();
    m_attempts.insert(name, attempt);

    // There are three paths: no sign-in needed, a stored token, or the browser sign-in followed by
    // a fresh read of the store.
    if (!config.requiresAuth) {
        connectWithToken(config, std::nullopt, attempt);
        return future;
    }
    if (const std::optional<QString> token = m_tokens.token(config)) {
        qCInfo(lcMcp).noquote() << QStringLiteral("Using existing stored OAuth token for %1.").arg(name);
        connectWithToken(config, token, attempt);
        return future;
    }
    qCInfo(lcMcp).noquote() << QStringLiteral("No stored token found for %1, initiating OAuth flow.").arg(name);
    MCPFutures::whenFinished(
        authorizeAndStore(config, attempt), this,
        [this, config, attempt](const QString &) {
            // Cancelled while the user was in the browser: cancelOAuthAuthentication has already
            // settled the promise.
            if (attempt->ended)
                return;
            // What counts is what was stored, for this server's origin.
            const std::optional<QString> token = m_tokens.token(config);
            if (!token) {
                qCCritical(lcMcp).noquote()
                    << QStringLiteral("OAuth flow completed for %1 but token still not found in the keyring.").arg(config.name);
                // Reported as an authentication error at the authorization stage, which makes
                // failConnect clear the stored token and ask for a new sign-in.
                failConnect(config, Stage::authorization,
                            std::make_exception_ptr(MCPError::internal(
                                MCPError::Kind::authentication,
                                QStringLiteral("OAuth authentication failed to provide a token for %1.").arg(config.name))),
                            attempt);
                return;
            }
            qCInfo(lcMcp).noquote() << QStringLiteral("OAuth flow completed and token acquired for %1.").arg(config.name);
            connectWithToken(config, token, attempt);
        },
        [this, config, attempt](std::exception_ptr error) { failConnect(config, Stage::authorization, error, attempt); });
    return future;
}

void MCPRemoteService::connectWithToken(const MCPRemoteConfig &config, const std::optional<QString> &token,
                                        const AttemptPtr &attempt)
{
    const QString name = config.name;
    // Addresses reach logs and texts without user info, query or fragment:
    // a query may carry a key.
    if (!config.url.contains(QLatin1String("/sse"))) {
        failConnect(config, Stage::connection,
                    std::make_exception_ptr(LocalToolError::executionFailed(
                        QStringLiteral("Unsupported MCP server URL format: %1. Must contain '/sse'.")
                            .arg(MCPLog::address(config.url)))),
                    attempt);
        return;
    }
    const QUrl url(config.url, QUrl::StrictMode);
    // Strict parsing refuses malformed text, and a missing scheme is refused as well; both fail as
    // an invalid "url" parameter.
    if (!url.isValid() || url.scheme().isEmpty()) {
        failConnect(config, Stage::connection,
                    std::make_exception_ptr(
                        LocalToolError::invalidParameter(QStringLiteral("url"), MCPLog::address(config.url))),
                    attempt);
        return;
    }
    if (isWebSocketScheme(url.scheme().toLower())) {
        failConnect(config, Stage::connection, std::make_exception_ptr(LocalToolError::executionFailed(webSocketRefusal())),
                    attempt);
        return;
    }

    if (config.requiresAuth)
        qCInfo(lcMcp).noquote() << QStringLiteral("Using AuthenticatedMCPTransport with Bearer token for %1.").arg(name);
    else
        qCInfo(lcMcp).noquote()
            << QStringLiteral("Using custom AuthenticatedMCPTransport in unauthenticated mode for %1.").arg(name);
    // The token is passed only when the entry requires sign-in, even if one was given.
    auto *transport = new AuthenticatedMCPTransport(url, config.requiresAuth ? token : std::nullopt, &m_network);
    // The transport and the client get the same per-request time-out.
    transport->setRequestTimeout(m_timing.requestTimeoutMs);
    // A client may be let go from inside its own signal: it goes once that is over.
    std::shared_ptr<MCPClient> client(
        new MCPClient(QString::fromLatin1(clientName), QString::fromLatin1(clientVersion), transport),
        [](MCPClient *c) { c->deleteLater(); });
    client->setRequestTimeout(m_timing.requestTimeoutMs);
    // Kept on the attempt until it connects, so cancelOAuthAuthentication can close a client that
    // is still connecting.
    attempt->client = client;
    qCInfo(lcMcp).noquote() << QStringLiteral("Connecting to MCP server at: %1").arg(MCPLog::url(url));

    MCPFutures::whenFinished(
        client->connect(), this,
        [this, config, client, attempt] {
            const QString name = config.name;
            if (attempt->ended) {
                // Cancelled, or its server removed, while it connected.
                client->disconnect();
                return;
            }
            // From here the client belongs to the connection record, not to the attempt.
            attempt->client = nullptr;
            qCInfo(lcMcp).noquote() << QStringLiteral("MCP client connected successfully to %1").arg(name);
            // An earlier record of this name, such as one whose stream was lost, is closed and
            // replaced; its signals are cut first so its closing reports nothing.
            if (const auto old = m_connectedIntegrations.constFind(name);
                old != m_connectedIntegrations.constEnd() && old->client) {
                QObject::disconnect(old->client.get(), nullptr, this, nullptr);
                old->client->disconnect();
            }
            // The new record starts with the connecting placeholder as its only tool name, until
            // discovery publishes the real list.
            m_connectedIntegrations.insert(name, MCPConnection{config, true, {connectingPlaceholder(name)}, {}, client});
            followConnectionsWithHealthTimer();
            Q_EMIT connectedIntegrationsChanged();
            m_availableTools.insert(name, {connectingPlaceholder(name)});
            Q_EMIT availableToolsChanged();
            setStatus(name, true);
            // Only the raw pointer is captured, for isCurrent to compare, so a lost stream of a
            // replaced client is ignored.
            connect(client.get(), &MCPClient::closed, this,
                    [this, name, raw = client.get()](const QString &reason) { handleConnectionLost(name, raw, reason); });
            // The stream may have ended before this ran.
            if (!client->isConnected())
                QMetaObject::invokeMethod(this, [this, name, raw = client.get()] {
                    handleConnectionLost(name, raw, QStringLiteral("the stream ended right after connecting"));
                }, Qt::QueuedConnection);
            qCInfo(lcMcp).noquote() << QStringLiteral("Connection established to %1, attempting to list tools...").arg(name);
            // Queued, so discovery starts only after this callback has returned and the attempt
            // has finished.
            QMetaObject::invokeMethod(this, [this, config, client] { discoverTools(config, client); }, Qt::QueuedConnection);
            qCInfo(lcMcp).noquote()
                << QStringLiteral("Successfully connected to %1 - tool discovery (hybrid approach) running in background").arg(name);
            // Ended before the promise finishes, so a caller reacting to the future already sees
            // the name gone from isConnecting.
            finishAttempt(attempt);
            attempt->promise.finish();
        },
        [this, config, attempt](std::exception_ptr error) { failConnect(config, Stage::connection, error, attempt); });
}

void MCPRemoteService::failConnect(const MCPRemoteConfig &config, Stage stage, std::exception_ptr error,
                                   const AttemptPtr &attempt)
{
    // A cancelled attempt has already ended and told its caller.
    if (attempt->ended)
        return;
    // Drops the attempt's hold on a client that never connected.
    attempt->client = nullptr;
    const QString name = config.name;
    qCCritical(lcMcp).noquote() << QStringLiteral("Failed to connect to %1: %2").arg(name, loggable(error));
    // The server is marked unhealthy whatever the cause.
    setStatus(name, false);

    // Decided by what failed, never by words in the text: an address that
    // holds "401" or "oauth" deletes nothing.
    std::optional<MCPError::Kind> kind;
    bool addressRefused = false;
    try {
        std::rethrow_exception(error);
    } catch (const MCPError &e) {
        kind = e.kind();
    } catch (const LocalToolError &e) {
        // Only an invalid "url" parameter counts as a refused address; such errors come from the
        // address checks in authorizeAndStore and connectWithToken.
        addressRefused = e.kind() == LocalToolError::Kind::invalidParameter && e.payload() == QLatin1String("url");
    } catch (...) {
    }
    const bool unreachable = kind == MCPError::Kind::network;
    const bool timedOut = kind == MCPError::Kind::timeout;
    // Whatever else keeps the sign-in from giving a token is an
    // authentication failure.
    const bool signInFailed = stage == Stage::authorization && !addressRefused && !unreachable && !timedOut;
    QString message;
    // Checked first, so even an entry that requires auth keeps its token when no sign-in is
    // available.
    if (kind == MCPError::Kind::authorizationRequired) {
        message = QStringLiteral("OAuth authentication required for %1. Signing in to this server is not available yet.")
                      .arg(name);
    } else if (config.requiresAuth && (signInFailed || kind == MCPError::Kind::authentication)) {
        m_tokens.remove(name);
        qCCritical(lcMcp).noquote()
            << QStringLiteral("Authentication failed for %1. Token cleared. User will need to reconnect.").arg(name);
        message = QStringLiteral("Authentication failed. Please try connecting again to re-authenticate.");
    } else if (unreachable) {
        message = QStringLiteral("Cannot reach the MCP server. Check if the URL is correct and the server is running.");
    } else {
        // A time-out says what was not answered, and for how long.
        message = QStringLiteral("Connection failed: ") + describeError(error);
    }
    // Ended before the exception is set, so isConnecting is already cleared when the caller hears
    // of the failure.
    finishAttempt(attempt);
    attempt->promise.setException(std::make_exception_ptr(LocalToolError::executionFailed(message)));
    attempt->promise.finish();
}

void MCPRemoteService::handleConnectionLost(const QString &name, const MCPClient *client, const QString &reason)
{
    // A connection that was replaced or removed reports nothing here.
    if (!isCurrent(name, client))
        return;
    // isCurrent has shown the entry exists, so operator[] creates nothing here.
    MCPConnection &connection = m_connectedIntegrations[name];
    if (!connection.isConnected)
        return;
    qCWarning(lcMcp).noquote() << QStringLiteral("Connection to %1 was lost: %2")
                                      .arg(name, reason.isEmpty() ? QStringLiteral("closed") : reason);
    // The record stays with its tools, so the screens still show it; remoteTools skips it while
    // isConnected is false, and connectToIntegration will connect it again.
    connection.isConnected = false;
    followConnectionsWithHealthTimer();
    Q_EMIT connectedIntegrationsChanged();
    setStatus(name, false);
    notifyToolsChanged();
}

void MCPRemoteService::disconnectFromIntegration(const QString &name)
{
    const auto it = m_connectedIntegrations.constFind(name);
    if (it == m_connectedIntegrations.constEnd())
        return;
    qCInfo(lcMcp).noquote() << QStringLiteral("Disconnecting from MCP integration: %1").arg(name);
    // Copied before the erase, so the client can still be closed after its record is gone.
    const std::shared_ptr<MCPClient> client = it->client;
    m_connectedIntegrations.remove(name);
    followConnectionsWithHealthTimer();
    Q_EMIT connectedIntegrationsChanged();
    m_availableTools.remove(name);
    Q_EMIT availableToolsChanged();
    // Unlike setStatus this always emits, and the name keeps an entry set to false.
    m_connectionStatus.insert(name, false);
    Q_EMIT connectionStatusChanged();
    // The event stream closes with it.
    if (client) {
        QObject::disconnect(client.get(), nullptr, this, nullptr);
        client->disconnect();
    }
    notifyToolsChanged();
    qCInfo(lcMcp).noquote() << QStringLiteral("Disconnected from %1").arg(name);
}

// Tool discovery ----------------------------------------------------------

void MCPRemoteService::discoverTools(const MCPRemoteConfig &config, const std::shared_ptr<MCPClient> &client)
{
    const QString name = config.name;
    qCInfo(lcMcp).noquote() << QStringLiteral("Starting background tool discovery for %1").arg(name);
    qCInfo(lcMcp).noquote() << QStringLiteral("Attempting client.listTools() for %1...").arg(name);
    // The listing time-out is one budget shared by all pages.
    listAllTools(
        client, this, m_timing.listToolsTimeoutMs,
        [this, config, client](const QList<MCPTool> &tools, std::exception_ptr incomplete) {
            const QString name = config.name;
            if (incomplete) {
                qCWarning(lcMcp).noquote()
                    << QStringLiteral("client.listTools() for %1 stopped after %2 tools: %3. The tool list may be incomplete.")
                           .arg(name)
                           .arg(tools.size())
                           .arg(listingFailure(incomplete));
            }
            // An empty list, even a successful one, falls back to polling the transport's
            // discovered tools.
            if (tools.isEmpty()) {
                qCInfo(lcMcp).noquote()
                    << QStringLiteral("client.listTools() for %1 returned successfully but with 0 tools.").arg(name);
                pollTransport(config, client, 1);
                return;
            }
            QStringList names;
            for (const MCPTool &tool : tools)
                names.append(tool.name);
            qCInfo(lcMcp).noquote() << QStringLiteral("Successfully fetched %1 tools via client.listTools() for %2: %3")
                                           .arg(tools.size())
                                           .arg(name, namesText(names));
            // A partial list is still published, flagged as incomplete.
            publishFull(config, client, tools, incomplete != nullptr);
        },
        [this, config, client](std::exception_ptr error) {
            qCWarning(lcMcp).noquote()
                << QStringLiteral("client.listTools() for %1 failed or timed out: %2. Will attempt fallback to transport "
                                  "discovery.")
                       .arg(config.name, listingFailure(error));
            pollTransport(config, client, 1);
        });
}

void MCPRemoteService::pollTransport(const MCPRemoteConfig &config, const std::shared_ptr<MCPClient> &client,
                                     int attempt)
{
    const QString name = config.name;
    // attempt counts from 1, and the fallback notice is logged only on the first.
    if (attempt == 1) {
        qCInfo(lcMcp).noquote()
            << QStringLiteral("Falling back to polling AuthenticatedMCPTransport for discovered tools for %1.").arg(name);
    }
    const auto *transport = qobject_cast<const AuthenticatedMCPTransport *>(client->transport());
    // A client whose transport is not an AuthenticatedMCPTransport yields no names, and after the
    // last attempt it gets the no-tools placeholder.
    const QStringList names = transport ? transport->discoveredTools() : QStringList();
    qCInfo(lcMcp).noquote() << QStringLiteral("Polling transport attempt %1/%2: Transport has %3 tools for %4")
                                   .arg(attempt)
                                   .arg(m_timing.pollAttempts)
                                   .arg(names.size())
                                   .arg(name);
    if (!names.isEmpty()) {
        qCInfo(lcMcp).noquote() << QStringLiteral("Successfully populated tools from transport for %1: %2 tools: %3")
                                       .arg(name)
                                       .arg(names.size())
                                       .arg(namesText(names));
        publishFinal(config, client, names);
        return;
    }
    // With pollAttempts 5 and pollIntervalMs 1000, the transport is read five times over about
    // four seconds before the empty result is published.
    if (attempt >= m_timing.pollAttempts) {
        publishFinal(config, client, {});
        return;
    }
    // The service is the context, so pending polls stop with it; the captured client stays alive
    // until the last poll.
    QTimer::singleShot(m_timing.pollIntervalMs, this,
                       [this, config, client, attempt] { pollTransport(config, client, attempt + 1); });
}

void MCPRemoteService::publishFull(const MCPRemoteConfig &config, const std::shared_ptr<MCPClient> &client,
                                   const QList<MCPTool> &tools, bool incomplete)
{
    const QString name = config.name;
    // A newer connection of the same name keeps its own record and tools.
    if (!isCurrent(name, client.get()))
        return;
    QStringList names;
    for (const MCPTool &tool : tools)
        names.append(tool.name);
    // isCurrent has shown the entry exists.
    MCPConnection &connection = m_connectedIntegrations[name];
    connection.toolNames = names;
    connection.tools = tools;
    // The full records, schemas included, are what remoteTools hands to each MCPRemoteTool.
    connection.toolListIncomplete = incomplete;
    Q_EMIT connectedIntegrationsChanged();
    m_availableTools.insert(name, names);
    Q_EMIT availableToolsChanged();
    notifyToolsChanged();
    qCInfo(lcMcp).noquote()
        << QStringLiteral("Updated %1 with %2 full tool objects including schemas").arg(name).arg(tools.size());
}

void MCPRemoteService::publishFinal(const MCPRemoteConfig &config, const std::shared_ptr<MCPClient> &client,
                                    const QStringList &names)
{
    const QString name = config.name;
    if (!isCurrent(name, client.get())) {
        qCWarning(lcMcp).noquote()
            << QStringLiteral("Connection object for %1 was unexpectedly nil when attempting to update UI with final tool list.")
                   .arg(name);
        return;
    }
    // An empty list becomes the no-tools placeholder, which remoteTools then skips.
    QStringList published = names;
    if (published.isEmpty()) {
        qCWarning(lcMcp).noquote()
            << QStringLiteral("No tools discovered for %1 by any method. UI will show 'No tools found'.").arg(name);
        published = {noToolsPlaceholder()};
    } else {
        qCInfo(lcMcp).noquote() << QStringLiteral("Final tool list for %1 for UI: %2 tools: %3")
                                       .arg(name)
                                       .arg(names.size())
                                       .arg(namesText(names));
    }
    MCPConnection &connection = m_connectedIntegrations[name];
    connection.toolNames = published;
    // Names from the transport carry no records, so earlier full tools are dropped and each
    // MCPRemoteTool gets none.
    connection.tools.clear();
    connection.toolListIncomplete = false;
    Q_EMIT connectedIntegrationsChanged();
    m_availableTools.insert(name, published);
    Q_EMIT availableToolsChanged();
    qCInfo(lcMcp).noquote() << QStringLiteral("Updated UI for %1 with final tool list.").arg(name);
    notifyToolsChanged();
    qCInfo(lcMcp).noquote() << QStringLiteral("Notified onToolsChanged callback for %1").arg(name);
}

QList<std::shared_ptr<LocalTool>> MCPRemoteService::remoteTools() const
{
    QList<std::shared_ptr<LocalTool>> tools;
    // Records which server took each identifier, to tell a clash between two servers apart from
    // one server listing a tool twice.
    QHash<QString, QString> owners; // identifier -> server
    for (auto it = m_connectedIntegrations.constBegin(); it != m_connectedIntegrations.constEnd(); ++it) {
        const MCPConnection &connection = it.value();
        if (!connection.isConnected)
            continue;
        const QString &server = it.key();
        for (const QString &toolName : connection.toolNames) {
            // Placeholders are shown on screen but never become tools.
            if (isPlaceholder(toolName))
                continue;
            // If "Foo" and "foo" both list "search" and map to one identifier, the server met
            // first in this loop keeps it, and the other gets it with "_2" appended, or "_3" if
            // that is taken too.
            QString identifier = MCPRemoteTool::identifierFor(server, toolName);
            // Two servers whose names differ only in letter case would share
            // identifiers: the later one's tools get a numbered one.
            for (int n = 2; owners.contains(identifier) && owners.value(identifier) != server; ++n)
                identifier = MCPRemoteTool::identifierFor(server, toolName) + QStringLiteral("_%1").arg(n);
            if (owners.contains(identifier))
                continue; // the same tool listed twice
            owners.insert(identifier, server);
            std::optional<MCPTool> record;
            // Linear search by name; there is no record when only transport names were published.
            for (const MCPTool &tool : connection.tools) {
                if (tool.name == toolName) {
                    record = tool;
                    break;
                }
            }
            tools.append(std::make_shared<MCPRemoteTool>(identifier, server, toolName, record, connection.client));
        }
    }
    return tools;
}

// Custom servers ----------------------------------------------------------

void MCPRemoteService::addCustomIntegration(const QString &name, const QString &url, bool requiresAuth,
                                            const QString &description)
{
    // Added now, it would be gone at the next start.
    if (m_storedListUnreadable)
        throw LocalToolError::executionFailed(unreadableListText());
    // Parsed the same strict way as in connectWithToken.
    const QUrl parsed(url, QUrl::StrictMode);
    // As written: the parser would lower-case it.
    const QString scheme = parsed.scheme().isEmpty() ? QString() : url.section(QLatin1Char(':'), 0, 0);
    if (!parsed.isValid()
        || !(scheme == QLatin1String("https") || scheme == QLatin1String("http") || isWebSocketScheme(scheme)))
        throw LocalToolError::invalidParameter(QStringLiteral("url"), url);
    if (isWebSocketScheme(scheme))
        throw LocalToolError::executionFailed(webSocketRefusal());
    // "linear" is Linear too: a name that differs only in letter case would
    // share the preset's tool names, and read like it to the user.
    auto taken = [&name](const QList<MCPRemoteConfig> &configs) {
        return std::any_of(configs.cbegin(), configs.cend(), [&name](const MCPRemoteConfig &c) {
            return c.name.compare(name, Qt::CaseInsensitive) == 0;
        });
    };
    // Compared ignoring case, against presets and custom entries alike.
    if (taken(MCPRemoteConfig::prebuiltIntegrations()) || taken(m_customIntegrations))
        throw LocalToolError::executionFailed(QStringLiteral("An integration with the name '%1' already exists").arg(name));

    // A new entry always gets a fresh id, isCustom true and the current UTC time.
    m_customIntegrations.append(
        MCPRemoteConfig{QUuid::createUuid(), name, url, requiresAuth, description, true, QDateTime::currentDateTimeUtc()});
    Q_EMIT customIntegrationsChanged();
    saveCustomIntegrations();
    qCInfo(lcMcp).noquote() << QStringLiteral("Added custom MCP integration: %1 at %2").arg(name, MCPLog::url(parsed));
}

void MCPRemoteService::removeCustomIntegration(const MCPRemoteConfig &entry)
{
    // A copy: the entry may be one of the list's own.
    const MCPRemoteConfig config = entry;
    // Presets are never removed.
    if (!config.isCustom)
        return;
    // A connect still under way ends here: a sign-in finished later stores
    // nothing, an answer that comes later connects nothing.
    if (m_isConnecting.contains(config.name))
        cancelOAuthAuthentication(config.name);
    if (m_connectedIntegrations.contains(config.name))
        disconnectFromIntegration(config.name);
    // Matched by id, not by name.
    const qsizetype removed = m_customIntegrations.removeIf([&config](const MCPRemoteConfig &c) { return c.id == config.id; });
    if (removed > 0)
        Q_EMIT customIntegrationsChanged();
    // Saved even when nothing matched.
    saveCustomIntegrations();
    // The server's token goes with it: a later server of that name starts afresh.
    m_tokens.remove(config.name);
    qCInfo(lcMcp).noquote() << QStringLiteral("Removed custom MCP integration: %1").arg(config.name);
}

void MCPRemoteService::loadCustomIntegrations()
{
    // Default-constructed QSettings, the same store saveCustomIntegrations writes to.
    QSettings settings;
    const QString key = QString::fromLatin1(customIntegrationsKey);
    // With no key yet, the list stays empty and the unreadable flag stays as it was.
    if (!settings.contains(key))
        return;
    const QVariant value = settings.value(key);
    // Accepts the value as bytes or as text; saveCustomIntegrations writes text.
    const QByteArray json = value.typeId() == QMetaType::QByteArray ? value.toByteArray() : value.toString().toUtf8();
    QString problem;
    const std::optional<QList<MCPRemoteConfig>> configs = MCPRemoteConfig::decodeList(json, &problem);
    if (!configs) {
        qCCritical(lcMcp).noquote() << QStringLiteral("Failed to load custom integrations: %1").arg(problem);
        // From here on saves are refused, so the unreadable value stays in the settings until
        // startNewCustomList moves it aside.
        setStoredListUnreadable(true);
        if (!m_customIntegrations.isEmpty()) {
            m_customIntegrations.clear();
            Q_EMIT customIntegrationsChanged();
        }
        return;
    }
    // A successful read clears the flag and lets saves run again.
    setStoredListUnreadable(false);
    m_customIntegrations = *configs;
    Q_EMIT customIntegrationsChanged();
    qCInfo(lcMcp).noquote() << QStringLiteral("Loaded %1 custom MCP integrations").arg(m_customIntegrations.size());
}

QString MCPRemoteService::unreadableListText()
{
    // Names the settings file, so the user can find it.
    return QStringLiteral("The list of your custom MCP servers in %1 could not be read. Changes to your servers cannot "
                          "be saved until the file is mended or moved away, or a new list is started (the unreadable "
                          "one is kept beside it).")
        .arg(QSettings().fileName());
}

void MCPRemoteService::setStoredListUnreadable(bool unreadable)
{
    if (m_storedListUnreadable == unreadable)
        return;
    m_storedListUnreadable = unreadable;
    Q_EMIT customListUnreadableChanged();
}

bool MCPRemoteService::startNewCustomList()
{
    // Acts only while the list is unreadable; otherwise nothing is touched and false is returned.
    if (!m_storedListUnreadable)
        return false;
    QSettings settings;
    const QString key = QString::fromLatin1(customIntegrationsKey);
    const QString aside = QString::fromLatin1(unreadableCustomIntegrationsKey);
    // An earlier list set aside is kept too: nothing the user had is lost.
    QString target = aside;
    // Takes the first free key among the set-aside key and that key with 2, 3 and so on appended.
    for (int n = 2; settings.contains(target); ++n)
        target = aside + QString::number(n);
    // The raw stored value is copied unchanged before the main key is removed.
    settings.setValue(target, settings.value(key));
    settings.remove(key);
    // Written out at once, so the set-aside copy exists before the new list is saved.
    settings.sync();
    qCWarning(lcMcp).noquote() << QStringLiteral("Set the unreadable custom integrations aside as %1 and started a new list")
                                      .arg(target);
    setStoredListUnreadable(false);
    // Writes the current list, empty after a failed load, under the main key.
    saveCustomIntegrations();
    return true;
}

void MCPRemoteService::saveCustomIntegrations()
{
    if (m_storedListUnreadable) {
        // Overwriting would lose every server of the stored list for good.
        qCCritical(lcMcp).noquote() << QStringLiteral(
            "Failed to save custom integrations: the stored list could not be read and is kept as it was");
        return;
    }
    // Stored as compact JSON text; loadCustomIntegrations reads it back as text or as bytes.
    QSettings().setValue(QString::fromLatin1(customIntegrationsKey),
                         QString::fromUtf8(MCPRemoteConfig::encodeList(m_customIntegrations)));
    qCInfo(lcMcp).noquote() << QStringLiteral("Saved %1 custom MCP integrations").arg(m_customIntegrations.size());
}

// Health ------------------------------------------------------------------

QFuture<void> MCPRemoteService::checkConnectionHealth()
{
    // On request: every record that is not live is reported, and passes are logged at info level.
    return checkHealth(true);
}

QFuture<void> MCPRemoteService::performHealthCheck()
{
    // Timed check: only records that still claim a connection are reported as failed, and passes
    // are logged at debug level.
    return checkHealth(false);
}

void MCPRemoteService::followConnectionsWithHealthTimer()
{
    const bool anyConnected = std::any_of(m_connectedIntegrations.cbegin(), m_connectedIntegrations.cend(),
                                          [](const MCPConnection &connection) { return connection.isConnected; });
    // Nothing to do when the timer's state already matches whether any server is connected.
    if (anyConnected == m_healthTimer.isActive())
        return;
    if (!anyConnected) {
        m_healthTimer.stop();
        return;
    }
    // The next firing falls where it would have, had the timer never waited.
    const qint64 interval = std::max(1, m_timing.healthIntervalMs);
    m_healthTimer.start(int(interval - m_age.elapsed() % interval));
}

QFuture<void> MCPRemoteService::checkHealth(bool onRequest)
{
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    // Counts the pings still waiting plus one for the loop itself, so the promise cannot finish
    // while pings are still being added.
    auto waiting = std::make_shared<int>(0);
    auto oneDone = [promise, waiting] {
        if (--*waiting == 0)
            promise->finish();
    };
    // The connections as they stood when the check began.
    const QMap<QString, MCPConnection> connections = m_connectedIntegrations;
    *waiting = 1;
    for (auto it = connections.constBegin(); it != connections.constEnd(); ++it) {
        const QString name = it.key();
        const std::shared_ptr<MCPClient> client = it->client;
        // A record marked connected whose client has closed counts as failed; a record already
        // marked as lost is reported only when the check was asked for.
        if (!it->isConnected || !client || !client->isConnected()) {
            if (onRequest || it->isConnected) {
                qCWarning(lcMcp).noquote() << QStringLiteral("Health check failed for %1").arg(name);
                setStatus(name, false);
            }
            continue;
        }
        // A ping still waiting (a slow server, checks close together) is
        // waited for, not sent again.
        QFuture<void> ping = m_pings.value(client.get());
        if (!m_pings.contains(client.get())) {
            ping = client->ping();
            m_pings.insert(client.get(), ping);
            MCPFutures::whenFinished(
                ping, this, [this, raw = client.get()] { m_pings.remove(raw); },
                [this, raw = client.get()](std::exception_ptr) { m_pings.remove(raw); });
        }
        ++*waiting;
        auto passed = [this, name, client, onRequest] {
            // A pass counts only for a client that is still current and connected when its ping
            // ends.
            if (isCurrent(name, client.get()) && m_connectedIntegrations.value(name).isConnected) {
                if (onRequest)
                    qCInfo(lcMcp).noquote() << QStringLiteral("Health check passed for %1").arg(name);
                else
                    qCDebug(lcMcp).noquote() << QStringLiteral("Health check passed for %1").arg(name);
                setStatus(name, true);
            }
        };
        MCPFutures::whenFinished(
            ping, this,
            [passed, oneDone] {
                passed();
                oneDone();
            },
            [this, name, client, passed, oneDone](std::exception_ptr error) {
                bool answered = false;
                try {
                    std::rethrow_exception(error);
                } catch (const MCPError &e) {
                    // Only the server error kind counts as an answer; a time-out or a broken
                    // stream does not.
                    answered = e.kind() == MCPError::Kind::server;
                } catch (...) {
                }
                // An error reply is an answer: the server is there, only
                // silence or a broken stream count against it.
                if (answered) {
                    passed();
                } else if (isCurrent(name, client.get())) {
                    qCWarning(lcMcp).noquote()
                        << QStringLiteral("Health check failed for %1: %2").arg(name, loggable(error));
                    setStatus(name, false);
                }
                oneDone();
            });
    }
    // Drops the loop's own count. With no pings the promise finishes here; with two pings the
    // count goes 1, 2, 3, falls to 2 here, and the last ping brings it to 0.
    oneDone();
    return promise->future();
}

// Sign-in -----------------------------------------------------------------

QFuture<QString> MCPRemoteService::handleOAuthAuthentication(const MCPRemoteConfig &config)
{
    // There is no attempt here, so the token is kept even if a connect of the same server is
    // cancelled in the meantime.
    return authorizeAndStore(config, nullptr);
}

QFuture<QString> MCPRemoteService::authorizeAndStore(const MCPRemoteConfig &config, const AttemptPtr &attempt)
{
    qCInfo(lcMcp).noquote() << QStringLiteral("Starting OAuth authentication for %1").arg(config.name);
    const QUrl url(config.url, QUrl::StrictMode);
    // An address that fails strict parsing, or an empty one, fails as an invalid "url" parameter,
    // which failConnect treats as a refused address.
    if (!url.isValid() || config.url.isEmpty()) {
        return MCPFutures::failed<QString>(std::make_exception_ptr(
            LocalToolError::invalidParameter(QStringLiteral("url"), MCPLog::address(config.url))));
    }
    // Settled before the browser opens, not after the user has signed in.
    if (MCPTokenStore::origin(config.url).isEmpty() || !KeychainManager::isValidKey(MCPTokenStore::key(config.name))) {
        // An address with no origin, or a name that gives no valid key, would make the save fail
        // later, so it fails here with the same message a failed save gives.
        qCCritical(lcMcp).noquote() << QStringLiteral("Failed to store OAuth access token for %1").arg(config.name);
        return MCPFutures::failed<QString>(std::make_exception_ptr(
            LocalToolError::executionFailed(QStringLiteral("Failed to store OAuth access token securely"))));
    }
    if (!m_authorization) {
        // Without a provider there is no sign-in; failConnect turns this kind into the "not
        // available yet" message.
        return MCPFutures::failed<QString>(std::make_exception_ptr(MCPError::internal(
            MCPError::Kind::authorizationRequired,
            QStringLiteral("OAuth authentication required for %1, and no sign-in is available").arg(config.name))));
    }
    auto promise = std::make_shared<QPromise<QString>>();
    promise->start();
    MCPFutures::whenFinished(
        m_authorization->authorize(config), this,
        [this, config, promise, attempt](const QString &token) {
            if (attempt && attempt->ended) {
                // The connect was cancelled or its server removed while the
                // user was in the browser: the token is not wanted.
                qCInfo(lcMcp).noquote()
                    << QStringLiteral("Discarded the OAuth access token for %1: its connection was cancelled").arg(config.name);
                promise->setException(std::make_exception_ptr(
                    LocalToolError::executionFailed(QStringLiteral("OAuth authentication was canceled"))));
                promise->finish();
                return;
            }
            // The keys' rule: a token that would end its header and start
            // another is neither stored nor sent.
            if (!IntegrationKeychain::isUsableKey(token)) {
                qCCritical(lcMcp).noquote()
                    << QStringLiteral("Refused the OAuth access token for %1: it contains a line break or another control "
                                      "character")
                           .arg(config.name);
                promise->setException(std::make_exception_ptr(LocalToolError::executionFailed(
                    QStringLiteral("The server's access token contains a line break or another control character, so it "
                                   "was not stored"))));
            } else if (!m_tokens.save(config, token)) {
                qCCritical(lcMcp).noquote() << QStringLiteral("Failed to store OAuth access token for %1").arg(config.name);
                promise->setException(std::make_exception_ptr(
                    LocalToolError::executionFailed(QStringLiteral("Failed to store OAuth access token securely"))));
            } else {
                qCInfo(lcMcp).noquote() << QStringLiteral("OAuth access token stored successfully for %1").arg(config.name);
                qCInfo(lcMcp).noquote()
                    << QStringLiteral("OAuth authentication completed successfully for %1").arg(config.name);
                // The token is also the future's result, for callers that have no attempt.
                promise->addResult(token);
            }
            promise->finish();
        },
        [promise](std::exception_ptr error) {
            // Provider errors pass through unchanged, so failConnect can still recognise a network
            // error or a time-out.
            promise->setException(error);
            promise->finish();
        });
    return promise->future();
}

// Address check -----------------------------------------------------------

MCPRemoteService::URLValidation MCPRemoteService::validateMCPServerURL(const QString &text)
{
    if (text.isEmpty())
        return {false, QStringLiteral("URL cannot be empty")};
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return {false, QStringLiteral("Invalid URL format")};
    if (url.scheme().isEmpty())
        return {false, QStringLiteral("URL must include a scheme (https, http)")};
    const QString scheme = url.scheme().toLower();
    if (isWebSocketScheme(scheme))
        return {false, webSocketRefusal()};
    if (scheme != QLatin1String("https") && scheme != QLatin1String("http"))
        return {false, QStringLiteral("URL scheme must be one of: https, http")};
    if (scheme == QLatin1String("http"))
        return {true, QStringLiteral("Warning: Using non-secure connection. Consider HTTPS for production.")};
    return {true, std::nullopt};
}

QVariantMap MCPRemoteService::validateServerURL(const QString &text)
{
    const URLValidation result = validateMCPServerURL(text);
    // A missing message becomes a null QVariant.
    return {{QStringLiteral("isValid"), result.isValid},
            {QStringLiteral("message"), result.message ? QVariant(*result.message) : QVariant()}};
}

// Published state for the screens ----------------------------------------

QVariantMap MCPRemoteService::availableToolsMap() const
{
    QVariantMap map;
    for (auto it = m_availableTools.constBegin(); it != m_availableTools.constEnd(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

QVariantMap MCPRemoteService::connectionStatusMap() const
{
    QVariantMap map;
    for (auto it = m_connectionStatus.constBegin(); it != m_connectionStatus.constEnd(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

QVariantMap MCPRemoteService::connectedIntegrationsMap() const
{
    QVariantMap map;
    for (auto it = m_connectedIntegrations.constBegin(); it != m_connectedIntegrations.constEnd(); ++it) {
        // Only these three fields reach the screens; tool records and the client stay inside the
        // service.
        map.insert(it.key(), QVariantMap{{QStringLiteral("isConnected"), it->isConnected},
                                         {QStringLiteral("toolNames"), it->toolNames},
                                         {QStringLiteral("toolListIncomplete"), it->toolListIncomplete}});
    }
    return map;
}

QVariantList MCPRemoteService::customIntegrationsList() const
{
    QVariantList list;
    for (const MCPRemoteConfig &config : m_customIntegrations)
        list.append(configMap(config));
    return list;
}

QVariantList MCPRemoteService::prebuiltIntegrationsList() const
{
    QVariantList list;
    for (const MCPRemoteConfig &config : MCPRemoteConfig::prebuiltIntegrations())
        list.append(configMap(config));
    return list;
}

QStringList MCPRemoteService::isConnectingList() const
{
    QStringList names(m_isConnecting.cbegin(), m_isConnecting.cend());
    // Sorted, because a set's iteration order is not fixed.
    names.sort();
    return names;
}
