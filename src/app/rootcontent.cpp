/*
 * Decides which of four screens the window shows from the state of an attached authentication
 * service, and turns that service's signed-in flag into analytics calls. attach wires the
 * service's change signals to updateRoute, which picks the route through routeFor, republishes the
 * error text and the user id, and logs each newly chosen route. The service's
 * isAuthenticatedChanged feeds authenticationChanged, which reports a sign-in or sign-out once per
 * change of the flag. URLs posted by AppNotifications go through onHandleURL, either to the OAuth
 * callback handler or to the redirect handler that attach installs. Until attach is called, the
 * screen actions and the URL relay to the service do nothing.
 */
#include "app/rootcontent.h"

#include "account/authenticationservice.h"
#include "account/posthogservice.h"
#include "history/zudihistorycache.h"
#include "mcp/mcpoauthcallbackrouter.h"
#include "platform/appnotifications.h"
#include "platform/console.h"
#include "platform/endpoints.h"
#include "platform/processwide.h"
#include "platform/urlopener.h"

namespace {
// The subscription value becomes its raw string through rawValue; a missing user gives no profile,
// and a missing subscription stays empty.
std::optional<SignedInUser> signedInUser(const std::optional<UserModel> &user)
{
    if (!user)
        return std::nullopt;
    return SignedInUser{user->id, user->email, user->fullName,
                        user->subscription ? std::optional(rawValue(*user->subscription)) : std::nullopt};
}
} // namespace

// The defaults are the desktop opener and a handler that passes OAuth callbacks to the
// process-wide router; both can be replaced through their setters.
RootContent::RootContent(PostHogService &analytics, QObject *parent)
    : QObject(parent), m_analytics(analytics), m_opener(&UrlOpener::desktop()),
      m_oauthCallbackHandler([](const QUrl &url) { MCPOAuthCallbackRouter::shared().handleCallback(url); })
{
    connect(&AppNotifications::instance(), &AppNotifications::handleURL, this, &RootContent::onHandleURL);
}

RootContent &RootContent::instance()
{
    // Built on the first call, with no parent, and not deleted here, so every later caller gets
    // the same object for the rest of the process.
    static RootContent *root = new RootContent(PostHogService::shared());
    return *root;
}

RootContent *RootContent::create(QQmlEngine *, QJSEngine *)
{
    // The QML singleton factory hands QML the same object that instance() returns.
    return sharedForQml(instance());
}

// Checked in order, so routeFor(false, true, true) gives Loading because a running sign-in beats
// an error, and routeFor(true, true, true) gives MainApp.
RootContent::Route RootContent::routeFor(bool hasUser, bool isAuthenticating, bool hasError)
{
    if (hasUser)
        return Route::MainApp;
    if (isAuthenticating)
        return Route::Loading;
    if (hasError)
        return Route::ConnectionError;
    return Route::SignIn;
}

void RootContent::attach(AuthenticationService &service)
{
    // On re-attach, every connection from the previous service to this object is dropped, so only
    // the new service's signals drive the route.
    if (m_service)
        disconnect(m_service, nullptr, this, nullptr);
    m_service = &service;
    // The handler reads m_service when it runs rather than capturing the service, so a URL that
    // arrives after the service is destroyed is dropped.
    setRedirectHandler([this](const QUrl &url) {
        if (m_service)
            m_service->handleRedirectURL(url);
    });
    connect(&service, &AuthenticationService::currentUserChanged, this, &RootContent::updateRoute);
    connect(&service, &AuthenticationService::isAuthenticatingChanged, this, &RootContent::updateRoute);
    connect(&service, &AuthenticationService::authenticationErrorChanged, this, &RootContent::updateRoute);
    // Only the signed-in flag triggers the analytics reaction; the user is read from the service
    // at the moment the flag changes.
    connect(&service, &AuthenticationService::isAuthenticatedChanged, this, [this] {
        authenticationChanged(m_service->isAuthenticated(), signedInUser(m_service->currentUser()));
    });
    // A session's container deletes its call history when it goes; a session
    // ended before any container was made (refused at launch) has none to do it.
    connect(&service, &AuthenticationService::signedOut, this,
            [this] {
        // A sign-out empties the call-history folder: the one set through setHistoryDirectory, or
        // the cache's default when none was set.
        ZudiHistoryCache::removeAll(m_historyDirectory.isEmpty() ? ZudiHistoryCache::defaultDirectory() : m_historyDirectory);
    });
    // Clearing the pointer makes every entry point here return early once the service is gone.
    connect(&service, &QObject::destroyed, this, [this] { m_service = nullptr; });
    // Computed at once, so the screen and the first log line match the service's state when it is
    // attached.
    updateRoute();
}

QString RootContent::errorTitle() const
{
    // An exact string match with the expiry message; any other text, including an empty one, gives
    // "Connection Error".
    return m_errorText == AuthenticationService::sessionExpiredMessage ? QStringLiteral("Session Expired")
                                                                       : QStringLiteral("Connection Error");
}

void RootContent::updateRoute()
{
    if (!m_service)
        return;
    const std::optional<UserModel> &user = m_service->currentUser();
    const Route route = routeFor(user.has_value(), m_service->isAuthenticating(),
                                 m_service->authenticationError().has_value());

    // A missing error and an empty error both give empty text, so a change between them emits
    // nothing, although routeFor still sees an error.
    const QString errorText = m_service->authenticationError().value_or(QString());
    if (errorText != m_errorText) {
        m_errorText = errorText;
        Q_EMIT errorTextChanged();
    }
    // The session container is made for one user: it keeps its id while the
    // user is signed in, and loses it only when nobody is.
    const QString userId = user ? user->id : QString();
    if (userId != m_currentUserId) {
        m_currentUserId = userId;
        Q_EMIT currentUserIdChanged();
    }
    // m_routeLogged makes the first call log even when the route equals the initial SignIn, while
    // routeChanged fires only on a real change. For example, attaching a signed-out, idle service
    // with no error logs SignIn once and emits nothing.
    if (route == m_route && m_routeLogged)
        return;
    const bool changed = route != m_route;
    m_route = route;
    m_routeLogged = true;
    logRoute();
    if (changed)
        Q_EMIT routeChanged();
}

void RootContent::logRoute() const
{
    switch (m_route) {
    case Route::MainApp: {
        // MainApp is chosen only when currentUser() holds a user, which this dereference relies
        // on.
        const std::optional<QString> email = m_service ? m_service->currentUser()->email : std::nullopt;
        Console::print(QStringLiteral("🔐 [ContentView] Showing main app for user: ") + email.value_or(QStringLiteral("unknown")));
        break;
    }
    case Route::Loading:
        Console::print(QStringLiteral("🔐 [ContentView] Showing loading state (isAuthenticating=true)"));
        break;
    case Route::ConnectionError:
        Console::print(QStringLiteral("🔐 [ContentView] Showing error state: ") + m_errorText);
        break;
    case Route::SignIn:
        Console::print(QStringLiteral("🔐 [ContentView] Showing login screen (not authenticated, no error)"));
        Console::print(QStringLiteral("🔐 AuthenticationView appeared - login screen should be visible"));
        break;
    }
}

void RootContent::onHandleURL(const QUrl &url)
{
    if (url.isEmpty() || !url.isValid())
        return;
    // A remote server's authorization redirect never reaches the account sign-in.
    if (MCPOAuthCallbackRouter::isCallback(url)) {
        if (m_oauthCallbackHandler)
            m_oauthCallbackHandler(url);
        return;
    }
    if (m_redirectHandler)
        m_redirectHandler(url);
}

QVariantMap RootContent::userProperties(const SignedInUser &user)
{
    // A missing email is sent as null, a missing name as an empty string, and a missing
    // subscription as "unknown".
    return {
        {QStringLiteral("email"), user.email ? QVariant(*user.email) : QVariant::fromValue(nullptr)},
        {QStringLiteral("full_name"), user.fullName.value_or(QString())},
        {QStringLiteral("subscription"), user.subscription.value_or(QStringLiteral("unknown"))},
    };
}

void RootContent::authenticationChanged(bool isAuthenticated, const std::optional<SignedInUser> &currentUser)
{
    // The flag starts false, so a first report of "signed out" at launch sends nothing to
    // analytics.
    if (isAuthenticated == m_isAuthenticated)
        return;
    m_isAuthenticated = isAuthenticated;
    Q_EMIT isAuthenticatedChanged();

    if (isAuthenticated && currentUser) {
        // The provider label sent with every sign-in is "google".
        m_analytics.trackUserAuthenticated(currentUser->id, QStringLiteral("google"));
        m_analytics.setUserProperties(userProperties(*currentUser));
    } else {
        m_analytics.trackUserLoggedOut();
    }
}

void RootContent::signIn()
{
    if (!m_service)
        return;
    const QUrl url = m_service->beginSignIn();
    // An empty URL from beginSignIn means there is no page to open, so no browser is launched.
    if (url.isEmpty())
        return;
    m_opener->openUrl(url);
}

void RootContent::tryAgain()
{
    if (m_service)
        m_service->retryStoredSession();
}

void RootContent::backToLogin()
{
    if (m_service)
        m_service->requestSignOut();
}

void RootContent::openTermsOfService()
{
    openWebPage(QStringLiteral("/terms"));
}

void RootContent::openPrivacyPolicy()
{
    openWebPage(QStringLiteral("/privacy"));
}

void RootContent::openWebPage(const QString &path)
{
    const QUrl url = Endpoints::join(Endpoints::webSite(), path);
    // The joined address must have a scheme and a host; otherwise only a console line is printed.
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty()) {
        Console::print(QStringLiteral("Invalid URL"));
        return;
    }
    m_opener->openUrl(url);
}
