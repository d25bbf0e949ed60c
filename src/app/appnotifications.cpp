/*
 * Makes the one AppNotifications object and hands that same object to QML, marked as C++-owned so
 * the engine does not delete it.
 */
#include "app/appnotifications.h"

#include <QJSEngine>

AppNotifications &AppNotifications::instance()
{
    static AppNotifications *notifications = new AppNotifications;
    return *notifications;
}

AppNotifications *AppNotifications::create(QQmlEngine *, QJSEngine *)
{
    AppNotifications *notifications = &instance();
    QJSEngine::setObjectOwnership(notifications, QJSEngine::CppOwnership);
    return notifications;
}
