#include "app/appnotifications.h"

AppNotifications &AppNotifications::instance()
{
    static AppNotifications notifications;
    return notifications;
}
