/*
 * Presents the update manager's state to QML. The section follows one manager and passes its
 * canCheckForUpdatesChanged on as changed. The status symbol, tone and text all come from whether
 * a check can start.
 */
#include "ui/settings/updatessection.h"

#include "account/updatemanager.h"
#include "platform/appinfo.h"

UpdatesSection::UpdatesSection(QObject *parent) : QObject(parent)
{
    setManager(&UpdateManager::shared());
}

void UpdatesSection::setManager(UpdateManager *manager)
{
    if (manager == m_manager)
        return;
    // Drops every connection from the previous manager so that its signals no longer reach this
    // section.
    if (m_manager)
        disconnect(m_manager, nullptr, this, nullptr);
    m_manager = manager;
    if (m_manager)
        connect(m_manager, &UpdateManager::canCheckForUpdatesChanged, this, &UpdatesSection::changed);
    Q_EMIT changed();
}

QString UpdatesSection::versionText()
{
    return AppInfo::version().value_or(QStringLiteral("Unknown"));
}

bool UpdatesSection::canCheck() const
{
    // A null manager, or one that was destroyed (QPointer then reads as null), counts as unable to
    // check, which shows "Up to date".
    return m_manager && m_manager->canCheckForUpdates();
}

QString UpdatesSection::statusSymbol() const
{
    return canCheck() ? QStringLiteral("info.circle.fill") : QStringLiteral("checkmark.circle.fill");
}

StatusColors::Tone UpdatesSection::statusTone() const
{
    return canCheck() ? StatusColors::Tone::Blue : StatusColors::Tone::Green;
}

QString UpdatesSection::statusText() const
{
    return canCheck() ? QStringLiteral("Can Check Updates") : QStringLiteral("Up to date");
}

void UpdatesSection::checkForUpdates()
{
    UpdateManager::shared().checkForUpdates();
}
