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
// the services that show the list drop it. The end of a call makes the list
// stale whatever its age: the services ask the backend again.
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

    // A call ended: the backend holds a call that the cached list lacks,
    // however young the list. The next look at the list asks the backend, and
    // a page showing it asks at once.
    void markStale();
    bool isStale() const { return m_freshMark < m_staleMark; }
    // What a fetch notes when it starts, and hands back once its list arrived:
    // that list holds every call ended before the fetch started.
    quint64 staleMark() const { return m_staleMark; }
    void markFresh(quint64 mark);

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
    void staleMarked();

private:
    void onExpiryTimer();

    QString m_directory;
    std::shared_ptr<Clock> m_clock;
    std::shared_ptr<ZudiHistoryCacheFile> m_file;
    QTimer m_expiryTimer;
    quint64 m_staleMark = 0;
    quint64 m_freshMark = 0;
};
