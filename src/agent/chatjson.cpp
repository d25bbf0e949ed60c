/*
 * Reads typed values out of chat JSON objects, treating a value of the wrong kind as a missing
 * key, and makes the upper-case UUID text the chat uses for its own identifiers.
 * parseChatTimestamp checks a timestamp's exact textual shape before Qt parses it.
 */
#include "agent/chatjson.h"

#include <QRegularExpression>
#include <QUuid>

namespace ChatJson {

std::optional<QString> text(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

std::optional<double> number(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    // Any JSON number passes, whole or fractional, since QJsonValue keeps every number as a
    // double.
    if (!value.isDouble())
        return std::nullopt;
    return value.toDouble();
}

std::optional<bool> boolean(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (!value.isBool())
        return std::nullopt;
    return value.toBool();
}

std::optional<QJsonObject> object(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (!value.isObject())
        return std::nullopt;
    return value.toObject();
}

std::optional<QList<QJsonObject>> objectList(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    // An empty array gives a present, empty list.
    if (!value.isArray())
        return std::nullopt;
    QList<QJsonObject> elements;
    for (const QJsonValue &element : value.toArray()) {
        // A single non-object element makes the whole list absent, not just that element.
        if (!element.isObject())
            return std::nullopt;
        elements.append(element.toObject());
    }
    return elements;
}

QString newUuidText()
{
    // WithoutBraces gives the 36-character hyphenated form; toUpper makes its hex digits upper
    // case.
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

} // namespace ChatJson

std::optional<QDateTime> parseChatTimestamp(const std::optional<QJsonValue> &value)
{
    if (!value || !value->isString())
        return std::nullopt;
    // The pattern rejects fractional seconds, a lower-case "z" and offsets without a colon, which
    // Qt's ISODate parser would otherwise accept.
    static const QRegularExpression form(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(Z|[+-]\\d{2}:\\d{2})$"));
    const QString text = value->toString();
    if (!form.match(text).hasMatch())
        return std::nullopt;
    // Text of the right shape can still name an impossible date or time, such as a thirteenth
    // month; Qt then returns an invalid QDateTime.
    const QDateTime date = QDateTime::fromString(text, Qt::ISODate);
    if (!date.isValid())
        return std::nullopt;
    return date;
}
