/*
 * Backs the mini window rows of the settings screen with the stored utility-window settings.
 * Auto-show is read from and written straight to those settings. Keep-on-top is fixed when the
 * section is built, from whether the window system lets the window float above others.
 * resetPosition works out a top-right origin on the primary screen's free area and saves it for
 * the next window.
 */
#include "ui/settings/miniwindowsection.h"

#include "account/utilitywindowsettings.h"
#include "ui/mini/utilitywindowplacement.h"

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
    // The value lives in the settings rather than here, so this signal is the only thing that
    // makes QML read it again.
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
    // Near the top-right corner, with the whole bar on the screen.
    return UtilityWindowPlacement::resetPosition(
        available.toAlignedRect(),
        QSize(UtilityWindowPlacement::windowWidth, UtilityWindowPlacement::barHeight));
}

void MiniWindowSection::resetPosition()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    // Without a primary screen there is no geometry to place against, so the stored position is
    // left as it was.
    if (!screen)
        return;
    UtilityWindowSettings::savePosition(resetOrigin(screen->availableGeometry().toRectF()));
}
