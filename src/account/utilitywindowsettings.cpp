#include "account/utilitywindowsettings.h"

#include <QGuiApplication>
#include <QSettings>
#include <QVariantMap>

namespace UtilityWindowSettings {

bool autoShow()
{
    return QSettings().value(QLatin1String(autoShowKey), false).toBool();
}

void setAutoShow(bool enabled)
{
    QSettings().setValue(QLatin1String(autoShowKey), enabled);
}

std::optional<QPointF> savedPosition()
{
    const QVariant stored = QSettings().value(QLatin1String(positionKey));
    if (stored.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap map = stored.toMap();
    bool xOk = false;
    bool yOk = false;
    const double x = map.value(QStringLiteral("x")).toDouble(&xOk);
    const double y = map.value(QStringLiteral("y")).toDouble(&yOk);
    if (!xOk || !yOk)
        return std::nullopt;
    return QPointF(x, y);
}

void savePosition(const QPointF &origin)
{
    QSettings().setValue(QLatin1String(positionKey), QVariantMap{{QStringLiteral("x"), origin.x()},
                                                                 {QStringLiteral("y"), origin.y()}});
}

bool keepAboveSupported(const QString &platformName)
{
    return !platformName.startsWith(QLatin1String("wayland"));
}

bool keepAboveSupported()
{
    return keepAboveSupported(QGuiApplication::platformName());
}

} // namespace UtilityWindowSettings
