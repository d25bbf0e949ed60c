/*
 * Gives fixed RGB colours for named tones, choosing the light or dark variant from ThemeManager's
 * appearance at each call rather than caching it. ThemeManager's appearanceChanged is forwarded as
 * changed so QML bindings read the colours again.
 */
#include "account/statuscolors.h"

#include "account/thememanager.h"
#include "platform/processwide.h"

StatusColors::StatusColors(ThemeManager &themes, QObject *parent) : QObject(parent), m_themes(themes)
{
    // Without this connection, QML would keep the colours read under the previous appearance.
    connect(&m_themes, &ThemeManager::appearanceChanged, this, &StatusColors::changed);
}

StatusColors *StatusColors::create(QQmlEngine *, QJSEngine *)
{
    // One instance bound to ThemeManager::shared, created on first request and handed to every QML
    // engine.
    static StatusColors *instance = new StatusColors(ThemeManager::shared());
    return sharedForQml(*instance);
}

bool StatusColors::dark() const
{
    return m_themes.isDark();
}

// The desktop system colours in their light and dark variants.
QColor StatusColors::statusGreen() const { return dark() ? QColor(48, 209, 88) : QColor(52, 199, 89); }
QColor StatusColors::statusRed() const { return dark() ? QColor(255, 69, 58) : QColor(255, 59, 48); }
QColor StatusColors::statusOrange() const { return dark() ? QColor(255, 159, 10) : QColor(255, 149, 0); }
QColor StatusColors::statusBlue() const { return dark() ? QColor(10, 132, 255) : QColor(0, 122, 255); }
QColor StatusColors::systemPurple() const { return dark() ? QColor(191, 90, 242) : QColor(175, 82, 222); }
QColor StatusColors::systemIndigo() const { return dark() ? QColor(94, 92, 230) : QColor(88, 86, 214); }
QColor StatusColors::systemPink() const { return dark() ? QColor(255, 55, 95) : QColor(255, 45, 85); }
// Gray has a single value, the same in light and dark.
QColor StatusColors::systemGray() const { return QColor(142, 142, 147); }

QColor StatusColors::tone(Tone tone) const
{
    switch (tone) {
    case Tone::Blue: return statusBlue();
    case Tone::Green: return statusGreen();
    case Tone::Orange: return statusOrange();
    case Tone::Red: return statusRed();
    case Tone::Purple: return systemPurple();
    case Tone::Indigo: return systemIndigo();
    case Tone::Pink: return systemPink();
    case Tone::Gray: return systemGray();
    }
    // Reached only for a value outside the enumerators, which gets blue.
    return statusBlue();
}
