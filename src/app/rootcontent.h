#pragma once

#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

class AuthenticationService;
class PostHogService;
class QJSEngine;
class QQmlEngine;
class UrlOpener;

// What the analytics reaction needs of the signed-in user's profile.
struct SignedInUser {
    QString id;
    std::optional<QString> email;
    std::optional<QString> fullName;
    std::optional<QString> subscription; // "pro", "plus", "enterprise"
};

// The window's root content. It routes between the sign-in screen, the
// loading screen, the connection-error screen and the signed-in application on
// the account session's state; passes every "handleURL" to the session's
// redirect handler, except "lumenquay://oauth/callback", which belongs to the
// sign-in of a remote server and goes to the OAuth callback router; identifies the user to analytics on signing in and resets
// analytics on signing out; and carries the actions of the sign-in and error
// screens.
class RootContent : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool isAuthenticated READ isAuthenticated NOTIFY isAuthenticatedChanged)
    Q_PROPERTY(Route route READ route NOTIFY routeChanged)
    // The error screen's message, exactly as the session published it.
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)
    // Its title: "Session Expired" for a session the backend refused, else
    // "Connection Error".
    Q_PROPERTY(QString errorTitle READ errorTitle NOTIFY errorTextChanged)
    // The signed-in user's id, the one session container is made for.
    Q_PROPERTY(QString currentUserId READ currentUserId NOTIFY currentUserIdChanged)

public:
    enum class Route { SignIn, Loading, ConnectionError, MainApp };
    Q_ENUM(Route)

    explicit RootContent(PostHogService &analytics, QObject *parent = nullptr);

    static RootContent &instance();
    static RootContent *create(QQmlEngine *, QJSEngine *);

    // The first matching rule wins: a user, then a running sign-in or profile
    // fetch, then an error (also an empty one), else the sign-in screen.
    static Route routeFor(bool hasUser, bool isAuthenticating, bool hasError);

    // Follows this account session from now on: its state chooses the route,
    // its signed-in flag drives the analytics reaction, and "handleURL" goes to
    // its redirect handler.
    void attach(AuthenticationService &service);

    bool isAuthenticated() const { return m_isAuthenticated; }
    Route route() const { return m_route; }
    QString errorText() const { return m_errorText; }
    QString errorTitle() const;
    QString currentUserId() const { return m_currentUserId; }

    // The account service reports its signed-in flag here, with its current
    // user at that moment. Only a change of the flag reacts, as the initial
    // value does not.
    void authenticationChanged(bool isAuthenticated, const std::optional<SignedInUser> &currentUser);
    // The account service's redirect handler; "handleURL" posts go to it.
    void setRedirectHandler(std::function<void(const QUrl &)> handler) { m_redirectHandler = std::move(handler); }
    // Where "lumenquay://oauth/callback" goes; the process-wide router by default.
    void setOAuthCallbackHandler(std::function<void(const QUrl &)> handler) { m_oauthCallbackHandler = std::move(handler); }
    // The call-history folder a sign-out empties (the cache's own unless set).
    void setHistoryDirectory(const QString &directory) { m_historyDirectory = directory; }
    void setUrlOpener(UrlOpener *opener) { m_opener = opener; }

    // "Continue with Google": marks a sign-in as pending in the session and
    // opens the web site's sign-in page in the browser.
    Q_INVOKABLE void signIn();
    // "Try Again": checks the stored session again, keeping its tokens.
    Q_INVOKABLE void tryAgain();
    // "Back to Login": signs out, so the next sign-in starts in the browser.
    Q_INVOKABLE void backToLogin();
    // The sign-in screen's footer links.
    Q_INVOKABLE void openTermsOfService();
    Q_INVOKABLE void openPrivacyPolicy();

    static QVariantMap userProperties(const SignedInUser &user);

Q_SIGNALS:
    void isAuthenticatedChanged();
    void routeChanged();
    void errorTextChanged();
    void currentUserIdChanged();

private:
    void onHandleURL(const QUrl &url);
    void updateRoute();
    void logRoute() const;
    void openWebPage(const QString &path);

    PostHogService &m_analytics;
    UrlOpener *m_opener;
    AuthenticationService *m_service = nullptr;
    std::function<void(const QUrl &)> m_redirectHandler;
    std::function<void(const QUrl &)> m_oauthCallbackHandler;
    QString m_historyDirectory;
    bool m_isAuthenticated = false;
    Route m_route = Route::SignIn;
    bool m_routeLogged = false;
    QString m_errorText;
    QString m_currentUserId;
};
