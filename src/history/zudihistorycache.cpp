#include "history/zudihistorycache.h"

#include "platform/clock.h"
#include "platform/console.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>
#include <limits>

namespace {
// Every kind of entry at a name of the cache, not only regular files:
// FIFOs, sockets, devices, links (broken ones too) and folders.
constexpr QDir::Filters anyEntry = QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot;
} // namespace

QString ZudiHistoryCache::defaultDirectory()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)).filePath(QStringLiteral("history"));
}

QString ZudiHistoryCache::fileNameFor(const QString &userId)
{
    return QString::fromLatin1(QCryptographicHash::hash(userId.toUtf8(), QCryptographicHash::Sha256).toHex())
        + QStringLiteral(".json");
}

ZudiHistoryCache::ZudiHistoryCache(const QString &userId, const QString &directory, std::shared_ptr<Clock> clock,
                                   QObject *parent)
    : QObject(parent),
      m_directory(directory),
      m_clock(clock ? std::move(clock) : std::make_shared<SystemClock>()),
      m_file(std::make_shared<ZudiHistoryCacheFile>(QDir(directory).filePath(fileNameFor(userId))))
{
    m_expiryTimer.setSingleShot(true);
    m_expiryTimer.setTimerType(Qt::VeryCoarseTimer);
    connect(&m_expiryTimer, &QTimer::timeout, this, &ZudiHistoryCache::onExpiryTimer);
    removeExpired(m_directory, m_clock->now());
    // The own file too, even when nothing of this session reads it.
    if (const auto expiry = ZudiHistoryCacheFile::readDatesOf(m_file->path()).expiry)
        watchExpiry(*expiry);
}

ZudiHistoryCache::~ZudiHistoryCache() = default;

void ZudiHistoryCache::watchExpiry(const QDateTime &expiry)
{
    const qint64 ms = m_clock->now().msecsTo(expiry);
    // A second late, so that the expiry has surely passed when it fires.
    m_expiryTimer.start(int(qBound<qint64>(0, ms + 1000, qint64(std::numeric_limits<int>::max()))));
}

void ZudiHistoryCache::markStale(const ZudiEndedCall &call)
{
    if (!m_file->isOpen())
        return;
    ++m_staleMark;
    m_awaited.append({m_staleMark, call});
    // A new call: the backend gets its own time to store it.
    m_listingMisses = 0;
    Q_EMIT staleMarked();
}

std::optional<std::chrono::milliseconds> ZudiHistoryCache::noteList(quint64 mark, const QList<UserZudiData> &calls)
{
    // Calls that ended after the request left are for a later request.
    const auto askedAfterTheEnd = [mark](const Awaited &awaited) { return awaited.mark <= mark; };
    m_awaited.removeIf([&](const Awaited &awaited) { return askedAfterTheEnd(awaited) && awaited.call.isListedIn(calls); });
    if (std::none_of(m_awaited.cbegin(), m_awaited.cend(), askedAfterTheEnd))
        return std::nullopt;
    if (m_listingMisses < m_listingRetries.size()) {
        const std::chrono::milliseconds wait = m_listingRetries.at(m_listingMisses++);
        Console::print(QStringLiteral("📞 The call just ended is not listed yet, asking again in %1 s")
                           .arg(double(wait.count()) / 1000.0));
        return wait;
    }
    Console::print(QStringLiteral("📞 The call just ended is still not listed; the list stands until it expires"));
    m_awaited.removeIf(askedAfterTheEnd);
    return std::nullopt;
}

void ZudiHistoryCache::onExpiryTimer()
{
    if (!m_file->removeIfExpired(m_clock->now())) {
        // Rewritten since: wait for the new expiry.
        if (const auto expiry = m_file->readDates().expiry)
            watchExpiry(*expiry);
    }
}

void ZudiHistoryCache::endSession()
{
    if (!m_file->isOpen())
        return;
    m_expiryTimer.stop();
    m_file->close();
    removeAll(m_directory);
    Q_EMIT sessionEnded();
}

void ZudiHistoryCache::removeAll(const QString &directory)
{
    const QDir folder(directory);
    const QStringList entries = folder.entryList({QStringLiteral("*.json"), QStringLiteral(".zudi-history-*.tmp")},
                                                 anyEntry | QDir::Hidden);
    for (const QString &name : entries)
        ZudiHistoryCacheFile::remove(folder.filePath(name));
}

void ZudiHistoryCache::removeExpired(const QString &directory, const QDateTime &now)
{
    const QDir folder(directory);
    // Whatever is not a readable cache has no expiry, and goes.
    const QStringList caches = folder.entryList({QStringLiteral("*.json")}, anyEntry);
    for (const QString &name : caches) {
        const QString path = folder.filePath(name);
        const auto expiry = ZudiHistoryCacheFile::readDatesOf(path).expiry;
        if (!expiry || now >= *expiry)
            ZudiHistoryCacheFile::remove(path);
    }
    // A write in progress renames its file within moments; one that stays
    // this long (by the file system's clock) was left by a crash.
    const QDateTime wallClock = QDateTime::currentDateTimeUtc();
    const QStringList leftovers = folder.entryList({QStringLiteral(".zudi-history-*.tmp")}, QDir::Files | QDir::Hidden);
    for (const QString &name : leftovers) {
        const QString path = folder.filePath(name);
        if (QFileInfo(path).lastModified().secsTo(wallClock) > expiryIntervalSeconds)
            QFile::remove(path);
    }
}
