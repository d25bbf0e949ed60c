#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTimeZone>
#include <optional>

// The dates the settings screen shows ("Member since", the billing period).
namespace SettingsDate {

// The internet date-time form the backend writes, "2025-01-05T14:30:00Z",
// with fractional seconds ("...:00.123456Z"), a space for the "T", and an
// offset such as "+02:00", "+0200" or "+02"; a time without its zone is not
// one (its day is unknown).
std::optional<QDateTime> parse(const QString &text);

// The locale's medium date without the time, "Jan 5, 2025" in US English.
QString mediumDatePattern(const QLocale &locale);

// A backend time stamp as the date it falls on in the given zone (a bare
// date as itself), in the locale's medium style; a text that is neither
// comes back unchanged.
QString format(const QString &text, const QLocale &locale = QLocale(),
               const QTimeZone &zone = QTimeZone::systemTimeZone());

} // namespace SettingsDate
