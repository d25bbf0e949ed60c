#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTimeZone>
#include <optional>

// The dates the settings screen shows ("Member since", the billing period).
namespace SettingsDate {

// Only the internet date-time form, "2025-01-05T14:30:00Z" or with an offset
// such as "+02:00": no fractional seconds, no bare dates, no other layouts.
std::optional<QDateTime> parse(const QString &text);

// The locale's medium date without the time, "Jan 5, 2025" in US English.
QString mediumDatePattern(const QLocale &locale);

// A backend time stamp as the date it falls on in the given zone, in the
// locale's medium style; a text that does not parse comes back unchanged.
QString format(const QString &text, const QLocale &locale = QLocale(),
               const QTimeZone &zone = QTimeZone::systemTimeZone());

} // namespace SettingsDate
