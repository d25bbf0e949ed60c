/*
 * Converts call-history records between their struct form and backend-shaped JSON, and builds
 * display texts for a call. Each record's read pulls its members through one ZudiJsonReader, and
 * the nested readers it hands out report into the same shared error, so a bad member anywhere
 * marks the whole call as failed. toJson writes the same keys back and leaves out absent
 * optionals. decodeList and encodeList apply this to the cache's JSON array. The formatting
 * methods parse the stored date texts only when a display string is wanted, and fall back to the
 * raw text when parsing fails.
 */
#include "history/userzudidata.h"

#include "history/zudidecodingerror.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <cmath>

namespace {
// Writes the member only when the optional holds a value, so an absent member round-trips as a
// missing key rather than as null.
template <typename T>
void put(QJsonObject &object, const QString &key, const std::optional<T> &value)
{
    if (value)
        object.insert(key, QJsonValue(*value));
}

// A separate overload is needed because a string list must become a JSON array of strings, which
// QJsonArray::fromStringList builds.
void put(QJsonObject &object, const QString &key, const std::optional<QStringList> &value)
{
    if (value)
        object.insert(key, QJsonArray::fromStringList(*value));
}

// Keeps absent distinct from empty: no readers gives nullopt, while an empty array gives an empty
// list. Each element reader shares the parent's error, so a failing element is seen by the
// caller's later ok() check.
template <typename Record>
std::optional<QList<Record>> readList(std::optional<QList<ZudiJsonReader>> readers)
{
    if (!readers)
        return std::nullopt;
    QList<Record> records;
    records.reserve(readers->size());
    for (ZudiJsonReader &reader : *readers)
        records.append(Record::read(reader));
    return records;
}

template <typename Record>
QJsonArray writeList(const QList<Record> &records)
{
    QJsonArray array;
    for (const Record &record : records)
        array.append(record.toJson());
    return array;
}

// An absent or null object member stays nullopt; a present object is read with a reader that
// reports into the same error slot.
template <typename Record>
std::optional<Record> readObject(std::optional<ZudiJsonReader> reader)
{
    if (!reader)
        return std::nullopt;
    return Record::read(*reader);
}
} // namespace

ZudiTranscriptionSegment ZudiTranscriptionSegment::read(ZudiJsonReader &r)
{
    ZudiTranscriptionSegment s;
    s.id = r.optionalString(QStringLiteral("id"));
    // The only required member of a segment; when it is missing, the reader records the failure
    // and this reads as an empty string.
    s.text = r.string(QStringLiteral("text"));
    s.startTime = r.optionalNumber(QStringLiteral("start_time"));
    s.endTime = r.optionalNumber(QStringLiteral("end_time"));
    s.speaker = r.optionalString(QStringLiteral("speaker"));
    s.confidence = r.optionalNumber(QStringLiteral("confidence"));
    return s;
}

QJsonObject ZudiTranscriptionSegment::toJson() const
{
    QJsonObject o;
    put(o, QStringLiteral("id"), id);
    o.insert(QStringLiteral("text"), text);
    put(o, QStringLiteral("start_time"), startTime);
    put(o, QStringLiteral("end_time"), endTime);
    put(o, QStringLiteral("speaker"), speaker);
    put(o, QStringLiteral("confidence"), confidence);
    return o;
}

ZudiTranscriptionData ZudiTranscriptionData::read(ZudiJsonReader &r)
{
    ZudiTranscriptionData t;
    t.id = r.optionalString(QStringLiteral("id"));
    t.text = r.optionalString(QStringLiteral("text"));
    t.duration = r.optionalString(QStringLiteral("duration"));
    t.confidence = r.optionalNumber(QStringLiteral("confidence"));
    t.segments = readList<ZudiTranscriptionSegment>(r.optionalObjectList(QStringLiteral("segments")));
    t.createdAt = r.optionalString(QStringLiteral("created_at"));
    return t;
}

QJsonObject ZudiTranscriptionData::toJson() const
{
    QJsonObject o;
    put(o, QStringLiteral("id"), id);
    put(o, QStringLiteral("text"), text);
    put(o, QStringLiteral("duration"), duration);
    put(o, QStringLiteral("confidence"), confidence);
    // Segments are written only when present; an empty list still appears as an empty array.
    if (segments)
        o.insert(QStringLiteral("segments"), writeList(*segments));
    put(o, QStringLiteral("created_at"), createdAt);
    return o;
}

ZudiSummaryData ZudiSummaryData::read(ZudiJsonReader &r)
{
    ZudiSummaryData s;
    s.id = r.optionalString(QStringLiteral("id"));
    s.content = r.optionalString(QStringLiteral("content"));
    s.keyPoints = r.optionalStringList(QStringLiteral("key_points"));
    s.actionItems = r.optionalStringList(QStringLiteral("action_items"));
    s.sentiment = r.optionalString(QStringLiteral("sentiment"));
    s.createdAt = r.optionalString(QStringLiteral("created_at"));
    return s;
}

QJsonObject ZudiSummaryData::toJson() const
{
    QJsonObject o;
    put(o, QStringLiteral("id"), id);
    put(o, QStringLiteral("content"), content);
    put(o, QStringLiteral("key_points"), keyPoints);
    put(o, QStringLiteral("action_items"), actionItems);
    put(o, QStringLiteral("sentiment"), sentiment);
    put(o, QStringLiteral("created_at"), createdAt);
    return o;
}

ZudiMessageMetadata ZudiMessageMetadata::read(ZudiJsonReader &r)
{
    ZudiMessageMetadata m;
    m.toolCalls = r.optionalStringList(QStringLiteral("tool_calls"));
    m.processingTime = r.optionalNumber(QStringLiteral("processing_time"));
    m.confidence = r.optionalNumber(QStringLiteral("confidence"));
    return m;
}

QJsonObject ZudiMessageMetadata::toJson() const
{
    QJsonObject o;
    put(o, QStringLiteral("tool_calls"), toolCalls);
    put(o, QStringLiteral("processing_time"), processingTime);
    put(o, QStringLiteral("confidence"), confidence);
    return o;
}

ZudiConversationMessage ZudiConversationMessage::read(ZudiJsonReader &r)
{
    ZudiConversationMessage m;
    // id, content and timestamp are required, while type and metadata are optional; a missing
    // required key fails the whole decode.
    m.id = r.string(QStringLiteral("id"));
    m.content = r.string(QStringLiteral("content"));
    m.type = r.optionalString(QStringLiteral("type"));
    m.timestamp = r.string(QStringLiteral("timestamp"));
    m.metadata = readObject<ZudiMessageMetadata>(r.optionalObject(QStringLiteral("metadata")));
    return m;
}

QJsonObject ZudiConversationMessage::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), id);
    o.insert(QStringLiteral("content"), content);
    put(o, QStringLiteral("type"), type);
    o.insert(QStringLiteral("timestamp"), timestamp);
    if (metadata)
        o.insert(QStringLiteral("metadata"), metadata->toJson());
    return o;
}

QString ZudiConversationMessage::formattedTime(const ZudiDisplayContext &context) const
{
    // Fractions are not accepted here, so a timestamp with fractional seconds is shown as its raw
    // text.
    const auto date = ZudiDates::parseInternetDateTime(timestamp, false);
    if (!date)
        return timestamp;
    // The instant is converted to the display zone before the time is taken, so the shown hour is
    // local to that zone.
    return context.locale.toString(date->toTimeZone(context.timeZone).time(), QLocale::ShortFormat);
}

UserZudiData UserZudiData::read(ZudiJsonReader &r)
{
    UserZudiData z;
    z.id = r.string(QStringLiteral("id"));
    z.userId = r.string(QStringLiteral("user_id"));
    z.direction = r.string(QStringLiteral("direction"));
    z.status = r.string(QStringLiteral("status"));
    z.createdAt = r.string(QStringLiteral("created_at"));
    z.updatedAt = r.string(QStringLiteral("updated_at"));
    z.lastSaved = r.optionalString(QStringLiteral("last_saved"));
    z.transcription = readObject<ZudiTranscriptionData>(r.optionalObject(QStringLiteral("transcription")));
    z.summary = readObject<ZudiSummaryData>(r.optionalObject(QStringLiteral("summary")));
    // Unlike the nested lists, messages is required: an absent or null key fails the decode
    // instead of yielding an empty list.
    QList<ZudiJsonReader> messages = r.objectList(QStringLiteral("messages"));
    z.messages.reserve(messages.size());
    for (ZudiJsonReader &message : messages)
        z.messages.append(ZudiConversationMessage::read(message));
    // Read from the backend rather than counted from messages, so it need not equal
    // messages.size().
    z.messageCount = r.integer(QStringLiteral("message_count"));
    z.decryptionError = r.optionalString(QStringLiteral("decryption_error"));
    z.durationSeconds = r.optionalNumber(QStringLiteral("duration_seconds"));
    // The "duration" key is text and is kept apart from the numeric duration_seconds and
    // zudi_duration.
    z.durationString = r.optionalString(QStringLiteral("duration"));
    z.zudiDuration = r.optionalNumber(QStringLiteral("zudi_duration"));
    return z;
}

QJsonObject UserZudiData::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), id);
    o.insert(QStringLiteral("user_id"), userId);
    o.insert(QStringLiteral("direction"), direction);
    o.insert(QStringLiteral("status"), status);
    o.insert(QStringLiteral("created_at"), createdAt);
    o.insert(QStringLiteral("updated_at"), updatedAt);
    put(o, QStringLiteral("last_saved"), lastSaved);
    if (transcription)
        o.insert(QStringLiteral("transcription"), transcription->toJson());
    if (summary)
        o.insert(QStringLiteral("summary"), summary->toJson());
    // Always written, even when empty, because read treats this key as required.
    o.insert(QStringLiteral("messages"), writeList(messages));
    o.insert(QStringLiteral("message_count"), QJsonValue(messageCount));
    put(o, QStringLiteral("decryption_error"), decryptionError);
    put(o, QStringLiteral("duration_seconds"), durationSeconds);
    put(o, QStringLiteral("duration"), durationString);
    put(o, QStringLiteral("zudi_duration"), zudiDuration);
    return o;
}

QByteArray UserZudiData::encodeList(const QList<UserZudiData> &calls)
{
    return QJsonDocument(writeList(calls)).toJson(QJsonDocument::Compact);
}

std::optional<QList<UserZudiData>> UserZudiData::decodeList(const QByteArray &json, ZudiDecodingError *error)
{
    // Holds the first failure, whether it comes from parsing, from an array element that is not an
    // object, or from reading a call.
    std::optional<ZudiDecodingError> failure;
    QList<ZudiJsonReader> readers = ZudiJsonReader::arrayDocument(json, &failure);
    QList<UserZudiData> calls;
    calls.reserve(readers.size());
    for (ZudiJsonReader &reader : readers) {
        calls.append(read(reader));
        // All readers share one error slot, so checking after each call stops at the first bad
        // record; the calls already read are then discarded.
        if (!reader.ok()) {
            failure = reader.error();
            break;
        }
    }
    if (failure) {
        // error may be null when the caller only needs to know whether decoding succeeded.
        if (error)
            *error = *failure;
        return std::nullopt;
    }
    return calls;
}

namespace {
// The number of whole days from d to now: how many calendar days can be added
// to d without passing now (negative when d lies ahead).
qint64 wholeDays(const QDateTime &d, const QDateTime &now)
{
    // Takes the calendar-day difference, then subtracts one when d's time of day is later than
    // now's. For d at 22:00 and now at 08:00 on the next day, days is 1, but d plus one day is
    // 22:00, which is past now, so the result is 0.
    qint64 days = d.date().daysTo(now.date());
    if (d.addDays(days) > now)
        --days;
    return days;
}
} // namespace

QString UserZudiData::formattedDate(const ZudiDisplayContext &context) const
{
    const auto parsed = ZudiDates::parseInternetDateTime(createdAt, true);
    // This fallback covers text that does not parse even with fractions allowed. The T becomes a
    // space and everything from the first dot on is cut, which also drops any zone that followed
    // the fraction.
    if (!parsed) {
        QString text = createdAt;
        text.replace(QLatin1Char('T'), QLatin1Char(' '));
        const qsizetype dot = text.indexOf(QLatin1Char('.'));
        return dot < 0 ? text : text.left(dot);
    }
    const QLocale &locale = context.locale;
    // Both instants are moved to the display zone, so "today" and "yesterday" follow that zone's
    // calendar.
    const QDateTime d = parsed->toTimeZone(context.timeZone);
    const QDateTime now = context.now.toTimeZone(context.timeZone);
    const QString time = locale.toString(d.time(), QLocale::ShortFormat);
    if (d.date() == now.date())
        return QStringLiteral("Today ") + time;
    if (d.date() == now.addDays(-1).date())
        return QStringLiteral("Yesterday ") + time;
    // Any date ahead gives a negative count and also lands here. A date eight calendar days back
    // shows a weekday only when its time of day is later than now's, because only then is
    // wholeDays 7; otherwise it is 8 and falls through to the month form.
    if (wholeDays(d, now) <= 7)
        return locale.toString(d, QStringLiteral("dddd")) + QLatin1Char(' ') + time;
    // A 12-hour clock whatever the locale prefers, with the locale's own
    // day-period texts.
    if (d.date().year() == now.date().year())
        return locale.toString(d, QStringLiteral("MMM d, h:mm Ap"));
    return locale.toString(d, QStringLiteral("MMM d, yyyy h:mm Ap"));
}

QString UserZudiData::formattedDuration() const
{
    // A stored zero still counts as present and shows as 0:00.
    if (durationSeconds)
        return formatDuration(*durationSeconds);
    if (zudiDuration)
        return formatDuration(*zudiDuration);
    // A text of "Unknown" is skipped so that the transcript's duration can still be used.
    if (durationString && !durationString->isEmpty() && *durationString != QLatin1String("Unknown"))
        return *durationString;
    if (transcription && transcription->duration && !transcription->duration->isEmpty())
        return *transcription->duration;
    return QStringLiteral("Unknown");
}

QString UserZudiData::formatDuration(double seconds)
{
    // Beyond a 64-bit count of seconds there is nothing to show.
    if (!std::isfinite(seconds) || seconds <= -9223372036854775808.0 || seconds >= 9223372036854775808.0)
        return QStringLiteral("Unknown");
    // The range check above keeps this conversion within the 64-bit range; truncation drops the
    // fraction, so 59.9 becomes 59.
    const qint64 total = qint64(std::trunc(seconds));
    const qint64 hours = total / 3600;
    const qint64 minutes = (total % 3600) / 60;
    const qint64 secs = total % 60;
    // Worked values: 59.9 gives 0:59, and 3725 gives 1:02:05 (hours 1, minutes 2, seconds 5).
    if (total < 3600)
        return QString::asprintf("%lld:%02lld", static_cast<long long>(minutes), static_cast<long long>(secs));
    return QString::asprintf("%lld:%02lld:%02lld", static_cast<long long>(hours), static_cast<long long>(minutes),
                             static_cast<long long>(secs));
}
