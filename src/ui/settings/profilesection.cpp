/*
 * Exposes the signed-in user to QML as derived properties. setUser stores a copy of the user, or
 * clears it, and emits the single changed signal. After that, every getter recomputes from the
 * stored copy. Each badge getter rebuilds the plan's badge on its own.
 */
#include "ui/settings/profilesection.h"

#include "ui/settings/planbadge.h"
#include "ui/settings/settingsdate.h"

ProfileSection::ProfileSection(QObject *parent) : QObject(parent) {}

QVariant ProfileSection::user() const
{
    return m_user ? QVariant::fromValue(*m_user) : QVariant();
}

void ProfileSection::setUser(const QVariant &user)
{
    // Anything that is not a usable UserModel, an empty or null variant included, clears the user
    // rather than keeping the previous one.
    if (user.canConvert<UserModel>() && user.isValid() && !user.isNull())
        m_user = user.value<UserModel>();
    else
        m_user.reset();
    Q_EMIT changed();
}

QString ProfileSection::name() const
{
    if (!m_user)
        return QString();
    return m_user->fullName.value_or(QStringLiteral("Unknown User"));
}

bool ProfileSection::hasBadge() const
{
    return m_user && PlanBadge::profile(m_user->subscription);
}

QString ProfileSection::badgeLabel() const
{
    // hasBadge has already confirmed that both the user and the badge exist, so the dereference
    // cannot reach an empty optional.
    return hasBadge() ? PlanBadge::profile(m_user->subscription)->label : QString();
}

QString ProfileSection::badgeSymbol() const
{
    return hasBadge() ? PlanBadge::profile(m_user->subscription)->symbol : QString();
}

StatusColors::Tone ProfileSection::badgeTone() const
{
    return hasBadge() ? PlanBadge::profile(m_user->subscription)->tone : StatusColors::Tone::Gray;
}

QString ProfileSection::memberSince() const
{
    return hasMemberSince() ? SettingsDate::format(*m_user->createdAt) : QString();
}

QUrl ProfileSection::avatarSource(const std::optional<QString> &avatarUrl)
{
    if (!avatarUrl || avatarUrl->isEmpty())
        return QUrl();
    const QUrl url(*avatarUrl, QUrl::StrictMode);
    // Requiring a host rejects relative or path-only addresses such as "/a.png", even when they
    // parse as valid.
    if (!url.isValid() || url.host().isEmpty())
        return QUrl();
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("https") && scheme != QLatin1String("http"))
        return QUrl();
    return url;
}
