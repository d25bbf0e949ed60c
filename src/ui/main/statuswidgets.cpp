/*
 * Turns an audio level into lit meter bars, and a flag into a text or a status colour. One
 * instance serves every engine.
 */
#include "ui/main/statuswidgets.h"

#include "theme/statuscolors.h"

#include <QJSEngine>
#include <cmath>

StatusWidgets::StatusWidgets(StatusColors &colors, QObject *parent) : QObject(parent), m_colors(colors)
{
}

StatusWidgets *StatusWidgets::create(QQmlEngine *engine, QJSEngine *jsEngine)
{
    // Built once from the first engine's status colours and reused for later engines.
    static StatusWidgets *instance = new StatusWidgets(*StatusColors::create(engine, jsEngine));
    QJSEngine::setObjectOwnership(instance, QJSEngine::CppOwnership);
    return instance;
}

float StatusWidgets::normalizedLevel(float level)
{
    const float scaled = level * levelScale;
    // NaN and non-positive levels give zero; scaled levels above one are capped at one.
    if (std::isnan(scaled) || scaled <= 0.0f)
        return 0.0f;
    return std::min(scaled, 1.0f);
}

bool StatusWidgets::isBarLit(int index, float level)
{
    // Bar i lights while i divided by the bar count is below the normalized level. With ten bars
    // and a level of 0.35, bars 0 to 3 light. At zero, no bar lights, since 0 < 0 is false.
    return float(index) / float(levelBarCount) < normalizedLevel(level);
}

int StatusWidgets::litBarCount(float level)
{
    int lit = 0;
    for (int i = 0; i < levelBarCount; ++i) {
        if (isBarLit(i, level))
            ++lit;
    }
    return lit;
}

QString StatusWidgets::indicatorText(bool isActive, const QString &activeText, const QString &inactiveText)
{
    return isActive ? activeText : inactiveText;
}

QColor StatusWidgets::stateColor(bool positive) const
{
    return positive ? m_colors.statusGreen() : m_colors.statusRed();
}
