/*
 * Creates the single notification object on first use and hands QML that same object, which QML
 * never deletes.
 */
#include "platform/appnotifications.h"

#include "platform/processwide.h"

AppNotifications &AppNotifications::instance()
{
    static AppNotifications *notifications = new AppNotifications;
    return *notifications;
}

AppNotifications *AppNotifications::create(QQmlEngine *, QJSEngine *)
{
    return sharedForQml(instance());
}
