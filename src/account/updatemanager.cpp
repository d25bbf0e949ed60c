/*
 * Creates or adopts one update checker, makes it a child of this object, starts it and forwards
 * its availability signal, so QML sees canCheckForUpdates change through this object.
 */
#include "account/updatemanager.h"

#include "platform/appinfo.h"
#include "platform/endpoints.h"
#include "platform/processwide.h"
#include "platform/updatefeedchecker.h"

UpdateManager::UpdateManager(UpdateFeedChecker *checker, QObject *parent)
    : QObject(parent),
      m_updater(checker ? checker
                        : new UpdateFeedChecker(Endpoints::updateFeed(),
                                                AppInfo::version().value_or(QStringLiteral("0")), this))
{
    // Reparents an injected checker too, so this object owns it whichever way it was supplied.
    m_updater->setParent(this);
    m_updater->start();
    connect(m_updater, &UpdateFeedChecker::canCheckForUpdatesChanged, this, &UpdateManager::canCheckForUpdatesChanged);
}

UpdateManager &UpdateManager::shared()
{
    static UpdateManager *instance = new UpdateManager(nullptr);
    return *instance;
}

UpdateManager *UpdateManager::create(QQmlEngine *, QJSEngine *)
{
    return sharedForQml(shared());
}

void UpdateManager::checkForUpdates()
{
    m_updater->checkForUpdates();
}
