/*
 * Turns backend time stamps into the locale's medium date. parse accepts only full date-times that
 * carry a zone. format moves a parsed time into the target zone and takes its day. Failing that,
 * it accepts a bare ISO date, and otherwise it returns the text untouched.
 */
#include "ui/settings/settingsdate.h"

#include <QRegularExpression>

namespace SettingsDate {

std::optional<QDateTime> parse(const QString &text)
{
    static const QRegularExpression form(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})[T ](\d{2}):(\d{2}):(\d{2})(?:\.(\d{1,9}))?(?:([Zz])|([+-])(\d{2})(?::?(\d{2}))?)$)"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const auto number = [&match](int group) { return match.captured(group).toInt(); };
    const QDate date(number(1), number(2), number(3));
    // The fraction is padded or cut to three digits: ".5" gives 500 ms and ".123456" gives 123.
    // With no fraction, the empty capture pads to "000".
    const int milliseconds = match.captured(7).leftJustified(3, QLatin1Char('0')).left(3).toInt();
    const QTime time(number(4), number(5), number(6), milliseconds);
    // The pattern checks only digit counts, so QDate and QTime are what reject values such as
    // month 13 or hour 25.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    int offsetSeconds = 0;
    // With no Z, group 9 holds the sign and groups 10 and 11 the offset. Minutes that are absent
    // count as 0, so "+02" gives 7200 seconds and "-0130" gives -5400.
    if (match.captured(8).isEmpty()) {
        const int hours = number(10);
        const int minutes = number(11);
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        offsetSeconds = (hours * 3600 + minutes * 60) * (match.captured(9) == QLatin1String("-") ? -1 : 1);
    }
    return QDateTime(date, time, Qt::OffsetFromUTC, offsetSeconds);
}

QString mediumDatePattern(const QLocale &locale)
{
    // Qt offers long and short dates only: the long one without its weekday and
    // with abbreviated month names is what the desktop calls medium.
    QString pattern = locale.dateFormat(QLocale::LongFormat);
    // Removes "dddd" together with the separators after it, up to the next field: "dddd, MMMM d,
    // yyyy" becomes "MMMM d, yyyy", then "MMM d, yyyy".
    static const QRegularExpression weekday(QStringLiteral(R"(d{4}[^dMy]*)"));
    pattern.remove(weekday);
    pattern.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    static const QRegularExpression trailingSeparators(QStringLiteral(R"([\s,]+$)"));
    pattern.remove(trailingSeparators);
    return pattern.trimmed();
}

QString format(const QString &text, const QLocale &locale, const QTimeZone &zone)
{
    if (const std::optional<QDateTime> moment = parse(text))
        return locale.toString(moment->toTimeZone(zone).date(), mediumDatePattern(locale));
    // A bare date names its day wherever the user is.
    const QDate day = QDate::fromString(text, Qt::ISODate);
    // Only a text of exactly ten characters counts as a bare date.
    if (text.size() == 10 && day.isValid())
        return locale.toString(day, mediumDatePattern(locale));
    return text;
}

} // namespace SettingsDate
