/*
 * Reads and writes the mini window's preferences through a default-constructed QSettings, so the
 * application's organisation and name choose the store, which is opened anew on each call.
 */
#include "account/utilitywindowsettings.h"

#include <QGuiApplication>
#include <QSettings>
#include <QVariantMap>
#include <cmath>

namespace UtilityWindowSettings {

bool autoShow()
{
    return QSettings().value(QLatin1String(autoShowKey), false).toBool();
}

void setAutoShow(bool enabled)
{
    QSettings().setValue(QLatin1String(autoShowKey), enabled);
}

namespace {
// A coordinate as it was saved: a number, and one a screen can have.
std::optional<double> coordinate(const QVariant &value)
{
    // Only numeric stored types count; a string holding digits is rejected rather than converted.
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: {
        const double number = value.toDouble();
        // Rejects NaN, the infinities and anything beyond a million in either direction, such as
        // 2e6 or -1e7.
        if (!std::isfinite(number) || std::abs(number) > 1e6)
            return std::nullopt;
        return number;
    }
    default:
        return std::nullopt;
    }
}
} // namespace

std::optional<QPointF> savedPosition()
{
    const QVariant stored = QSettings().value(QLatin1String(positionKey));
    // A point saved in any other shape counts as nothing stored.
    if (stored.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap map = stored.toMap();
    const std::optional<double> x = coordinate(map.value(QStringLiteral("x")));
    const std::optional<double> y = coordinate(map.value(QStringLiteral("y")));
    if (!x || !y)
        return std::nullopt;
    return QPointF(*x, *y);
}

void savePosition(const QPointF &origin)
{
    QSettings().setValue(QLatin1String(positionKey), QVariantMap{{QStringLiteral("x"), origin.x()},
                                                                 {QStringLiteral("y"), origin.y()}});
}

bool keepAboveSupported(const QString &platformName)
{
    // Matching the prefix covers names such as "wayland-egl"; every other name, including an empty
    // one, counts as supported.
    return !platformName.startsWith(QLatin1String("wayland"));
}

bool keepAboveSupported()
{
    return keepAboveSupported(QGuiApplication::platformName());
}

} // namespace UtilityWindowSettings
