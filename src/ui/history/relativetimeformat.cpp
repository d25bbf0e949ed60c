/*
 * Takes the first unit, from years down to seconds, that fits into the distance between the two
 * dates, counts whole units of it, and says whether the date lies ahead of now or behind it.
 */
#include "ui/history/relativetimeformat.h"

#include <cstdlib>

QString RelativeTimeFormat::abbreviated(const QDateTime &date, const QDateTime &now)
{
    // Positive when date is later than now.
    const qint64 seconds = now.secsTo(date);
    const qint64 distance = std::llabs(seconds);
    struct Unit {
        qint64 seconds;
        const char *one;
        const char *many;
    };
    // Largest first; a month is taken as 30 days and a year as 365.
    static const Unit units[] = {
        {365 * 86400, "yr.", "yr."}, {30 * 86400, "mo.", "mo."}, {7 * 86400, "wk.", "wk."},
        {86400, "day", "days"},      {3600, "hr.", "hr."},        {60, "min.", "min."},
        {1, "sec.", "sec."},
    };
    // Dates less than a second apart either way read "now".
    if (distance < 1)
        return QStringLiteral("now");
    for (const Unit &unit : units) {
        if (distance < unit.seconds)
            continue;
        // Rounded down: 125 seconds is "2 min.", 86399 seconds "23 hr.".
        const qint64 count = distance / unit.seconds;
        const QString amount = QStringLiteral("%1 %2").arg(count).arg(QLatin1String(count == 1 ? unit.one : unit.many));
        // A past date ends in "ago", a later one starts with "in".
        return seconds < 0 ? amount + QStringLiteral(" ago") : QStringLiteral("in ") + amount;
    }
    return QStringLiteral("now");
}
