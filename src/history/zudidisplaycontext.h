#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTimeZone>
#include <optional>

// What the call-history display texts depend on besides the record: the
// current time, the user's locale and time zone. current() reads them afresh;
// tests fix all three.
struct ZudiDisplayContext
{
    QDateTime now;
    QLocale locale;
    QTimeZone timeZone;

    static ZudiDisplayContext current();
};

// The backend's date-time texts.
namespace ZudiDates {

// An ISO-8601 internet date-time as RFC 3339 writes it: "2024-05-01T14:03:07Z"
// or with an offset "+02:00"; with fraction, also "...07.123456Z" (1 to 9
// digits, kept to the millisecond). A text without a zone, with a lower-case
// "t" or "z", an offset without its colon or any other deviation is refused.
std::optional<QDateTime> parseInternetDateTime(const QString &text, bool allowFraction);

// Milliseconds since the epoch of such a text (fraction allowed), for
// ordering; nothing when it does not parse.
std::optional<qint64> instantOf(const QString &text);

} // namespace ZudiDates
