/*
 * Backs the sidebar's account panel. It holds the signed-in user as an optional UserModel and
 * derives the name, avatar, plan badge and upgrade prompt from it. Analytics go through the
 * injected PostHogService. setUser replaces the user and emits changed, and appeared marks the
 * panel as on screen and sends its view event. Once the panel is on screen, the prompt event fires
 * whenever a new user turns the prompt from hidden to shown. The upgrade button sends its event,
 * then opens the pricing page through the injected UrlOpener.
 */
#include "ui/settings/accountpanel.h"

#include "account/posthogservice.h"
#include "platform/appinfo.h"
#include "platform/console.h"
#include "platform/endpoints.h"
#include "platform/urlopener.h"
#include "ui/settings/planbadge.h"
#include "ui/settings/profilesection.h"

namespace {
// Every prompt, benefit and upgrade-button event from this panel carries this source value.
const QString source = QStringLiteral("sidebar_profile");
}

// Delegates to the injecting constructor with the process-wide analytics and the desktop opener.
AccountPanel::AccountPanel(QObject *parent) : AccountPanel(PostHogService::shared(), UrlOpener::desktop(), parent) {}

AccountPanel::AccountPanel(PostHogService &analytics, UrlOpener &opener, QObject *parent)
    : QObject(parent), m_analytics(analytics), m_opener(opener)
{
}

QVariant AccountPanel::user() const
{
    return m_user ? QVariant::fromValue(*m_user) : QVariant();
}

void AccountPanel::setUser(const QVariant &user)
{
    // Captured before the change so that the prompt event fires only when the prompt goes from
    // hidden to shown. It does not fire on each set while the prompt stays shown.
    const bool promptWasShown = showsUpgradePrompt();
    // A value that is invalid, null or not a UserModel clears the user. That hides the prompt and
    // empties the derived strings.
    if (user.isValid() && !user.isNull() && user.canConvert<UserModel>())
        m_user = user.value<UserModel>();
    else
        m_user.reset();
    // Emitted on every call, even for an equal user, because this one signal notifies every
    // property.
    Q_EMIT changed();
    if (m_onScreen && !promptWasShown && showsUpgradePrompt())
        trackUpgradePromptShown();
}

// m_onScreen is never cleared in this class, and each call sends the view event again.
void AccountPanel::appeared()
{
    m_onScreen = true;
    trackProfileSidebarView();
    if (showsUpgradePrompt())
        trackUpgradePromptShown();
}

QString AccountPanel::name() const
{
    // A signed-in user without a full name shows "Unknown User"; with no user the name is empty.
    return m_user ? m_user->fullName.value_or(QStringLiteral("Unknown User")) : QString();
}

QUrl AccountPanel::avatarSource() const
{
    return m_user ? ProfileSection::avatarSource(m_user->avatarUrl) : QUrl();
}

QString AccountPanel::badgeText() const
{
    return m_user ? PlanBadge::sidebar(m_user->subscription).label : QString();
}

StatusColors::Tone AccountPanel::badgeTone() const
{
    // With no user the tone is still the one PlanBadge gives for no subscription, while badgeText
    // stays empty.
    return PlanBadge::sidebar(m_user ? m_user->subscription : std::nullopt).tone;
}

QVariantList AccountPanel::benefits()
{
    const auto row = [](const char *text, const char *symbol, const char *id) {
        return QVariantMap{{QStringLiteral("text"), QString::fromUtf8(text)},
                           {QStringLiteral("symbol"), QString::fromUtf8(symbol)},
                           {QStringLiteral("id"), QString::fromUtf8(id)}};
    };
    return {row("Better usage limits", "gauge.badge.plus", "usage_limits"),
            row("Access to advanced models", "brain", "advanced_models"),
            row("Get beta releases early", "sparkles", "beta_access")};
}

QString AccountPanel::versionLine()
{
    return QStringLiteral("v") + AppInfo::version().value_or(QStringLiteral("Unknown"));
}

QString AccountPanel::describe(const UserModel &user)
{
    return QStringLiteral("UserModel(id: %1, subscription: %2)")
        .arg(user.id, PlanBadge::analyticsValue(user.subscription));
}

void AccountPanel::trackProfileSidebarView()
{
    if (!m_user)
        return;
    Console::print(QStringLiteral("🔍 UserProfileSidebarView - Loaded user: ") + describe(*m_user));
    m_analytics.trackFeatureUsed(QStringLiteral("User Profile Sidebar"),
                                 {{QStringLiteral("user_id"), m_user->id},
                                  {QStringLiteral("subscription"), PlanBadge::analyticsValue(m_user->subscription)},
                                  {QStringLiteral("has_avatar"), m_user->avatarUrl.has_value()}});
}

void AccountPanel::trackUpgradePromptShown()
{
    if (!m_user)
        return;
    // current_subscription is fixed at "free" because the prompt shows only for a user without a
    // subscription.
    m_analytics.capture(QStringLiteral("Upgrade Prompt Shown"), {{QStringLiteral("source"), source},
                                                                 {QStringLiteral("user_id"), m_user->id},
                                                                 {QStringLiteral("current_subscription"), QStringLiteral("free")}});
}

void AccountPanel::trackBenefitViewed(const QString &benefitId)
{
    m_analytics.trackFeatureUsed(QStringLiteral("Upgrade Benefit Viewed"),
                                 {{QStringLiteral("benefit"), benefitId}, {QStringLiteral("source"), source}});
}

void AccountPanel::openUpgradePage()
{
    // Without a user no event is sent, but the pricing page still opens.
    if (m_user) {
        m_analytics.capture(QStringLiteral("Upgrade Button Clicked"),
                            {{QStringLiteral("source"), source},
                             {QStringLiteral("user_id"), m_user->id},
                             {QStringLiteral("current_subscription"), QStringLiteral("free")}});
    }
    const QUrl pricing = Endpoints::join(Endpoints::webSite(), QStringLiteral("/pricing"));
    // If the joined address is invalid, nothing opens and nothing is reported.
    if (pricing.isValid())
        m_opener.openUrl(pricing);
}
