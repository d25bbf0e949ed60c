#pragma once

#include "platform/updatefeedchecker.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

// Starts the update checker once per process and republishes whether a
// user-requested check is possible now, for the settings screen and the
// account panel.
class UpdateManager : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY canCheckForUpdatesChanged)
    Q_PROPERTY(UpdateFeedChecker *updater READ updater CONSTANT)

public:
    // Checks the feed at Endpoints::updateFeed() unless given a checker (taken over).
    explicit UpdateManager(UpdateFeedChecker *checker, QObject *parent = nullptr);

    static UpdateManager &shared();
    static UpdateManager *create(QQmlEngine *, QJSEngine *);

    bool canCheckForUpdates() const { return m_updater->canCheckForUpdates(); }
    UpdateFeedChecker *updater() const { return m_updater; }

    // What the "Check for Updates" actions do: ask the checker for a check.
    Q_INVOKABLE void checkForUpdates();

Q_SIGNALS:
    void canCheckForUpdatesChanged();

private:
    UpdateFeedChecker *m_updater;
};
