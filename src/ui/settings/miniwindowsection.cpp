#include "ui/settings/miniwindowsection.h"

#include "account/utilitywindowsettings.h"

#include <QGuiApplication>
#include <QScreen>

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

QPointF MiniWindowSection::resetOrigin(const QRectF &available)
{
    // Deliberately closer to the corner than the window's own default place:
    // the window's 80-point band touches the top of the free area and its
    // right part reaches past the edge until the user moves it.
    return {available.right() - 320, available.top()};
}

void MiniWindowSection::resetPosition()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    UtilityWindowSettings::savePosition(resetOrigin(screen->availableGeometry().toRectF()));
}
