/*
 * Fetches the account's plan usage from the backend and publishes it to QML, along with loading
 * and error state. fetchUsage() reads the access token from the keychain and sends one GET, and
 * its reply handler turns the body into figures or an error text. Two counters guard each reply:
 * m_account drops answers from before the last forgetAccount(), and the stale mark captured at the
 * start moves into m_freshMark on success, which is how isStale() tells whether a call began or
 * ended since.
 */
#include "account/usageservice.h"

#include "account/authenticationservice.h"
#include "account/backendclient.h"
#include "account/keychainmanager.h"
#include "platform/console.h"
#include "platform/redaction.h"
#include "platform/processwide.h"

#include <QStringDecoder>
#include <algorithm>

UsageService::UsageService(KeychainManager &keychain, BackendClient &client, QObject *parent)
    : QObject(parent), m_keychain(keychain), m_client(client)
{
    // A new service is therefore loading at once; with no token stored, the fetch ends straight
    // away with an error.
    fetchUsage();
}

namespace {
// Set only once the shared instance exists, so markSharedStale() does nothing before anyone has
// asked for it.
UsageService *sharedInstance = nullptr;
} // namespace

UsageService &UsageService::shared()
{
    // Runs once, on the first call; the instance is handed to the application and subscribed to
    // sign-outs before it is returned.
    static UsageService *instance = [] {
        auto *service = adoptedByApplication(new UsageService(KeychainManager::shared(), BackendClient::shared()));
        service->followSession(AuthenticationService::shared());
        sharedInstance = service;
        return service;
    }();
    return *instance;
}

void UsageService::markSharedStale()
{
    if (sharedInstance)
        sharedInstance->markStale();
}

void UsageService::markStale()
{
    ++m_staleMark;
}

void UsageService::fetchUsageIfStale()
{
    if (!m_isLoading && isStale())
        fetchUsage();
}

UsageService *UsageService::create(QQmlEngine *, QJSEngine *)
{
    return sharedForQml(shared());
}

void UsageService::setCurrentUsage(const std::optional<UsageData> &usage)
{
    // Emits even when the new figures equal the old ones; only a change from absent to absent is
    // silent.
    if (!usage && !m_currentUsage)
        return;
    m_currentUsage = usage;
    Q_EMIT currentUsageChanged();
}

void UsageService::setIsLoading(bool value)
{
    if (m_isLoading == value)
        return;
    m_isLoading = value;
    Q_EMIT isLoadingChanged();
}

void UsageService::setError(const std::optional<QString> &error)
{
    if (m_error == error)
        return;
    m_error = error;
    Q_EMIT errorChanged();
}

QVariant UsageService::currentUsageVariant() const
{
    return m_currentUsage ? QVariant::fromValue(*m_currentUsage) : QVariant();
}

void UsageService::fetchUsage()
{
    // A fetch already under way absorbs this call, and its answer is the one that gets published.
    if (m_isLoading)
        return;
    setIsLoading(true);
    setError(std::nullopt);

    const QUrl url = BackendClient::url(QStringLiteral("/usage"));
    if (!url.isValid()) {
        setError(QStringLiteral("Invalid URL"));
        setIsLoading(false);
        return;
    }
    const std::optional<QString> token = m_keychain.getAPIKey(AuthenticationService::accessTokenKeychainKey);
    if (!token) {
        setError(QStringLiteral("No authentication token available"));
        setIsLoading(false);
        return;
    }

    const QNetworkRequest request = BackendClient::request(url, token, m_client.transferTimeoutMs());
    // The status code is not looked at: whatever body arrives is the answer.
    m_client.get(request).then(this, [this, account = m_account, mark = m_staleMark](const BackendReply &reply) {
        // The handler returns here without touching isLoading, because forgetAccount() has already
        // reset it.
        if (account != m_account)
            return;
        setIsLoading(false);
        if (reply.transportError) {
            setError(reply.transportError->localizedDescription());
            return;
        }
        if (reply.body.isEmpty()) {
            setError(QStringLiteral("No data received"));
            return;
        }
        DecodingError decodingError;
        const std::optional<UsageResponse> response = UsageResponse::decode(reply.body, &decodingError);
        if (!response) {
            Console::print(QStringLiteral("Decoding error: ") + decodingError.description());
            Console::print(QStringLiteral("Failed to decode JSON: ") + Redaction::bodyExcerpt(reply.body));
            setError(QStringLiteral("Failed to decode response: ") + decodingError.localizedDescription());
            setCurrentUsage(std::nullopt);
            return;
        }
        if (response->success) {
            // max stops the mark going backwards when an older fetch answers last: if A starts at
            // mark 2 and B at mark 3, and B answers first, then A's answer leaves the fresh mark
            // at 3.
            m_freshMark = std::max(m_freshMark, mark);
            setCurrentUsage(response->usage);
            setError(std::nullopt);
        } else {
            setError(response->error.value_or(QStringLiteral("Unknown error")));
            setCurrentUsage(std::nullopt);
        }
    });
}

void UsageService::forgetAccount()
{
    // Bumping the counter orphans any reply in flight, because its handler then sees a different
    // account.
    ++m_account;
    setCurrentUsage(std::nullopt);
    setError(std::nullopt);
    setIsLoading(false);
}

void UsageService::followSession(AuthenticationService &session)
{
    connect(&session, &AuthenticationService::isAuthenticatedChanged, this, [this, &session] {
        if (!session.isAuthenticated())
            forgetAccount();
    });
}
