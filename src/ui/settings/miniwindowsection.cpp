#include "ui/settings/miniwindowsection.h"

#include "account/utilitywindowsettings.h"

MiniWindowSection::MiniWindowSection(QObject *parent)
    : QObject(parent), m_keepAbove(UtilityWindowSettings::keepAboveSupported())
{
}

MiniWindowSection::MiniWindowSection(const QString &platformName, QObject *parent)
    : QObject(parent), m_keepAbove(UtilityWindowSettings::keepAboveSupported(platformName))
{
}

bool MiniWindowSection::autoShow() const
{
    return UtilityWindowSettings::autoShow();
}

void MiniWindowSection::setAutoShow(bool enabled)
{
    UtilityWindowSettings::setAutoShow(enabled);
    Q_EMIT autoShowChanged();
}

QString MiniWindowSection::keepOnTopDescription() const
{
    if (m_keepAbove)
        return QStringLiteral("Mini window always stays above other applications for best visibility");
    return QStringLiteral("Not available on Wayland: the desktop decides which window stays on top");
}

QStringList MiniWindowSection::shortcutKeys()
{
    return {QStringLiteral("Ctrl"), QStringLiteral("Shift"), QStringLiteral("U")};
}

void MiniWindowSection::resetPosition()
{
    UtilityWindowSettings::clearPosition();
}
