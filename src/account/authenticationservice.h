#pragma once

#include "account/backendrequests.h"
#include "account/usermodel.h"

#include <QDateTime>
#include <QFuture>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

class BackendClient;
class KeychainManager;
class QJSEngine;
class QQmlEngine;

// The account session: signs the user in from the web sign-in redirect, keeps
// the backend tokens in the secret store, restores the session at launch,
// validates and refreshes the access token, holds the profile and signs out.
//
// There is one session per process, shared(): the window observes it, it
// receives the redirect, and the backend session asks it for tokens. Being
// offline never signs the user out: only the backend refusing the token (401 or
// 403 on the profile) or the refresh does; transport failures, server errors
// and garbled answers keep the tokens and show the connection error.
class AuthenticationService : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool isAuthenticated READ isAuthenticated NOTIFY isAuthenticatedChanged)
    // A userModel, or null while nobody is signed in.
    Q_PROPERTY(QVariant currentUser READ currentUserVariant NOTIFY currentUserChanged)
    Q_PROPERTY(bool isAuthenticating READ isAuthenticating NOTIFY isAuthenticatingChanged)
    Q_PROPERTY(QString authenticationError READ authenticationErrorText NOTIFY authenticationErrorChanged)
    // An empty error text still counts as an error.
    Q_PROPERTY(bool hasAuthenticationError READ hasAuthenticationError NOTIFY authenticationErrorChanged)

public:
    static inline const QString accessTokenKeychainKey = QStringLiteral("com.lumenquay.accesstoken");
    // The error of a session the backend refused: its tokens are gone and
    // only a new sign-in helps.
    static inline const QString sessionExpiredMessage = QStringLiteral("Your session has expired. Please sign in again.");
    static inline const QString sessionTokenKeychainKey = QStringLiteral("com.lumenquay.sessiontoken");
    static inline const QString refreshTokenKeychainKey = QStringLiteral("com.lumenquay.refreshtoken");
    static inline const QString expiresAtKeychainKey = QStringLiteral("com.lumenquay.token.expires_at");
    static inline const QString expiresInKeychainKey = QStringLiteral("com.lumenquay.token.expires_in");

    // Where the web sign-in returns to: the only address taken as a sign-in.
    static inline const QString signInRedirect = QStringLiteral("lumenquay://auth/callback");
    // A redirect is a login only this long after the sign-in page was opened.
    static constexpr qint64 signInPendingSeconds = 10 * 60;
    // A refresh is not attempted again within this time of the last one.
    static constexpr double refreshIntervalSeconds = 300.0;

    using Clock = std::function<QDateTime()>;

    // Starts the stored-session check on the next turn of the event loop.
    // Not default-constructible, so that QML takes the shared instance.
    AuthenticationService(KeychainManager &keychain, BackendClient &client, QObject *parent = nullptr);
    ~AuthenticationService() override;

    static AuthenticationService &shared();
    static AuthenticationService *create(QQmlEngine *, QJSEngine *);

    void setClock(Clock clock);

    bool isAuthenticated() const { return m_isAuthenticated; }
    const std::optional<UserModel> &currentUser() const { return m_currentUser; }
    bool isAuthenticating() const { return m_isAuthenticating; }
    const std::optional<QString> &authenticationError() const { return m_authenticationError; }
    // Every assignment prints its console line, also from views.
    void setAuthenticationError(const std::optional<QString> &error);
    Q_INVOKABLE void clearAuthenticationError() { setAuthenticationError(std::nullopt); }

    bool isRefreshingToken() const { return m_isRefreshingToken; }
    std::optional<QDateTime> lastTokenRefresh() const { return m_lastTokenRefresh; }

    // The sign-in button: clears the error, marks a sign-in from this app as
    // pending and answers the web sign-in page to open (empty when no valid
    // address can be formed, after printing "Invalid URL").
    Q_INVOKABLE QUrl beginSignIn();
    bool isSignInPending() const;

    // A URL the application was opened with. Only the sign-in redirect
    // (signInRedirect with its query) arriving while a sign-in is pending is a
    // login; anything else is dropped with a line that does not show it.
    Q_INVOKABLE void handleRedirectURL(const QUrl &url);

    QFuture<void> signIn(const QString &accessToken, const std::optional<QString> &refreshToken,
                         const std::optional<QString> &expiresAt, const std::optional<QString> &expiresIn);
    QFuture<bool> isTokenValid(const QString &accessToken);
    QFuture<void> fetchAndSetUser(const QString &accessToken);
    QFuture<void> refreshAccessToken();
    // The stored access token once the backend accepted it (refreshing it when
    // refused), or nothing when there is no usable session or the backend
    // cannot be reached.
    QFuture<std::optional<QString>> getValidAccessToken();
    // Whether an access token is stored: after getValidAccessToken() answered
    // nothing, true means the backend could not judge it (try again later),
    // false that the session has ended.
    bool hasStoredSession() const;

    // Deletes the session's items from the secret store and clears the user.
    // Replies to requests made before it change nothing any more.
    Q_INVOKABLE void signOut();
    // Clears the error and signs out on a later turn of the main thread; any thread.
    Q_INVOKABLE void requestSignOut();

    // Validates the stored session again, as at launch.
    QFuture<void> checkAuthenticationStatus();
    Q_INVOKABLE void retryStoredSession() { checkAuthenticationStatus(); }

    QFuture<RequestResult<UserModel>> fetchUserProfile(const QString &accessToken);
    QFuture<RequestResult<TokenPair>> requestTokenRefresh(const QString &refreshToken);

Q_SIGNALS:
    void isAuthenticatedChanged();
    void currentUserChanged();
    void isAuthenticatingChanged();
    void authenticationErrorChanged();
    // After every sign-out, whether or not a session was shown: what the
    // session left on disk is for its owner to delete.
    void signedOut();

private:
    // Unavailable: the backend did not judge the token. Stale: the answer came
    // after a sign-in or sign-out and counts for nothing.
    enum class TokenCheck { Valid, Refused, Unavailable, Stale };

    QFuture<TokenCheck> checkToken(const QString &accessToken);
    // A sign-in or sign-out: replies to earlier requests are ignored from now on.
    void startNewSession();
    // Whether a reply to a request made in `epoch` may still act.
    bool isCurrent(quint64 epoch) const;
    void setIsAuthenticated(bool value);
    void setCurrentUser(const std::optional<UserModel> &user);
    void setIsAuthenticating(bool value);
    QVariant currentUserVariant() const;
    QString authenticationErrorText() const { return m_authenticationError.value_or(QString()); }
    bool hasAuthenticationError() const { return m_authenticationError.has_value(); }
    QDateTime now() const { return m_clock(); }

    KeychainManager &m_keychain;
    BackendClient &m_client;
    Clock m_clock;

    bool m_isAuthenticated = false;
    std::optional<UserModel> m_currentUser;
    bool m_isAuthenticating = false;
    std::optional<QString> m_authenticationError;
    bool m_isRefreshingToken = false;
    std::optional<QDateTime> m_lastTokenRefresh;
    std::optional<QDateTime> m_signInStartedAt;
    quint64 m_sessionEpoch = 0;
};
