#pragma once

#include "theme/statuscolors.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

class UpdateManager;

// The Updates section of the settings screen: the running version, whether a
// check can start now, and the manual check.
class UpdatesSection : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(UpdateManager *manager READ manager WRITE setManager NOTIFY changed)
    // The version users see, or "Unknown".
    Q_PROPERTY(QString versionText READ versionText CONSTANT)
    Q_PROPERTY(QString statusSymbol READ statusSymbol NOTIFY changed)
    Q_PROPERTY(StatusColors::Tone statusTone READ statusTone NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)

public:
    // Follows the process-wide update manager.
    explicit UpdatesSection(QObject *parent = nullptr);

    UpdateManager *manager() const { return m_manager; }
    void setManager(UpdateManager *manager);

    static QString versionText();
    bool canCheck() const;
    QString statusSymbol() const;
    StatusColors::Tone statusTone() const;
    QString statusText() const;

    // Always asks the process-wide manager, whatever this section follows.
    Q_INVOKABLE static void checkForUpdates();

Q_SIGNALS:
    void changed();

private:
    QPointer<UpdateManager> m_manager;
};
