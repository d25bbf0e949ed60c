#pragma once

#include "history/zudihistorycachefile.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <memory>

class Clock;

// The call-history cache of one signed-in session. It belongs to the session
// container, made for the signed-in user's id: each user has a file of their
// own (named by a hash of the id, so the id never shapes a path), and a second
// account never reads the first one's. The cached list lives 300 s; an
// expired file is deleted when its time is up, and at the start of a session
// every expired file left in the folder goes too. Signing out ends the
// session: every call-history file is deleted, nothing is written after, and
// the services that show the list drop it.
class ZudiHistoryCache : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the session container")

public:
    static constexpr int expiryIntervalSeconds = 300;

    // The folder of the cache files: "history" in the application's cache folder.
    static QString defaultDirectory();
    static QString fileNameFor(const QString &userId);

    explicit ZudiHistoryCache(const QString &userId, const QString &directory = defaultDirectory(),
                              std::shared_ptr<Clock> clock = {}, QObject *parent = nullptr);
    ~ZudiHistoryCache() override;

    const std::shared_ptr<ZudiHistoryCacheFile> &file() const { return m_file; }
    const std::shared_ptr<Clock> &clock() const { return m_clock; }
    QString directory() const { return m_directory; }
    bool isSessionOpen() const { return m_file->isOpen(); }

    // A list was written that expires at this time: its file goes then.
    void watchExpiry(const QDateTime &expiry);

    // Sign-out: deletes every call-history file, refuses later writes and
    // tells the services.
    void endSession();

    // Deletes every call-history file in the folder: a sign-out with no
    // session open (the stored session refused at launch) leaves none behind.
    static void removeAll(const QString &directory);
    // Deletes the cache files in the folder whose expiry has passed, and
    // half-written files left by a crash.
    static void removeExpired(const QString &directory, const QDateTime &now);

Q_SIGNALS:
    void sessionEnded();

private:
    void onExpiryTimer();

    QString m_directory;
    std::shared_ptr<Clock> m_clock;
    std::shared_ptr<ZudiHistoryCacheFile> m_file;
    QTimer m_expiryTimer;
};
