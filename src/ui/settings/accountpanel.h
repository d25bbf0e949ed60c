#pragma once

#include "theme/statuscolors.h"
#include "account/usermodel.h"

#include <QObject>
#include <QUrl>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>

class PostHogService;
class UrlOpener;

// The account panel at the foot of the sidebar: who is signed in, the plan,
// the upgrade prompt for the free plan, and the analytics of each.
//
// Nothing personal leaves through it: its console line names the user by id
// and plan only, and no event carries the e-mail address.
class AccountPanel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // The userModel the panel was built from.
    Q_PROPERTY(QVariant user READ user WRITE setUser NOTIFY changed)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(bool hasEmail READ hasEmail NOTIFY changed)
    Q_PROPERTY(QString email READ email NOTIFY changed)
    // Empty when the placeholder symbol stands in for the picture.
    Q_PROPERTY(QUrl avatarSource READ avatarSource NOTIFY changed)
    Q_PROPERTY(QString badgeText READ badgeText NOTIFY changed)
    Q_PROPERTY(StatusColors::Tone badgeTone READ badgeTone NOTIFY changed)
    Q_PROPERTY(bool showsUpgradePrompt READ showsUpgradePrompt NOTIFY changed)
    // One map per benefit row of the prompt, top to bottom: text, symbol, id.
    Q_PROPERTY(QVariantList benefits READ benefits CONSTANT)
    // "v0.1.0", or "vUnknown".
    Q_PROPERTY(QString versionLine READ versionLine CONSTANT)

public:
    // Sends through the process-wide analytics and opens the desktop's browser.
    explicit AccountPanel(QObject *parent = nullptr);
    AccountPanel(PostHogService &analytics, UrlOpener &opener, QObject *parent = nullptr);

    QVariant user() const;
    void setUser(const QVariant &user);
    const std::optional<UserModel> &userModel() const { return m_user; }

    QString name() const;
    bool hasEmail() const { return m_user && m_user->email; }
    QString email() const { return m_user ? m_user->emailText() : QString(); }
    QUrl avatarSource() const;
    QString badgeText() const;
    StatusColors::Tone badgeTone() const;
    bool showsUpgradePrompt() const { return m_user && !m_user->subscription; }
    static QVariantList benefits();
    static QString versionLine();

    // The panel came on screen: its event, and the prompt's when it shows.
    // From then on the prompt's event follows it each time it appears.
    Q_INVOKABLE void appeared();
    void trackProfileSidebarView();
    void trackUpgradePromptShown();
    // A benefit row was tapped.
    Q_INVOKABLE void trackBenefitViewed(const QString &benefitId);
    // The upgrade button: its event, then the pricing page in the browser.
    Q_INVOKABLE void openUpgradePage();

    // What the console line says of the user.
    static QString describe(const UserModel &user);

Q_SIGNALS:
    void changed();

private:
    PostHogService &m_analytics;
    UrlOpener &m_opener;
    std::optional<UserModel> m_user;
    bool m_onScreen = false;
};
