/*
 * Stores the mini window's position as a map of two doubles under utilityWindowPositionKey and
 * reads it back as a QPoint. Reading gives none for anything that is not a map holding two finite
 * numbers, each within a million of zero. Each coordinate is rounded to the nearest integer.
 */
#include "ui/mini/utilitywindowposition.h"

#include <QSettings>
#include <QVariantMap>
#include <cmath>

void saveUtilityWindowPosition(double x, double y, QSettings &defaults)
{
    defaults.setValue(QLatin1String(utilityWindowPositionKey),
                      QVariantMap{{QStringLiteral("x"), x}, {QStringLiteral("y"), y}});
}

namespace {
// Only numeric variant types are accepted, so a string such as "12" or a bool gives none even
// though QVariant could convert it.
std::optional<double> number(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: {
        const double number = value.toDouble();
        // Far outside any screen, and beyond what a position can hold.
        if (!std::isfinite(number) || std::abs(number) > 1e6)
            return std::nullopt;
        return number;
    }
    default:
        return std::nullopt;
    }
}
} // namespace

std::optional<QPoint> storedUtilityWindowPosition(const QSettings &defaults)
{
    const QVariant value = defaults.value(QLatin1String(utilityWindowPositionKey));
    if (value.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap map = value.toMap();
    const std::optional<double> x = number(map.value(QStringLiteral("x")));
    const std::optional<double> y = number(map.value(QStringLiteral("y")));
    if (!x || !y)
        return std::nullopt;
    // lround rounds halves away from zero, so 10.5 gives 11 and -10.5 gives -11. The 1e6 bound
    // keeps the rounded value within int.
    return QPoint(int(std::lround(*x)), int(std::lround(*y)));
}
