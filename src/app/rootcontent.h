#pragma once

#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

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

// The window's root content: shows the sign-in screen or the main view on the
// account service's signed-in flag, passes every "handleURL" to the account
// service's redirect handler, and identifies the user to analytics on signing
// in and resets analytics on signing out.
class RootContent : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool isAuthenticated READ isAuthenticated NOTIFY isAuthenticatedChanged)

public:
    explicit RootContent(PostHogService &analytics, QObject *parent = nullptr);

    static RootContent &instance();
    static RootContent *create(QQmlEngine *, QJSEngine *);

    bool isAuthenticated() const { return m_isAuthenticated; }

    // The account service reports its signed-in flag here, with its current
    // user at that moment. Only a change of the flag reacts, as the initial
    // value does not.
    void authenticationChanged(bool isAuthenticated, const std::optional<SignedInUser> &currentUser);
    // The account service's redirect handler; "handleURL" posts go to it.
    void setRedirectHandler(std::function<void(const QUrl &)> handler) { m_redirectHandler = std::move(handler); }
    void setUrlOpener(UrlOpener *opener) { m_opener = opener; }

    // The sign-in screen's action: the web site's Google sign-in page in the browser.
    Q_INVOKABLE void openSignInPage();

    static QVariantMap userProperties(const SignedInUser &user);

Q_SIGNALS:
    void isAuthenticatedChanged();

private:
    void onHandleURL(const QUrl &url);

    PostHogService &m_analytics;
    UrlOpener *m_opener;
    std::function<void(const QUrl &)> m_redirectHandler;
    bool m_isAuthenticated = false;
};
