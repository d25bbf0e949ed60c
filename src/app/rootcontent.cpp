#include "app/rootcontent.h"

#include "account/posthogservice.h"
#include "app/appnotifications.h"
#include "app/endpoints.h"
#include "platform/console.h"
#include "platform/urlopener.h"

#include <QJSEngine>

RootContent::RootContent(PostHogService &analytics, QObject *parent)
    : QObject(parent), m_analytics(analytics), m_opener(&UrlOpener::desktop())
{
    connect(&AppNotifications::instance(), &AppNotifications::handleURL, this, &RootContent::onHandleURL);
}

RootContent &RootContent::instance()
{
    static RootContent *root = new RootContent(PostHogService::shared());
    return *root;
}

RootContent *RootContent::create(QQmlEngine *, QJSEngine *)
{
    RootContent *root = &instance();
    QJSEngine::setObjectOwnership(root, QJSEngine::CppOwnership);
    return root;
}

void RootContent::onHandleURL(const QUrl &url)
{
    if (url.isEmpty() || !url.isValid() || !m_redirectHandler)
        return;
    m_redirectHandler(url);
}

QVariantMap RootContent::userProperties(const SignedInUser &user)
{
    return {
        {QStringLiteral("email"), user.email ? QVariant(*user.email) : QVariant::fromValue(nullptr)},
        {QStringLiteral("full_name"), user.fullName.value_or(QString())},
        {QStringLiteral("subscription"), user.subscription.value_or(QStringLiteral("unknown"))},
    };
}

void RootContent::authenticationChanged(bool isAuthenticated, const std::optional<SignedInUser> &currentUser)
{
    if (isAuthenticated == m_isAuthenticated)
        return;
    m_isAuthenticated = isAuthenticated;
    Q_EMIT isAuthenticatedChanged();

    if (isAuthenticated && currentUser) {
        m_analytics.trackUserAuthenticated(currentUser->id, QStringLiteral("google"));
        m_analytics.setUserProperties(userProperties(*currentUser));
    } else {
        m_analytics.trackUserLoggedOut();
    }
}

void RootContent::openSignInPage()
{
    const QUrl url = Endpoints::join(Endpoints::webSite(), QStringLiteral("/login?provider=google"));
    if (!url.isValid() || url.scheme().isEmpty()) {
        Console::print(QStringLiteral("Invalid URL"));
        return;
    }
    m_opener->openUrl(url);
}
