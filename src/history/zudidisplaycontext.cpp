/*
 * Supplies the display context (the current instant in UTC, the default locale and the system time
 * zone) and a strict parser for internet date-time text. The parser reads year, month, day, hours,
 * minutes and seconds at fixed positions, then an optional fraction and a required Z or numeric
 * offset, and returns the instant in UTC. instantOf turns that instant into milliseconds since the
 * epoch.
 */
#include "history/zudidisplaycontext.h"

ZudiDisplayContext ZudiDisplayContext::current()
{
    return {QDateTime::currentDateTimeUtc(), QLocale(), QTimeZone::systemTimeZone()};
}

namespace {
// Reads exactly n ASCII digits at pos.
bool digits(QStringView text, qsizetype pos, int n, int *value)
{
    // A text too short for n digits fails rather than being read past its end.
    if (pos + n > text.size())
        return false;
    int result = 0;
    for (int i = 0; i < n; ++i) {
        const char16_t c = text[pos + i].unicode();
        if (c < u'0' || c > u'9')
            return false;
        result = result * 10 + (c - u'0');
    }
    *value = result;
    return true;
}

bool is(QStringView text, qsizetype pos, char16_t c)
{
    return pos < text.size() && text[pos].unicode() == c;
}
} // namespace

std::optional<QDateTime> ZudiDates::parseInternetDateTime(const QString &text, bool allowFraction)
{
    const QStringView s(text);
    int year, month, day, hour, minute, second;
    if (!digits(s, 0, 4, &year) || !is(s, 4, u'-') || !digits(s, 5, 2, &month) || !is(s, 7, u'-')
        || !digits(s, 8, 2, &day) || !is(s, 10, u'T') || !digits(s, 11, 2, &hour) || !is(s, 13, u':')
        || !digits(s, 14, 2, &minute) || !is(s, 16, u':') || !digits(s, 17, 2, &second))
        return std::nullopt;
    qsizetype pos = 19;
    int millis = 0;
    if (is(s, pos, u'.')) {
        if (!allowFraction)
            return std::nullopt;
        ++pos;
        const qsizetype first = pos;
        while (pos < s.size() && s[pos].unicode() >= u'0' && s[pos].unicode() <= u'9')
            ++pos;
        const qsizetype count = pos - first;
        if (count < 1 || count > 9)
            return std::nullopt;
        // Only the first three fraction digits count: .5 gives 500 ms and .123456 gives 123 ms.
        for (qsizetype i = 0; i < 3; ++i)
            millis = millis * 10 + (i < count ? s[first + i].unicode() - u'0' : 0);
    }
    int offsetSeconds = 0;
    if (is(s, pos, u'Z')) {
        ++pos;
    } else if (is(s, pos, u'+') || is(s, pos, u'-')) {
        const int sign = is(s, pos, u'-') ? -1 : 1;
        int offsetHours, offsetMinutes;
        if (!digits(s, pos + 1, 2, &offsetHours) || !is(s, pos + 3, u':') || !digits(s, pos + 4, 2, &offsetMinutes)
            || offsetHours > 23 || offsetMinutes > 59)
            return std::nullopt;
        // Subtracting the offset gives UTC: 10:00 at +02:00 is 08:00 UTC, and 10:00 at -05:30 is
        // 15:30 UTC.
        offsetSeconds = sign * (offsetHours * 3600 + offsetMinutes * 60);
        pos += 6;
    } else {
        return std::nullopt;
    }
    // Nothing may follow the zone.
    if (pos != s.size())
        return std::nullopt;
    const QDate date(year, month, day);
    // QDate rejects days that do not exist in the month, and a seconds value of 60 is rejected as
    // well.
    if (!date.isValid() || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    const QDateTime utc(date, QTime(hour, minute, second, millis), Qt::UTC);
    return utc.addSecs(-offsetSeconds);
}

std::optional<qint64> ZudiDates::instantOf(const QString &text)
{
    const auto parsed = parseInternetDateTime(text, true);
    return parsed ? std::optional<qint64>(parsed->toMSecsSinceEpoch()) : std::nullopt;
}
