#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <optional>

// Typed reads of the chat events' JSON objects. A key whose value has another
// kind than the one asked for reads as absent, the same as a missing key.
namespace ChatJson {
std::optional<QString> text(const QJsonObject &object, const QString &key);
std::optional<double> number(const QJsonObject &object, const QString &key);
std::optional<bool> boolean(const QJsonObject &object, const QString &key);
std::optional<QJsonObject> object(const QJsonObject &object, const QString &key);
// Present only when the value is an array whose every element is an object.
std::optional<QList<QJsonObject>> objectList(const QJsonObject &object, const QString &key);

// A fresh random UUID in its canonical upper-case form, for identifiers the
// chat makes itself.
QString newUuidText();
} // namespace ChatJson

// A chat event's "timestamp": an RFC 3339 date-time without fractional seconds
// ("2025-06-01T14:03:27Z", "2025-06-01T16:03:27+02:00"). Anything else,
// including a value that is not text, is nothing; callers use now instead.
std::optional<QDateTime> parseChatTimestamp(const std::optional<QJsonValue> &value);
