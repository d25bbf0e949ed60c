#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QMutex>
#include <QString>
#include <optional>

// The call-history cache of one user on disk: the cached list of calls with
// its expiry and last-update dates, always written and removed together. Safe
// to use from any thread: the list is encoded and written off the main thread.
//
// The file is owner-only (0600) in an owner-only folder (0700), written whole
// to a new file and renamed into place, so a reader never sees half of it.
// Writes carry a sequence number taken on the main thread in the order the
// outcomes were published: a write that was overtaken by a later one, or that
// was ordered before a clear, is dropped. Once closed (sign-out) the file is
// gone and nothing is written any more.
class ZudiHistoryCacheFile
{
public:
    struct Entries {
        std::optional<QByteArray> calls; // the JSON array, as written
        std::optional<QDateTime> expiry;
        std::optional<QDateTime> lastUpdated;
    };

    explicit ZudiHistoryCacheFile(QString path);

    const QString &path() const { return m_path; }

    // Everything, or only the two dates (without reading the list).
    Entries read() const;
    Entries readDates() const;

    quint64 nextSequence();
    // False when nothing was written: closed, overtaken, or the disk refused
    // (error says why).
    bool write(quint64 sequence, const QByteArray &calls, const QDateTime &expiry, const QDateTime &lastUpdated,
               QString *error = nullptr);
    void clear();
    // Removes the file when its expiry has passed (or it has none).
    bool removeIfExpired(const QDateTime &now);
    void close();
    bool isOpen() const;

    // The dates of a cache file at path, from its first line. Only a regular
    // file is read, and never with a wait: whatever else stands there has none.
    static Entries readDatesOf(const QString &path);
    // Removes whatever stands at a path of the cache, regular file or not:
    // nothing there may keep the cache from working, or from going at sign-out.
    static bool remove(const QString &path);

private:
    mutable QMutex m_mutex;
    const QString m_path;
    bool m_open = true;
    quint64 m_next = 1;
    quint64 m_floor = 0;       // writes numbered below this were ordered before a clear
    quint64 m_lastWritten = 0;
};
