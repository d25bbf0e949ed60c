/*
 * Stores one user's cached call list on disk as a compact JSON header line holding the expiry and
 * last-update dates, followed by the list bytes as given. Every instance method takes the same
 * mutex, so the sequence counter, the open flag and the file itself change under one lock;
 * readDatesOf and remove are static and work on any path without it. A writer takes a number from
 * nextSequence and later passes it to write, which refuses numbers below the floor that clear and
 * close raise, and numbers not above the last one written. Data goes to a hidden temporary file in
 * the same folder, renamed over the target only once fully written and flushed.
 */
#include "history/zudihistorycachefile.h"

#include "platform/regularfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryFile>
#include <cstdio>

namespace {
// Readers and write share these two names; a file whose header lacks them reads as having no
// dates, and the folder sweep then removes it as expired.
const QString expiryKey = QStringLiteral("ZudiHistoryCacheExpiry");
const QString lastUpdatedKey = QStringLiteral("ZudiHistoryLastUpdated");

// The first line holds the dates; the rest of the file is the list.
constexpr qint64 maxHeaderBytes = 4096;

// Only a string that parses as an ISO date gives a date; a missing key, a number or malformed text
// all give none.
std::optional<QDateTime> dateOf(const QJsonObject &header, const QString &key)
{
    const QJsonValue value = header.value(key);
    if (!value.isString())
        return std::nullopt;
    const QDateTime date = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
    return date.isValid() ? std::optional<QDateTime>(date) : std::nullopt;
}

QString dateText(const QDateTime &date)
{
    return date.toUTC().toString(Qt::ISODateWithMs);
}
} // namespace

ZudiHistoryCacheFile::ZudiHistoryCacheFile(QString path) : m_path(std::move(path))
{
}

ZudiHistoryCacheFile::Entries ZudiHistoryCacheFile::readDatesOf(const QString &path)
{
    Entries entries;
    QFile file;
    if (!RegularFile::openForReading(file, path))
        return entries;
    // Only up to maxHeaderBytes of the first line is read; a longer or non-object header parses to
    // an empty object, so both dates come back empty.
    const QJsonObject header = QJsonDocument::fromJson(file.readLine(maxHeaderBytes)).object();
    entries.expiry = dateOf(header, expiryKey);
    entries.lastUpdated = dateOf(header, lastUpdatedKey);
    return entries;
}

ZudiHistoryCacheFile::Entries ZudiHistoryCacheFile::readDates() const
{
    QMutexLocker lock(&m_mutex);
    return readDatesOf(m_path);
}

ZudiHistoryCacheFile::Entries ZudiHistoryCacheFile::read() const
{
    QMutexLocker lock(&m_mutex);
    Entries entries;
    QFile file;
    if (!RegularFile::openForReading(file, m_path))
        return entries;
    const QByteArray headerLine = file.readLine(maxHeaderBytes);
    const QJsonObject header = QJsonDocument::fromJson(headerLine).object();
    entries.expiry = dateOf(header, expiryKey);
    entries.lastUpdated = dateOf(header, lastUpdatedKey);
    // The list is taken only when the header line ended with its newline, so a header cut at
    // maxHeaderBytes, or a file of one line, gives no calls; an empty rest gives none too.
    if (headerLine.endsWith('\n')) {
        const QByteArray rest = file.readAll();
        if (!rest.isEmpty())
            entries.calls = rest;
    }
    return entries;
}

quint64 ZudiHistoryCacheFile::nextSequence()
{
    QMutexLocker lock(&m_mutex);
    // Numbers start at 1 and only grow, while m_floor and m_lastWritten start at 0, so the first
    // number issued always passes.
    return m_next++;
}

bool ZudiHistoryCacheFile::write(quint64 sequence, const QByteArray &calls, const QDateTime &expiry,
                                 const QDateTime &lastUpdated, QString *error)
{
    QMutexLocker lock(&m_mutex);
    // Example: clear() while m_next is 5 sets the floor to 5, so a write carrying 4, numbered
    // before the clear, is dropped and 5 onwards pass; after 7 is written, a late 6 is dropped.
    if (!m_open || sequence < m_floor || sequence <= m_lastWritten)
        return false;

    const QFileInfo target(m_path);
    QDir folder = target.dir();
    // The folder is created when missing and set to owner-only on every write; either failure
    // stops before any file is made.
    if (!folder.mkpath(QStringLiteral(".")) || !QFile::setPermissions(folder.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)) {
        if (error)
            *error = QStringLiteral("cannot create the cache folder");
        return false;
    }
    // A temporary file is made owner-only from the start.
    QTemporaryFile temporary(folder.filePath(QStringLiteral(".zudi-history-XXXXXX.tmp")));
    if (!temporary.open()) {
        if (error)
            *error = temporary.errorString();
        return false;
    }
    QJsonObject header;
    header.insert(expiryKey, dateText(expiry));
    header.insert(lastUpdatedKey, dateText(lastUpdated));
    const QByteArray headerLine = QJsonDocument(header).toJson(QJsonDocument::Compact) + '\n';
    // On a short write or failed flush the target keeps its old contents, and the temporary is
    // still auto-removed when it goes out of scope.
    if (temporary.write(headerLine) != headerLine.size() || temporary.write(calls) != calls.size() || !temporary.flush()) {
        if (error)
            *error = temporary.errorString();
        return false;
    }
    temporary.close();
    // The rename runs after close so every buffered byte is in the file; on failure the old target
    // stays and auto-removal still deletes the temporary.
    if (std::rename(QFile::encodeName(temporary.fileName()).constData(), QFile::encodeName(m_path).constData()) != 0) {
        if (error)
            *error = QStringLiteral("cannot move the cache file into place");
        return false;
    }
    // Auto-removal is turned off only once the rename succeeded, so the destructor does not act on
    // the renamed file's old name.
    temporary.setAutoRemove(false);
    // Recorded only on success, so a failed write does not block a retry with the same number.
    m_lastWritten = sequence;
    return true;
}

void ZudiHistoryCacheFile::clear()
{
    QMutexLocker lock(&m_mutex);
    // Every number handed out so far is refused from now on, while numbers taken after the clear
    // still pass; the file stays open.
    m_floor = m_next;
    remove(m_path);
}

bool ZudiHistoryCacheFile::removeIfExpired(const QDateTime &now)
{
    QMutexLocker lock(&m_mutex);
    // exists() follows links, so a broken link reads as absent; the isSymLink check lets it still
    // be removed. Nothing at the path returns false.
    if (!QFileInfo(m_path).exists() && !QFileInfo(m_path).isSymLink())
        return false;
    const Entries entries = readDatesOf(m_path);
    // A missing or unreadable expiry counts as passed, so the file goes.
    if (entries.expiry && now < *entries.expiry)
        return false;
    return remove(m_path);
}

void ZudiHistoryCacheFile::close()
{
    QMutexLocker lock(&m_mutex);
    // Unlike clear, this also stops every later number, since write checks m_open first.
    m_open = false;
    m_floor = m_next;
    remove(m_path);
}

bool ZudiHistoryCacheFile::remove(const QString &path)
{
    return RegularFile::remove(path);
}

bool ZudiHistoryCacheFile::isOpen() const
{
    QMutexLocker lock(&m_mutex);
    return m_open;
}
