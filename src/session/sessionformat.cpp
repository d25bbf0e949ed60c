/*
 * Turns JSON values, numbers, text and times into the text forms used by the session's console
 * lines and payloads. The functions share no state. printed hands doubles to number. length and
 * prefix walk the same grapheme boundaries. The two reference-date conversions are inverses around
 * one fixed offset, accurate to the millisecond.
 */
#include "session/sessionformat.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QTextBoundaryFinder>
#include <cmath>

namespace {
// 2001-01-01T00:00:00Z in seconds since the Unix epoch.
constexpr double referenceDateOffset = 978307200.0;
} // namespace

namespace SessionFormat {

QString printed(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double:
        return number(value.toDouble());
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Undefined:
        break;
    }
    // An Undefined value, such as a missing object member, prints as "nil" rather than as "null".
    return QStringLiteral("nil");
}

QString printedList(const QStringList &texts)
{
    QStringList quoted;
    quoted.reserve(texts.size());
    for (const QString &text : texts)
        quoted.append(QLatin1Char('"') + text + QLatin1Char('"'));
    return QLatin1Char('[') + quoted.join(QStringLiteral(", ")) + QLatin1Char(']');
}

QString number(double value)
{
    if (std::isnan(value))
        return QStringLiteral("nan");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
    // FloatingPointShortest gives the fewest digits that read back exactly. For 10 the result is
    // "10", which has neither '.' nor 'e', so it becomes "10.0". For 1e-07 the 'e' leaves it as it
    // is.
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

qsizetype length(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    // Each step passes one grapheme cluster. toNextBoundary answers -1 at the end, so an empty
    // text counts 0.
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

QString prefix(const QString &text, qsizetype characters)
{
    if (characters <= 0)
        return QString();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    qsizetype end = 0;
    while (count < characters) {
        const qsizetype next = finder.toNextBoundary();
        // When the text has fewer clusters than asked, all of it is returned. A letter written as
        // base plus combining accent is two code units, so prefix 1 ends at 2 and keeps the
        // accent.
        if (next <= 0)
            return text;
        end = next;
        ++count;
    }
    return text.left(end);
}

QString isoTimestamp(const QDateTime &moment)
{
    return moment.toUTC().toString(Qt::ISODate);
}

double secondsSinceReferenceDate(const QDateTime &moment)
{
    // 2001-01-01T00:00:01Z is 978307201000 ms since the Unix epoch. That is 978307201.0 s, and
    // minus the offset it gives 1.0.
    return static_cast<double>(moment.toMSecsSinceEpoch()) / 1000.0 - referenceDateOffset;
}

QDateTime fromSecondsSinceReferenceDate(double seconds)
{
    // Rounds to whole milliseconds, so any finer fraction of the seconds is lost. The result is
    // always in UTC.
    return QDateTime::fromMSecsSinceEpoch(std::llround((seconds + referenceDateOffset) * 1000.0), Qt::UTC);
}

} // namespace SessionFormat
