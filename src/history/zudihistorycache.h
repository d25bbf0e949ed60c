#pragma once

#include "history/zudiendedcall.h"
#include "history/zudihistorycachefile.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <array>
#include <chrono>
#include <memory>
#include <optional>

class Clock;

// The call-history cache of one signed-in session. It belongs to the session
// container, made for the signed-in user's id: each user has a file of their
// own (named by a hash of the id, so the id never shapes a path), and a second
// account never reads the first one's. The cached list lives 300 s; an
// expired file is deleted when its time is up, and at the start of a session
// every expired file left in the folder goes too. Signing out ends the
// session: every call-history file is deleted, nothing is written after, and
// the services that show the list drop it. The end of a call makes the list
// stale whatever its age: the services ask the backend again, and the list
// is fresh once it holds that call. A backend that has not stored the call
// yet is asked again a few times, at growing intervals; after the last the
// list it gave counts as fresh, and lives its usual 300 s.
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
    void markStale(const ZudiEndedCall &call = {});
    bool isStale() const { return !m_awaited.isEmpty(); }
    // What a fetch notes when it starts, and hands back with the list it
    // brought (never one overtaken by a newer list): the calls ended before
    // it started that the list holds are no longer awaited. When one of them
    // is missing, the time after which to ask again; once the retries are
    // used up, the list counts as fresh as it is.
    quint64 staleMark() const { return m_staleMark; }
    std::optional<std::chrono::milliseconds> noteList(quint64 mark, const QList<UserZudiData> &calls);

    // The waits before asking again for a call just ended that the backend
    // did not list yet, one per retry.
    static constexpr std::array<std::chrono::milliseconds, 3> defaultListingRetries{
        std::chrono::seconds(2), std::chrono::seconds(5), std::chrono::seconds(15)};
    void setListingRetries(const QList<std::chrono::milliseconds> &retries) { m_listingRetries = retries; }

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
    struct Awaited {
        quint64 mark;
        ZudiEndedCall call;
    };
    quint64 m_staleMark = 0;
    // Ended calls no list has shown yet, oldest first.
    QList<Awaited> m_awaited;
    // Lists since the last end that lacked an awaited call.
    int m_listingMisses = 0;
    QList<std::chrono::milliseconds> m_listingRetries{defaultListingRetries.cbegin(), defaultListingRetries.cend()};
};
