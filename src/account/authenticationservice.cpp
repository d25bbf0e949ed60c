/*
 * Runs the account session. A web sign-in redirect is parsed into tokens, which are stored in the
 * keychain and confirmed by fetching the profile. At launch, the stored access token is checked
 * against the backend and is then used, refreshed or kept with a connection error. Every backend
 * reply carries the session epoch from when its request was made, and it is dropped if a sign-in
 * or sign-out has bumped the epoch since then. The refresh flag and the last-refresh time stop
 * refreshes from overlapping or repeating within the interval. A refused refresh, or a refused
 * profile fetch, ends in signOut; other failures only set the error text and clear
 * isAuthenticating.
 */
#include "account/authenticationservice.h"

#include "account/backendclient.h"
#include "account/keychainmanager.h"
#include "platform/console.h"
#include "platform/endpoints.h"
#include "platform/processwide.h"
#include "platform/redaction.h"

#include <QTimer>

namespace {
// What the session tells the user, word for word.
namespace Message {
// Each Step gets its own connection wording, and the three differ only slightly, so the texts the
// user sees depend on which request failed.
const QString tokenCheckCannotConnect =
    QStringLiteral("Cannot connect to server. Please check your internet connection and try again.");
const QString profileCannotConnect = QStringLiteral("Cannot connect to server. Check your internet connection and try again.");
const QString timedOut = QStringLiteral("Connection timed out. Please try again.");
const QString serverError = QStringLiteral("Server error. Please try again later.");
const QString networkErrorPrefix = QStringLiteral("Network error: ");
const QString profileUndecodable = QStringLiteral("Unable to load your profile. Please try again or contact support.");
const QString refreshCannotConnect = QStringLiteral("Cannot connect to server. Please check your internet connection.");
const QString sessionExpired = AuthenticationService::sessionExpiredMessage;
const QString storeFailed = QStringLiteral("Failed to store authentication data. Please contact support.");
} // namespace Message

// Which request failed, for the wording of a connection failure.
enum class Step { TokenCheck, Profile, Refresh };

// The text for a failure that leaves the session standing: the backend could
// not be reached or could not answer properly, so the tokens are kept and the
// connection error offers a retry.
QString unavailableMessage(const RequestFailure &failure, Step step)
{
    // The order of the checks decides the text. The three unreachable codes come first, with
    // wording per step. A timeout comes next, then any answer that has a status, then other
    // transport errors. Refusals never reach this function, because every caller tests isRefusal
    // first.
    if (failure.isUrlError(BackendError::Code::CannotConnectToHost)
        || failure.isUrlError(BackendError::Code::NetworkConnectionLost)
        || failure.isUrlError(BackendError::Code::NotConnectedToInternet)) {
        switch (step) {
        case Step::TokenCheck: return Message::tokenCheckCannotConnect;
        case Step::Profile: return Message::profileCannotConnect;
        case Step::Refresh: return Message::refreshCannotConnect;
        }
    }
    // Timeouts share one text whatever the step.
    if (failure.isUrlError(BackendError::Code::TimedOut))
        return Message::timedOut;
    // A status of zero or more means the backend answered. An answer that could not be decoded
    // reads as an unloadable profile for the token check and the profile fetch, but as a server
    // error for a refresh. Any other answer reads as a server error.
    if (failure.status >= 0)
        return failure.decodingError && step != Step::Refresh ? Message::profileUndecodable : Message::serverError;
    // Any other transport error shows its own description after the prefix, for example "Network
    // error: " followed by Qt's text.
    if (failure.isUrlError())
        return Message::networkErrorPrefix + failure.localizedDescription();
    // The fallback is for a failure with neither a status nor a transport error.
    return Message::serverError;
}

// Every diagnostic line of the service goes through here with the same prefix. Callers pass only
// redacted values, lengths or presence flags.
void debug(const QString &text)
{
    Console::print(QStringLiteral("🔐 [AUTH DEBUG] ") + text);
}

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// One query item as written. A missing value and an empty value stay distinct.
struct QueryItem
{
    QString name;
    std::optional<QString> value; // none for "name" without "="
};

// Split by hand: an item without "=" has no value, which QUrlQuery cannot tell
// from an empty one. "+" stays a plus.
QList<QueryItem> queryItems(const QUrl &url)
{
    QList<QueryItem> items;
    // The query is taken fully encoded, so an "&" or "=" inside a value is still percent-encoded
    // and cannot split it. Each part is decoded only after the split.
    const QString query = url.query(QUrl::FullyEncoded);
    if (query.isEmpty())
        return items;
    // Example: "a=1&b&c=" gives a with value "1", b with no value, and c with value "".
    for (const QString &entry : query.split(QLatin1Char('&'))) {
        const qsizetype equals = entry.indexOf(QLatin1Char('='));
        QueryItem item;
        // With no "=", the whole entry is the name.
        item.name = QUrl::fromPercentEncoding(entry.left(equals < 0 ? entry.size() : equals).toUtf8());
        if (equals >= 0)
            item.value = QUrl::fromPercentEncoding(entry.mid(equals + 1).toUtf8());
        items.append(item);
    }
    return items;
}

// "lumenquay://oauth/callback" belongs to the remote-server authorization flow.
bool isOAuthCallback(const QUrl &url)
{
    // The scheme and host are compared without case, and the path exactly.
    return url.scheme().compare(QLatin1String("lumenquay"), Qt::CaseInsensitive) == 0
        && url.host().compare(QLatin1String("oauth"), Qt::CaseInsensitive) == 0
        && url.path() == QLatin1String("/callback");
}

// The web sign-in comes back to "lumenquay://auth/callback?access_token=...":
// the app's own scheme, the sign-in's host and path, nothing else (no user
// info, no port). Any other address handed to the app is no sign-in.
bool isSignInRedirect(const QUrl &url)
{
    const QUrl expected(AuthenticationService::signInRedirect);
    return url.isValid() && url.scheme().compare(expected.scheme(), Qt::CaseInsensitive) == 0
        && url.host().compare(expected.host(), Qt::CaseInsensitive) == 0 && url.path() == expected.path()
        && url.userInfo().isEmpty() && url.port() == -1;
}

// Early exits return futures that have already finished, so every path has the same asynchronous
// return type.
template <typename T>
QFuture<T> ready(T value)
{
    return QtFuture::makeReadyFuture(std::move(value));
}

QFuture<void> readyVoid()
{
    return QtFuture::makeReadyFuture();
}
} // namespace

// The clock defaults to the current UTC time. setClock can replace it, and every pending-window
// and refresh-interval test reads time through now().
AuthenticationService::AuthenticationService(KeychainManager &keychain, BackendClient &client, QObject *parent)
    : QObject(parent), m_keychain(keychain), m_client(client), m_clock([] { return QDateTime::currentDateTimeUtc(); })
{
    debug(QStringLiteral("AuthenticationService.init() starting"));
    // A zero-delay timer runs the stored-session check only once the event loop turns. The
    // constructor therefore returns before any property changes or signals from that check.
    QTimer::singleShot(0, this, [this] { checkAuthenticationStatus(); });
}

AuthenticationService::~AuthenticationService() = default;

AuthenticationService &AuthenticationService::shared()
{
    // The first call builds the single instance from the shared keychain and backend client; later
    // calls return that instance.
    static AuthenticationService *instance = adoptedByApplication(new AuthenticationService(KeychainManager::shared(), BackendClient::shared()));
    return *instance;
}

AuthenticationService *AuthenticationService::create(QQmlEngine *, QJSEngine *)
{
    // QML receives the same shared instance as C++, so both observe one session.
    return sharedForQml(shared());
}

void AuthenticationService::setClock(Clock clock)
{
    m_clock = std::move(clock);
}

// The boolean setters emit their signal only on a real change.
void AuthenticationService::setIsAuthenticated(bool value)
{
    if (m_isAuthenticated == value)
        return;
    m_isAuthenticated = value;
    Q_EMIT isAuthenticatedChanged();
}

void AuthenticationService::setCurrentUser(const std::optional<UserModel> &user)
{
    // Nothing happens only when both the old and the new user are empty. Setting a user always
    // emits, even if it equals the old one.
    if (!user && !m_currentUser)
        return;
    m_currentUser = user;
    Q_EMIT currentUserChanged();
}

void AuthenticationService::setIsAuthenticating(bool value)
{
    if (m_isAuthenticating == value)
        return;
    m_isAuthenticating = value;
    Q_EMIT isAuthenticatingChanged();
}

void AuthenticationService::setAuthenticationError(const std::optional<QString> &error)
{
    // The line is printed before the comparison, so an unchanged assignment is still logged.
    debug(QStringLiteral("authenticationError changed: '%1'").arg(error.value_or(QStringLiteral("nil"))));
    if (m_authenticationError == error)
        return;
    m_authenticationError = error;
    Q_EMIT authenticationErrorChanged();
}

QVariant AuthenticationService::currentUserVariant() const
{
    // With no user this is a null QVariant, which QML sees as null.
    return m_currentUser ? QVariant::fromValue(*m_currentUser) : QVariant();
}

QUrl AuthenticationService::beginSignIn()
{
    setAuthenticationError(std::nullopt);
    // The sign-in page lives on the web site and asks for the Google provider. When the address
    // cannot be formed, no sign-in is marked pending.
    const QUrl url = Endpoints::join(Endpoints::webSite(), QStringLiteral("/login?provider=google"));
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty()) {
        Console::print(QStringLiteral("Invalid URL"));
        return QUrl();
    }
    // This time opens the window in which handleRedirectURL accepts a redirect.
    m_signInStartedAt = now();
    return url;
}

bool AuthenticationService::isSignInPending() const
{
    if (!m_signInStartedAt)
        return false;
    // Example: a sign-in begun at 12:00:00 is pending at 12:09:59 (599 s) but not at 12:10:01 (601
    // s). A negative elapsed time, from the clock moving back, also counts as not pending.
    const qint64 elapsed = m_signInStartedAt->secsTo(now());
    return elapsed >= 0 && elapsed <= signInPendingSeconds;
}

void AuthenticationService::handleRedirectURL(const QUrl &url)
{
    // The three checks come before any logging of the URL: the server authorization callback
    // first, then the shape of the redirect, then whether a sign-in is pending.
    if (isOAuthCallback(url)) {
        debug(QStringLiteral("Ignoring the server authorization callback: it is not a sign-in redirect"));
        return;
    }
    // Not logged: an address that is not ours may carry anybody's secrets.
    if (!isSignInRedirect(url)) {
        debug(QStringLiteral("❌ Ignoring a URL that is not the sign-in redirect"));
        return;
    }
    if (!isSignInPending()) {
        debug(QStringLiteral("❌ Ignoring redirect URL: no sign-in from this app is pending"));
        return;
    }

    debug(QStringLiteral("=== REDIRECT URL ANALYSIS ==="));
    // The full URL is logged only through Redaction::url.
    debug(QStringLiteral("Full URL: ") + Redaction::url(url));
    if (!url.hasQuery()) {
        debug(QStringLiteral("❌ Invalid redirect URL components"));
        return;
    }

    const QList<QueryItem> items = queryItems(url);
    debug(QStringLiteral("Query items count: %1").arg(items.size()));
    // An item without a value shows as "nil". Values whose names Redaction::isSecretName flags are
    // logged redacted.
    for (const QueryItem &item : items) {
        QString shown = QStringLiteral("nil");
        if (item.value)
            shown = Redaction::isSecretName(item.name) ? Redaction::redacted(*item.value) : *item.value;
        debug(item.name + QStringLiteral(": ") + shown);
    }

    std::optional<QString> accessToken, refreshToken, expiresAt, expiresIn;
    // A later duplicate replaces an earlier one: "access_token=a&access_token=b" yields "b". A
    // bare "access_token" without "=" resets the token to none, while "access_token=" gives a
    // token that is present but empty.
    for (const QueryItem &item : items) {
        if (item.name == QLatin1String("access_token")) {
            accessToken = item.value;
            debug(QStringLiteral("✅ Found access_token"));
        } else if (item.name == QLatin1String("refresh_token")) {
            refreshToken = item.value;
            debug(QStringLiteral("✅ Found refresh_token"));
        } else if (item.name == QLatin1String("expires_at")) {
            expiresAt = item.value;
            debug(QStringLiteral("✅ Found expires_at"));
        } else if (item.name == QLatin1String("expires_in")) {
            expiresIn = item.value;
            debug(QStringLiteral("✅ Found expires_in"));
        }
    }

    const QString present = QStringLiteral("✅ Present");
    const QString missing = QStringLiteral("❌ Missing");
    debug(QStringLiteral("=== EXTRACTION RESULTS ==="));
    debug(QStringLiteral("Access Token: ") + (accessToken ? present : missing));
    debug(QStringLiteral("Refresh Token: ") + (refreshToken ? present : missing));
    debug(QStringLiteral("Expires At: ") + expiresAt.value_or(missing));
    debug(QStringLiteral("Expires In: ") + expiresIn.value_or(missing));

    // Without an access token the pending mark stays set, so a correct redirect within the same
    // window can still sign in.
    if (!accessToken) {
        debug(QStringLiteral("❌ Access token not found in redirect URL"));
        setIsAuthenticated(false);
        setCurrentUser(std::nullopt);
        return;
    }
    // One redirect per sign-in: a replayed URL is not a second login.
    m_signInStartedAt.reset();
    // The future is not awaited; the outcome shows only through the properties.
    signIn(*accessToken, refreshToken, expiresAt, expiresIn);
}

void AuthenticationService::startNewSession()
{
    // Each reply compares the epoch it captured against this counter.
    ++m_sessionEpoch;
    // A refresh still in flight belongs to the session that ended: its reply
    // will be ignored, so it no longer holds the next one back.
    m_isRefreshingToken = false;
}

bool AuthenticationService::isCurrent(quint64 epoch) const
{
    if (epoch == m_sessionEpoch)
        return true;
    debug(QStringLiteral("Ignoring a reply to a request made before the last sign-in or sign-out"));
    return false;
}

QFuture<void> AuthenticationService::signIn(const QString &accessToken, const std::optional<QString> &refreshToken,
                                            const std::optional<QString> &expiresAt,
                                            const std::optional<QString> &expiresIn)
{
    debug(QStringLiteral("=== SIGN IN PROCESS ==="));
    // Only the token's length is logged, never its text.
    debug(QStringLiteral("Access token length: %1").arg(KeychainManager::perceivedLength(accessToken)));
    debug(QStringLiteral("Refresh token provided: ") + boolText(refreshToken.has_value()));
    debug(QStringLiteral("Expires at provided: ") + boolText(expiresAt.has_value()));
    debug(QStringLiteral("Expires in provided: ") + boolText(expiresIn.has_value()));

    // Whatever the session was doing before is superseded by this sign-in.
    startNewSession();
    setIsAuthenticating(true);
    setAuthenticationError(std::nullopt);

    // The access token must be stored before anything else. If that fails, nothing else is
    // written, the user stays signed out and the store error is shown.
    if (!m_keychain.saveAPIKey(accessToken, accessTokenKeychainKey)) {
        debug(QStringLiteral("❌ Failed to store access token in the keyring."));
        setIsAuthenticated(false);
        setCurrentUser(std::nullopt);
        setIsAuthenticating(false);
        setAuthenticationError(Message::storeFailed);
        return readyVoid();
    }
    debug(QStringLiteral("✅ Access token stored successfully"));

    // Failures to store the refresh token or the expiry values are only logged, and the sign-in
    // goes on with the access token alone.
    if (refreshToken) {
        debug(QStringLiteral("Attempting to store refresh token (length: %1)").arg(KeychainManager::perceivedLength(*refreshToken)));
        if (m_keychain.saveAPIKey(*refreshToken, refreshTokenKeychainKey))
            debug(QStringLiteral("✅ Refresh token stored successfully"));
        else
            debug(QStringLiteral("❌ Failed to store refresh token in the keyring."));
    } else {
        debug(QStringLiteral("⚠️ No refresh token provided to store"));
    }
    if (expiresAt) {
        const bool stored = m_keychain.saveAPIKey(*expiresAt, expiresAtKeychainKey);
        debug(QStringLiteral("Expires at storage: ") + (stored ? QStringLiteral("✅ Stored") : QStringLiteral("❌ Failed")));
    }
    if (expiresIn) {
        const bool stored = m_keychain.saveAPIKey(*expiresIn, expiresInKeychainKey);
        debug(QStringLiteral("Expires in storage: ") + (stored ? QStringLiteral("✅ Stored") : QStringLiteral("❌ Failed")));
    }

    debug(QStringLiteral("Attempting to fetch user profile..."));
    // The completion line is printed after fetchAndSetUser's handling, whether or not the profile
    // loaded.
    return fetchAndSetUser(accessToken).then(this, [] { debug(QStringLiteral("=== SIGN IN COMPLETE ===")); });
}

QFuture<AuthenticationService::TokenCheck> AuthenticationService::checkToken(const QString &accessToken)
{
    // The epoch is captured before the request, so a sign-in or sign-out while it runs marks the
    // reply Stale.
    const quint64 epoch = m_sessionEpoch;
    return fetchUserProfile(accessToken).then(this, [this, epoch](const RequestResult<UserModel> &result) {
        if (!isCurrent(epoch))
            return TokenCheck::Stale;
        if (result.ok())
            return TokenCheck::Valid;
        Console::print(QStringLiteral("Token validation failed: ") + result.failure.description());
        // A refusal returns without touching any state, so the caller decides whether to refresh.
        if (result.failure.isRefusal())
            return TokenCheck::Refused;
        // The backend did not judge the token (no connection, a broken
        // handshake, a server error, a garbled answer): it is kept, and the
        // connection error offers a retry.
        const QString message = unavailableMessage(result.failure, Step::TokenCheck);
        debug(QStringLiteral("Setting connection error in isTokenValid: ") + message);
        // An unavailable check sets the connection error and ends isAuthenticating, but leaves
        // isAuthenticated and the user as they were.
        setAuthenticationError(message);
        setIsAuthenticating(false);
        return TokenCheck::Unavailable;
    });
}

QFuture<bool> AuthenticationService::isTokenValid(const QString &accessToken)
{
    // Refused, Unavailable and Stale all read as false.
    return checkToken(accessToken).then([](TokenCheck check) { return check == TokenCheck::Valid; });
}

QFuture<void> AuthenticationService::checkAuthenticationStatus()
{
    const std::optional<QString> token = m_keychain.getAPIKey(accessTokenKeychainKey);
    // With no stored token, all four properties are reset, including any old error.
    if (!token) {
        debug(QStringLiteral("No stored access token - user needs to authenticate"));
        debug(QStringLiteral("Setting isAuthenticated=false, currentUser=nil, isAuthenticating=false"));
        setIsAuthenticated(false);
        setCurrentUser(std::nullopt);
        setIsAuthenticating(false);
        setAuthenticationError(std::nullopt);
        return readyVoid();
    }

    debug(QStringLiteral("Access token found in the keyring. Checking if valid..."));
    debug(QStringLiteral("Setting isAuthenticating=true, authenticationError=nil"));
    setIsAuthenticating(true);
    setAuthenticationError(std::nullopt);

    // A valid token leads to a second profile request through fetchAndSetUser, which sets the
    // user. A refused token goes to refreshAccessToken. After Unavailable, checkToken has already
    // set the error, and Stale changes nothing. unwrap flattens the nested future.
    return checkToken(*token)
        .then(this, [this, token = *token](TokenCheck check) -> QFuture<void> {
            switch (check) {
            case TokenCheck::Valid:
                debug(QStringLiteral("Token is valid, fetching user profile"));
                return fetchAndSetUser(token);
            case TokenCheck::Refused:
                debug(QStringLiteral("Token appears expired, attempting refresh..."));
                return refreshAccessToken();
            case TokenCheck::Unavailable:
            case TokenCheck::Stale:
                break;
            }
            return readyVoid();
        })
        .unwrap();
}

QFuture<void> AuthenticationService::fetchAndSetUser(const QString &accessToken)
{
    debug(QStringLiteral("fetchAndSetUser starting..."));
    // The epoch is captured here, separately from any check that came before.
    const quint64 epoch = m_sessionEpoch;
    return fetchUserProfile(accessToken).then(this, [this, epoch](const RequestResult<UserModel> &result) {
        if (!isCurrent(epoch))
            return;
        if (result.ok()) {
            debug(QStringLiteral("fetchAndSetUser success - setting user and isAuthenticated=true"));
            setCurrentUser(result.value);
            setIsAuthenticated(true);
            setIsAuthenticating(false);
            setAuthenticationError(std::nullopt);
            Console::print(QStringLiteral("User profile fetched and set. User is authenticated."));
            return;
        }

        const RequestFailure &failure = result.failure;
        debug(QStringLiteral("fetchAndSetUser failed with error: ") + failure.localizedDescription());
        Console::print(QStringLiteral("Failed to fetch/set user profile: ") + failure.description());
        // A refusal shows the session-expired text. signOut does not clear the error, so that text
        // stays visible after the sign-out. Other failures keep the tokens and leave
        // isAuthenticated unchanged.
        const QString message =
            failure.isRefusal() ? Message::sessionExpired : unavailableMessage(failure, Step::Profile);
        debug(QStringLiteral("Setting error in fetchAndSetUser: ") + message);
        setIsAuthenticating(false);
        setAuthenticationError(message);
        if (failure.isRefusal())
            signOut();
    });
}

QFuture<void> AuthenticationService::refreshAccessToken()
{
    // Overlapping calls do not wait for the running refresh; they return a finished future at
    // once.
    if (m_isRefreshingToken) {
        Console::print(QStringLiteral("Token refresh already in progress"));
        return readyVoid();
    }
    m_isRefreshingToken = true;

    // Example: after a refresh at 12:00:00, a call at 12:04:59 (299000 ms, below 300000) is
    // skipped, while one at 12:05:00 goes through. The time is recorded only after a successful
    // refresh and profile fetch, or after a refusal.
    if (m_lastTokenRefresh && m_lastTokenRefresh->msecsTo(now()) < qint64(refreshIntervalSeconds * 1000)) {
        Console::print(QStringLiteral("Token was recently refreshed, not attempting again"));
        m_isRefreshingToken = false;
        return readyVoid();
    }

    const std::optional<QString> refreshToken = m_keychain.getAPIKey(refreshTokenKeychainKey);
    // Without a refresh token the session cannot be renewed, so it ends. signOut already clears
    // the flag through startNewSession.
    if (!refreshToken) {
        Console::print(QStringLiteral("❌ No refresh token available - user needs to re-authenticate"));
        signOut();
        m_isRefreshingToken = false;
        return readyVoid();
    }

    Console::print(QStringLiteral("🔄 Attempting automatic token refresh with stored refresh token..."));
    const quint64 epoch = m_sessionEpoch;
    return requestTokenRefresh(*refreshToken)
        .then(this, [this, epoch](const RequestResult<TokenPair> &result) -> QFuture<void> {
            // The session this refresh was for has ended: its tokens must
            // neither reach the store nor sign anybody in.
            if (!isCurrent(epoch))
                return readyVoid();
            if (result.ok()) {
                Console::print(QStringLiteral("🔄 Refresh API call completed - storing new tokens..."));
                // Both new tokens must be stored. If either fails, the user is signed out rather
                // than kept with a mixed pair.
                const bool accessStored = m_keychain.saveAPIKey(result.value->accessToken, accessTokenKeychainKey);
                const bool refreshStored = m_keychain.saveAPIKey(result.value->refreshToken, refreshTokenKeychainKey);
                if (!accessStored || !refreshStored) {
                    Console::print(QStringLiteral("❌ Failed to store refreshed tokens"));
                    signOut();
                    return readyVoid();
                }
                Console::print(QStringLiteral("✅ Token refresh successful - new tokens stored in the keyring"));
                Console::print(QStringLiteral("🔄 Fetching updated user profile with new access token..."));
                // The flag stays set until the profile fetch has finished, so no second refresh
                // starts in between. If that fetch is refused and signs out, the epoch has moved
                // on, and the refresh time is not recorded.
                return fetchAndSetUser(result.value->accessToken).then(this, [this, epoch] {
                    if (epoch != m_sessionEpoch)
                        return;
                    m_lastTokenRefresh = now();
                    m_isRefreshingToken = false;
                });
            }

            const RequestFailure &failure = result.failure;
            Console::print(QStringLiteral("❌ Token refresh failed: ") + failure.description());
            // The error is set before signOut, which keeps it. The refresh time is recorded after
            // signOut, so for 300 seconds further refreshes are skipped.
            if (failure.isRefusal()) {
                setAuthenticationError(Message::sessionExpired);
                signOut();
                m_lastTokenRefresh = now();
                return readyVoid();
            }
            // The backend never judged the refresh token: keep both tokens,
            // show the connection error, and let the next attempt through as
            // soon as the backend answers again.
            setAuthenticationError(unavailableMessage(failure, Step::Refresh));
            setIsAuthenticating(false);
            m_isRefreshingToken = false;
            return readyVoid();
        })
        .unwrap();
}

QFuture<std::optional<QString>> AuthenticationService::getValidAccessToken()
{
    // This is the token other code uses for its requests. The result is empty when nothing is
    // stored, when the backend cannot judge the token, or when the answer is stale.
    const std::optional<QString> token = m_keychain.getAPIKey(accessTokenKeychainKey);
    if (!token) {
        Console::print(QStringLiteral("🔐 No access token available"));
        return ready<std::optional<QString>>(std::nullopt);
    }
    return checkToken(*token)
        .then(this, [this, token](TokenCheck check) -> QFuture<std::optional<QString>> {
            switch (check) {
            case TokenCheck::Valid:
                return ready(token);
            case TokenCheck::Unavailable:
            case TokenCheck::Stale:
                return ready<std::optional<QString>>(std::nullopt);
            case TokenCheck::Refused:
                break;
            }
            Console::print(QStringLiteral("🔄 Token expired, attempting refresh..."));
            // After a refusal, the keychain is read again once the refresh finishes. That gives
            // the new token, none if the refresh signed out, or the same checked token if the
            // refresh was skipped as recent or already running.
            return refreshAccessToken().then(this, [this] { return m_keychain.getAPIKey(accessTokenKeychainKey); });
        })
        .unwrap();
}

bool AuthenticationService::hasStoredSession() const
{
    // This reads only the keychain, with no backend request.
    return m_keychain.getAPIKey(accessTokenKeychainKey).has_value();
}

void AuthenticationService::signOut()
{
    // Nothing started before this may change the session or the store.
    startNewSession();
    // Each item is deleted regardless of whether the others succeed.
    const bool accessDeleted = m_keychain.deleteAPIKey(accessTokenKeychainKey);
    const bool refreshDeleted = m_keychain.deleteAPIKey(refreshTokenKeychainKey);
    const bool expiresAtDeleted = m_keychain.deleteAPIKey(expiresAtKeychainKey);
    const bool expiresInDeleted = m_keychain.deleteAPIKey(expiresInKeychainKey);
    // The result of deleting the session token is not checked.
    m_keychain.deleteAPIKey(sessionTokenKeychainKey);

    // Failures are only logged; the in-memory state is cleared anyway. The error text is left as
    // it was.
    if (!accessDeleted)
        Console::print(QStringLiteral("Failed to delete access token from the keyring during sign out."));
    if (!refreshDeleted)
        Console::print(QStringLiteral("Note: Refresh token might not have been present or failed to delete from the keyring."));
    if (!expiresAtDeleted)
        Console::print(QStringLiteral("Note: Expires at might not have been present or failed to delete from the keyring."));
    if (!expiresInDeleted)
        Console::print(QStringLiteral("Note: Expires in might not have been present or failed to delete from the keyring."));

    setCurrentUser(std::nullopt);
    setIsAuthenticated(false);
    setIsAuthenticating(false);
    Console::print(QStringLiteral("User signed out. All tokens and expiration data removed from the keyring and local state cleared."));
    // This is emitted on every call, even when nobody was signed in.
    Q_EMIT signedOut();
}

void AuthenticationService::requestSignOut()
{
    // The queued invocation runs on this object's thread at a later turn of its event loop, so
    // other threads may call this.
    QMetaObject::invokeMethod(
        this,
        [this] {
            setAuthenticationError(std::nullopt);
            signOut();
        },
        Qt::QueuedConnection);
}

QFuture<RequestResult<UserModel>> AuthenticationService::fetchUserProfile(const QString &accessToken)
{
    // This forwards to BackendRequests with the client given at construction.
    return BackendRequests::fetchUserProfile(m_client, accessToken);
}

QFuture<RequestResult<TokenPair>> AuthenticationService::requestTokenRefresh(const QString &refreshToken)
{
    // Same forwarding for the refresh request.
    return BackendRequests::requestTokenRefresh(m_client, refreshToken);
}
