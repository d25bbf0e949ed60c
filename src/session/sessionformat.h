#pragma once

#include <QDateTime>
#include <QJsonValue>
#include <QString>
#include <QStringList>

// How the live session writes values into its console lines and payloads.
namespace SessionFormat {
// A JSON value on one line, as the console shows payloads.
QString printed(const QJsonValue &value);
// ["direction", "timestamp"]
QString printedList(const QStringList &texts);
// The shortest text that reads back as the same number, with ".0" on whole
// numbers (10.0, 0.92, 1e-07).
QString number(double value);
// Length and prefix in user-perceived characters, so that a cut never splits
// an emoji or a letter from its accent.
qsizetype length(const QString &text);
QString prefix(const QString &text, qsizetype characters);
// "2025-01-06T09:00:00Z": UTC, to the second.
QString isoTimestamp(const QDateTime &moment);
// Seconds since 1 January 2001 00:00:00 UTC, with fraction: the backend's
// numeric time stamp.
double secondsSinceReferenceDate(const QDateTime &moment);
QDateTime fromSecondsSinceReferenceDate(double seconds);
} // namespace SessionFormat
