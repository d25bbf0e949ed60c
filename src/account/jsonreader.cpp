/*
 * Reads typed members out of a JSON object while tracking a dotted path and keeping only the first
 * decoding failure. Child readers for nested objects, list elements and map members share their
 * parent's error slot through a shared pointer. Once any reader in the tree fails, member lookups
 * on every reader return nothing and accessors fall back to defaults (empty string, false, 0,
 * empty list). Callers can therefore read all fields straight through and check ok() once at the
 * end; DecodingError then gives a developer message with the path and a fixed user-facing one.
 */
#include "account/jsonreader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <cmath>

QString DecodingError::description() const
{
    QString kindText;
    switch (kind) {
    case Kind::KeyNotFound: kindText = QStringLiteral("keyNotFound"); break;
    case Kind::ValueNotFound: kindText = QStringLiteral("valueNotFound"); break;
    case Kind::TypeMismatch: kindText = QStringLiteral("typeMismatch"); break;
    case Kind::DataCorrupted: kindText = QStringLiteral("dataCorrupted"); break;
    }
    // Example: a TypeMismatch at "items[2].name" reads typeMismatch at "items[2].name": Expected
    // to decode a string., and an empty path reads "at the top level".
    const QString where = codingPath.isEmpty() ? QStringLiteral("the top level") : QLatin1Char('"') + codingPath + QLatin1Char('"');
    return kindText + QStringLiteral(" at ") + where + QStringLiteral(": ") + detail;
}

QString DecodingError::localizedDescription() const
{
    // The two missing-value kinds share one message; TypeMismatch and DataCorrupted both end at
    // the format message.
    switch (kind) {
    case Kind::KeyNotFound:
    case Kind::ValueNotFound:
        return QStringLiteral("The data couldn’t be read because it is missing.");
    case Kind::TypeMismatch:
        return QStringLiteral("The data couldn’t be read because it isn’t in the correct format.");
    case Kind::DataCorrupted:
        break;
    }
    return QStringLiteral("The data couldn’t be read because it isn’t in the correct format.");
}

// The root reader starts with an empty path and a fresh, empty error slot that its children will
// share.
JsonReader::JsonReader(const QJsonObject &object)
    : JsonReader(object, QString(), std::make_shared<std::optional<DecodingError>>())
{
}

JsonReader::JsonReader(const QJsonObject &object, QString path, std::shared_ptr<std::optional<DecodingError>> error)
    : m_object(object), m_path(std::move(path)), m_error(std::move(error))
{
}

JsonReader JsonReader::fromBody(const QByteArray &body)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    // A reader is returned even on failure. Invalid JSON leaves it over an empty object, and so
    // does a top-level array or scalar; in both cases the error is recorded at the top level.
    JsonReader reader(document.object());
    if (parseError.error != QJsonParseError::NoError) {
        *reader.m_error = DecodingError{DecodingError::Kind::DataCorrupted, QString(),
                                        QStringLiteral("The given data was not valid JSON (%1 at offset %2).")
                                            .arg(parseError.errorString())
                                            .arg(parseError.offset)};
    } else if (!document.isObject()) {
        *reader.m_error = DecodingError{DecodingError::Kind::TypeMismatch, QString(),
                                        QStringLiteral("Expected to decode an object but found something else.")};
    }
    return reader;
}

QString JsonReader::pathTo(const QString &key) const
{
    // "a" read at the root stays "a"; "b" read under "a" becomes "a.b".
    return m_path.isEmpty() ? key : m_path + QLatin1Char('.') + key;
}

void JsonReader::fail(DecodingError::Kind kind, const QString &key, const QString &detail)
{
    // The first failure wins and later ones are dropped, so the message points at the earliest bad
    // field.
    if (!m_error->has_value())
        *m_error = DecodingError{kind, pathTo(key), detail};
}

std::optional<QJsonValue> JsonReader::member(const QString &key, bool required)
{
    // Stops all reading once an error is recorded anywhere in the shared slot.
    if (!ok())
        return std::nullopt;
    const auto it = m_object.constFind(key);
    // When the key is required, a missing key and an explicit null fail with different kinds; when
    // it is optional, both just give nothing.
    if (it == m_object.constEnd()) {
        if (required)
            fail(DecodingError::Kind::KeyNotFound, key, QStringLiteral("No value associated with key \"%1\".").arg(key));
        return std::nullopt;
    }
    if (it->isNull()) {
        if (required)
            fail(DecodingError::Kind::ValueNotFound, key, QStringLiteral("Expected a value but found null instead."));
        return std::nullopt;
    }
    return *it;
}

std::optional<QJsonValue> JsonReader::typedMember(const QString &key, bool required, bool (QJsonValue::*is)() const,
                                                 const char *expected)
{
    const auto value = member(key, required);
    // A present value of the wrong type fails even for an optional key: an optional string holding
    // 5 is an error, not an absent value.
    if (value && !((*value).*is)()) {
        fail(DecodingError::Kind::TypeMismatch, key,
             QStringLiteral("Expected to decode %1.").arg(QLatin1String(expected)));
        return std::nullopt;
    }
    return value;
}

QString JsonReader::requiredString(const QString &key)
{
    const auto value = typedMember(key, true, &QJsonValue::isString, "a string");
    return value ? value->toString() : QString();
}

std::optional<QString> JsonReader::optionalString(const QString &key)
{
    const auto value = typedMember(key, false, &QJsonValue::isString, "a string");
    return value ? std::optional<QString>(value->toString()) : std::nullopt;
}

bool JsonReader::requiredBool(const QString &key)
{
    const auto value = typedMember(key, true, &QJsonValue::isBool, "a boolean");
    // Returns false both for a stored false and for any failure; only ok() tells the two apart.
    return value && value->toBool();
}

std::optional<bool> JsonReader::optionalBool(const QString &key)
{
    const auto value = typedMember(key, false, &QJsonValue::isBool, "a boolean");
    return value ? std::optional<bool>(value->toBool()) : std::nullopt;
}

qint64 JsonReader::requiredInt64(const QString &key)
{
    return integerMember(key, true).value_or(0);
}

std::optional<qint64> JsonReader::optionalInt64(const QString &key)
{
    return integerMember(key, false);
}

std::optional<qint64> JsonReader::integerMember(const QString &key, bool required)
{
    const auto value = member(key, required);
    if (!value)
        return std::nullopt;
    // Whole numbers only: 12.5 or "12" is not a count.
    const double number = value->toDouble();
    // The type is checked before the number is trusted, and the bounds [−2^63, 2^63) keep the
    // conversion below exact; JSON 12 and 12.0 both pass.
    if (!value->isDouble() || !std::isfinite(number) || std::trunc(number) != number
        || number < -9223372036854775808.0 || number >= 9223372036854775808.0) {
        fail(DecodingError::Kind::TypeMismatch, key, QStringLiteral("Expected to decode a 64-bit integer."));
        return std::nullopt;
    }
    return value->toInteger();
}

JsonReader JsonReader::requiredObject(const QString &key)
{
    const auto value = member(key, true);
    if (value && !value->isObject())
        fail(DecodingError::Kind::TypeMismatch, key, QStringLiteral("Expected to decode an object."));
    // Always returns a reader, over an empty object on failure, with the child path and the shared
    // slot, so chained reads on it return defaults without needing a check.
    return JsonReader(value && value->isObject() ? value->toObject() : QJsonObject(), pathTo(key), m_error);
}

std::optional<JsonReader> JsonReader::optionalObject(const QString &key)
{
    const auto value = typedMember(key, false, &QJsonValue::isObject, "an object");
    // An absent or null member gives nothing silently; the wrong type also gives nothing but
    // records an error.
    if (!value)
        return std::nullopt;
    return JsonReader(value->toObject(), pathTo(key), m_error);
}

double JsonReader::requiredDouble(const QString &key)
{
    const auto value = typedMember(key, true, &QJsonValue::isDouble, "a number");
    return value ? value->toDouble() : 0.0;
}

std::optional<double> JsonReader::optionalDouble(const QString &key)
{
    const auto value = typedMember(key, false, &QJsonValue::isDouble, "a number");
    return value ? std::optional<double>(value->toDouble()) : std::nullopt;
}

QStringList JsonReader::requiredStringList(const QString &key)
{
    return stringListMember(key, true).value_or(QStringList());
}

std::optional<QStringList> JsonReader::optionalStringList(const QString &key)
{
    return stringListMember(key, false);
}

std::optional<QStringList> JsonReader::stringListMember(const QString &key, bool required)
{
    const auto value = typedMember(key, required, &QJsonValue::isArray, "an array");
    if (!value)
        return std::nullopt;
    QStringList result;
    const QJsonArray array = value->toArray();
    for (qsizetype i = 0; i < array.size(); ++i) {
        // The first non-string element fails the whole list; its path reads like "tags[1]" and is
        // joined under this reader's path.
        if (!array.at(i).isString()) {
            fail(DecodingError::Kind::TypeMismatch, QStringLiteral("%1[%2]").arg(key).arg(i),
                 QStringLiteral("Expected to decode a string."));
            return std::nullopt;
        }
        result.append(array.at(i).toString());
    }
    return result;
}

QList<JsonReader> JsonReader::requiredObjectList(const QString &key)
{
    return objectListMember(key, true).value_or(QList<JsonReader>());
}

std::optional<QList<JsonReader>> JsonReader::optionalObjectList(const QString &key)
{
    return objectListMember(key, false);
}

std::optional<QList<JsonReader>> JsonReader::objectListMember(const QString &key, bool required)
{
    const auto value = typedMember(key, required, &QJsonValue::isArray, "an array");
    if (!value)
        return std::nullopt;
    QList<JsonReader> result;
    const QJsonArray array = value->toArray();
    for (qsizetype i = 0; i < array.size(); ++i) {
        const QString element = QStringLiteral("%1[%2]").arg(key).arg(i);
        if (!array.at(i).isObject()) {
            fail(DecodingError::Kind::TypeMismatch, element, QStringLiteral("Expected to decode an object."));
            return std::nullopt;
        }
        // Each element reader carries a path such as "items[0]" under this reader's path and
        // shares the same error slot.
        result.append(JsonReader(array.at(i).toObject(), pathTo(element), m_error));
    }
    return result;
}

std::optional<QList<QPair<QString, JsonReader>>> JsonReader::optionalObjectMap(const QString &key)
{
    const auto value = typedMember(key, false, &QJsonValue::isObject, "an object");
    if (!value)
        return std::nullopt;
    QList<QPair<QString, JsonReader>> result;
    const QJsonObject object = value->toObject();
    const QString path = pathTo(key);
    // A single non-object member fails the whole map, with that member's dotted path as the error
    // location.
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        const QString memberPath = path + QLatin1Char('.') + it.key();
        if (!it->isObject()) {
            if (!m_error->has_value())
                *m_error = DecodingError{DecodingError::Kind::TypeMismatch, memberPath,
                                         QStringLiteral("Expected to decode an object.")};
            return std::nullopt;
        }
        result.append({it.key(), JsonReader(it->toObject(), memberPath, m_error)});
    }
    return result;
}

QString JsonReader::requiredRawValue(const QString &key, const QStringList &rawValues)
{
    const QString text = requiredString(key);
    // Returns empty when the string read, or any earlier read, has failed.
    if (!ok())
        return {};
    // Example: with allowed values {"a", "b"}, the value "c" records DataCorrupted; matching is
    // exact and case-sensitive.
    if (!rawValues.contains(text)) {
        fail(DecodingError::Kind::DataCorrupted, key,
             QStringLiteral("Cannot initialize from invalid String value %1").arg(text));
        return {};
    }
    return text;
}
