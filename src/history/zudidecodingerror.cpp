/*
 * Turns decoding failures into texts and implements ZudiJsonReader. A document is parsed once, and
 * every reader created from it, down through nested objects and array elements, holds the same
 * shared error slot along with the key path to its object. Each typed accessor goes through typed,
 * which calls member. member answers nothing once the slot is filled, and fail records only the
 * first failure, so after one error every later read returns a default and the caller checks ok()
 * once at the end.
 */
#include "history/zudidecodingerror.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <cmath>

namespace {
// These type names are used both as expectedType and inside the messages, so they appear in
// descriptions exactly as written here.
const char *const stringType = "String";
const char *const boolType = "Bool";
const char *const integerType = "Int64";
const char *const numberType = "Double";
const char *const arrayType = "Array<Any>";
const char *const objectType = "Dictionary<String, Any>";

// Names only the JSON kind of the offending value, never its content; an undefined value falls to
// the default and reads as null.
QString foundText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Bool: return QStringLiteral("a boolean");
    case QJsonValue::Double: return QStringLiteral("a number");
    case QJsonValue::String: return QStringLiteral("a string");
    case QJsonValue::Array: return QStringLiteral("an array");
    case QJsonValue::Object: return QStringLiteral("an object");
    default: return QStringLiteral("null");
    }
}

QString mismatch(const char *expected, const QJsonValue &found)
{
    return QStringLiteral("Expected to decode %1 but found %2 instead.").arg(QLatin1String(expected), foundText(found));
}

QString index(qsizetype i)
{
    return QStringLiteral("Index %1").arg(i);
}
} // namespace

QString ZudiDecodingError::description() const
{
    QString head;
    switch (kind) {
    case Kind::TypeMismatch: head = QStringLiteral("typeMismatch(%1)").arg(expectedType); break;
    case Kind::ValueNotFound: head = QStringLiteral("valueNotFound(%1)").arg(expectedType); break;
    case Kind::KeyNotFound: head = QStringLiteral("keyNotFound(\"%1\")").arg(key); break;
    case Kind::DataCorrupted: head = QStringLiteral("dataCorrupted"); break;
    }
    // A missing id in the first element of an array document gives: keyNotFound("id") at Index 0:
    // No value associated with key "id".
    const QString where = codingPath.isEmpty() ? QStringLiteral("the top level") : pathText();
    return head + QStringLiteral(" at ") + where + QStringLiteral(": ") + detail;
}

QString ZudiDecodingError::localizedDescription() const
{
    // Absent keys and nulls share one text; type mismatches and corrupted data share the other.
    if (kind == Kind::KeyNotFound || kind == Kind::ValueNotFound)
        return QStringLiteral("The data couldn’t be read because it is missing.");
    return QStringLiteral("The data couldn’t be read because it isn’t in the correct format.");
}

ZudiJsonReader::ZudiJsonReader(QJsonObject object, QStringList path,
                               std::shared_ptr<std::optional<ZudiDecodingError>> error)
    : m_object(std::move(object)), m_path(std::move(path)), m_error(std::move(error))
{
}

namespace {
std::optional<ZudiDecodingError> parse(const QByteArray &body, QJsonDocument *document)
{
    // On failure, only the parser's error string and byte offset go into the detail; no document
    // text is quoted.
    QJsonParseError parseError;
    *document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error == QJsonParseError::NoError)
        return std::nullopt;
    ZudiDecodingError error;
    error.kind = ZudiDecodingError::Kind::DataCorrupted;
    error.detail = QStringLiteral("The given data was not valid JSON (%1 at offset %2).")
                       .arg(parseError.errorString())
                       .arg(parseError.offset);
    return error;
}
} // namespace

ZudiJsonReader ZudiJsonReader::document(const QByteArray &body)
{
    QJsonDocument document;
    // The slot is created here and handed to the root reader; every child reader copies the shared
    // pointer, so all of them see one failure.
    auto error = std::make_shared<std::optional<ZudiDecodingError>>(parse(body, &document));
    if (!error->has_value() && !document.isObject()) {
        ZudiDecodingError mismatchError;
        mismatchError.kind = ZudiDecodingError::Kind::TypeMismatch;
        mismatchError.expectedType = QLatin1String(objectType);
        mismatchError.detail = mismatch(objectType, document.isArray() ? QJsonValue(document.array()) : QJsonValue());
        *error = mismatchError;
    }
    // A reader is returned even on failure; because its error is already set, each of its reads
    // returns a default.
    return ZudiJsonReader(document.object(), {}, error);
}

QList<ZudiJsonReader> ZudiJsonReader::arrayDocument(const QByteArray &body, std::optional<ZudiDecodingError> *error)
{
    QJsonDocument document;
    auto shared = std::make_shared<std::optional<ZudiDecodingError>>(parse(body, &document));
    QList<ZudiJsonReader> result;
    if (!shared->has_value() && !document.isArray()) {
        ZudiDecodingError mismatchError;
        mismatchError.kind = ZudiDecodingError::Kind::TypeMismatch;
        mismatchError.expectedType = QLatin1String(arrayType);
        // Any parsed top level that is not an array is reported as "an object" found.
        mismatchError.detail = mismatch(arrayType, QJsonValue(document.object()));
        *shared = mismatchError;
    }
    if (!shared->has_value()) {
        // A placeholder root with an empty path, so element paths begin at Index 0 with no key
        // before them.
        ZudiJsonReader root(QJsonObject(), {}, shared);
        result = root.objects(document.array(), QString());
    }
    *error = *shared;
    // error must not be null: it is written just above on every call, with nullopt on success.
    return result;
}

void ZudiJsonReader::fail(ZudiDecodingError::Kind kind, QStringList path, const QString &key, const char *expectedType,
                          const QString &detail)
{
    // The first failure wins: later failures, which may be consequences of the first, are dropped.
    if (m_error->has_value())
        return;
    ZudiDecodingError error;
    error.kind = kind;
    error.codingPath = std::move(path);
    error.key = key;
    error.expectedType = expectedType ? QLatin1String(expectedType) : QString();
    error.detail = detail;
    *m_error = error;
}

// Returns nothing, without recording anything, when the reader has already failed or when an
// optional key is absent or null.
std::optional<QJsonValue> ZudiJsonReader::member(const QString &key, bool required, const char *expectedType)
{
    if (!ok())
        return std::nullopt;
    const auto it = m_object.constFind(key);
    if (it == m_object.constEnd()) {
        // For a missing key, the path stops at the object that lacks it and the key is stored
        // separately.
        if (required)
            fail(ZudiDecodingError::Kind::KeyNotFound, m_path, key, nullptr,
                 QStringLiteral("No value associated with key \"%1\".").arg(key));
        return std::nullopt;
    }
    if (it->isNull()) {
        // For a null value, the path includes the key itself, as it does for type mismatches.
        if (required)
            fail(ZudiDecodingError::Kind::ValueNotFound, m_path + QStringList{key}, QString(), expectedType,
                 QStringLiteral("Expected %1 value but found null instead.").arg(QLatin1String(expectedType)));
        return std::nullopt;
    }
    return *it;
}

std::optional<QJsonValue> ZudiJsonReader::typed(const QString &key, bool required, const char *expectedType,
                                                bool (QJsonValue::*is)() const)
{
    const auto value = member(key, required, expectedType);
    // Presence is checked before type, so an optional member that is present with a wrong type
    // still fails the decode.
    if (value && !((*value).*is)()) {
        fail(ZudiDecodingError::Kind::TypeMismatch, m_path + QStringList{key}, QString(), expectedType,
             mismatch(expectedType, *value));
        return std::nullopt;
    }
    return value;
}

QString ZudiJsonReader::string(const QString &key)
{
    const auto value = typed(key, true, stringType, &QJsonValue::isString);
    // A failed required string reads as an empty string; the caller learns of the failure through
    // ok().
    return value ? value->toString() : QString();
}

std::optional<QString> ZudiJsonReader::optionalString(const QString &key)
{
    const auto value = typed(key, false, stringType, &QJsonValue::isString);
    return value ? std::optional<QString>(value->toString()) : std::nullopt;
}

bool ZudiJsonReader::boolean(const QString &key)
{
    const auto value = typed(key, true, boolType, &QJsonValue::isBool);
    return value && value->toBool();
}

std::optional<qint64> ZudiJsonReader::integerValue(const QString &key, bool required)
{
    // JSON numbers are doubles, so an integer member is checked with isDouble and then for being
    // whole and in range.
    const auto value = typed(key, required, integerType, &QJsonValue::isDouble);
    if (!value)
        return std::nullopt;
    // A count is a whole number that fits: 12.5 is not one.
    const double number = value->toDouble();
    // 12.5 fails as not whole and 1e19 as too large; the lower bound is inclusive and the upper
    // exclusive, matching the signed 64-bit range.
    if (!std::isfinite(number) || std::trunc(number) != number || number < -9223372036854775808.0
        || number >= 9223372036854775808.0) {
        fail(ZudiDecodingError::Kind::DataCorrupted, m_path + QStringList{key}, QString(), integerType,
             QStringLiteral("Parsed JSON number does not fit in Int64."));
        return std::nullopt;
    }
    return value->toInteger();
}

qint64 ZudiJsonReader::integer(const QString &key)
{
    // A failed required integer reads as 0.
    return integerValue(key, true).value_or(0);
}

std::optional<qint64> ZudiJsonReader::optionalInteger(const QString &key)
{
    return integerValue(key, false);
}

std::optional<double> ZudiJsonReader::optionalNumber(const QString &key)
{
    const auto value = typed(key, false, numberType, &QJsonValue::isDouble);
    return value ? std::optional<double>(value->toDouble()) : std::nullopt;
}

std::optional<QStringList> ZudiJsonReader::optionalStringList(const QString &key)
{
    const auto value = typed(key, false, arrayType, &QJsonValue::isArray);
    if (!value)
        return std::nullopt;
    const QJsonArray array = value->toArray();
    QStringList result;
    result.reserve(array.size());
    // One non-string element fails the whole list, even though the list itself is optional. For
    // ["a", null] under key_points, the path ends key_points -> Index 1 with ValueNotFound.
    for (qsizetype i = 0; i < array.size(); ++i) {
        const QJsonValue element = array.at(i);
        if (!element.isString()) {
            const QStringList path = m_path + QStringList{key, index(i)};
            if (element.isNull())
                fail(ZudiDecodingError::Kind::ValueNotFound, path, QString(), stringType,
                     QStringLiteral("Expected String but found null value instead."));
            else
                fail(ZudiDecodingError::Kind::TypeMismatch, path, QString(), stringType,
                     mismatch(stringType, element));
            return std::nullopt;
        }
        result.append(element.toString());
    }
    return result;
}

std::optional<ZudiJsonReader> ZudiJsonReader::optionalObject(const QString &key)
{
    const auto value = typed(key, false, objectType, &QJsonValue::isObject);
    if (!value)
        return std::nullopt;
    // The child reader extends the path with this key and shares the error slot.
    return ZudiJsonReader(value->toObject(), m_path + QStringList{key}, m_error);
}

QList<ZudiJsonReader> ZudiJsonReader::objects(const QJsonArray &array, const QString &key)
{
    QList<ZudiJsonReader> result;
    result.reserve(array.size());
    // An empty key is used for a top-level array, so element paths are just Index i.
    const QStringList base = key.isEmpty() ? m_path : m_path + QStringList{key};
    for (qsizetype i = 0; i < array.size(); ++i) {
        const QJsonValue element = array.at(i);
        const QStringList path = base + QStringList{index(i)};
        if (!element.isObject()) {
            if (element.isNull())
                fail(ZudiDecodingError::Kind::ValueNotFound, path, QString(), objectType,
                     QStringLiteral("Expected %1 but found null value instead.").arg(QLatin1String(objectType)));
            else
                fail(ZudiDecodingError::Kind::TypeMismatch, path, QString(), objectType,
                     mismatch(objectType, element));
            // The first bad element discards the readers built so far; the caller gets an empty
            // list and the recorded error.
            return {};
        }
        result.append(ZudiJsonReader(element.toObject(), path, m_error));
    }
    return result;
}

QList<ZudiJsonReader> ZudiJsonReader::objectList(const QString &key)
{
    // Required: an absent or null key fails here, whereas optionalObjectList reports both as
    // absent.
    const auto value = typed(key, true, arrayType, &QJsonValue::isArray);
    return value ? objects(value->toArray(), key) : QList<ZudiJsonReader>();
}

std::optional<QList<ZudiJsonReader>> ZudiJsonReader::optionalObjectList(const QString &key)
{
    const auto value = typed(key, false, arrayType, &QJsonValue::isArray);
    if (!value)
        return std::nullopt;
    return objects(value->toArray(), key);
}
