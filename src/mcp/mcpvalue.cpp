/*
 * Holds one tagged value (null, bool, 64-bit integer, double, string, binary data with an optional
 * MIME type, array or keyed object) and converts it to and from Qt's JSON types and to readable
 * text. Each factory sets the kind and only the field that matches it; every other field keeps its
 * default. fromJson recurses through arrays and objects and never yields data. toJsonValue and
 * textForm recurse the other way and write data as its data URL. Objects sit in a key-sorted map,
 * so every output lists members in key order.
 */
#include "mcp/mcpvalue.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>
#include <limits>

MCPValue MCPValue::fromBool(bool value)
{
    MCPValue v;
    v.m_kind = Kind::boolean;
    v.m_bool = value;
    return v;
}

MCPValue MCPValue::fromInt(qint64 value)
{
    MCPValue v;
    v.m_kind = Kind::integer;
    v.m_int = value;
    return v;
}

MCPValue MCPValue::fromDouble(double value)
{
    MCPValue v;
    v.m_kind = Kind::number;
    v.m_double = value;
    return v;
}

MCPValue MCPValue::fromString(const QString &value)
{
    MCPValue v;
    v.m_kind = Kind::string;
    v.m_string = value;
    return v;
}

MCPValue MCPValue::fromData(const QByteArray &bytes, const std::optional<QString> &mimeType)
{
    MCPValue v;
    v.m_kind = Kind::data;
    v.m_data = bytes;
    v.m_mimeType = mimeType;
    return v;
}

MCPValue MCPValue::fromArray(const QList<MCPValue> &elements)
{
    MCPValue v;
    v.m_kind = Kind::array;
    v.m_array = elements;
    return v;
}

MCPValue MCPValue::fromObject(const QMap<QString, MCPValue> &members)
{
    MCPValue v;
    v.m_kind = Kind::object;
    v.m_object = members;
    return v;
}

MCPValue MCPValue::fromJson(const QJsonValue &json)
{
    switch (json.type()) {
    case QJsonValue::Bool: return fromBool(json.toBool());
    case QJsonValue::Double: {
        // Whole numbers that a 64-bit integer holds stay integers.
        const double number = json.toDouble();
        // toInteger returns the fallback when the double has a fraction or lies outside qint64, so
        // the minimum marks "not whole", and the second test keeps a real minimum. For example,
        // 3.0 gives fromInt(3), while 2.5 and 1e19 fall through to fromDouble.
        const qint64 whole = json.toInteger(std::numeric_limits<qint64>::min());
        if (whole != std::numeric_limits<qint64>::min() || number == double(std::numeric_limits<qint64>::min()))
            return fromInt(whole);
        return fromDouble(number);
    }
    case QJsonValue::String: return fromString(json.toString());
    case QJsonValue::Array: {
        QList<MCPValue> elements;
        const QJsonArray array = json.toArray();
        elements.reserve(array.size());
        for (const QJsonValue &element : array)
            elements.append(fromJson(element));
        return fromArray(elements);
    }
    case QJsonValue::Object: {
        QMap<QString, MCPValue> members;
        const QJsonObject object = json.toObject();
        for (auto it = object.constBegin(); it != object.constEnd(); ++it)
            members.insert(it.key(), fromJson(it.value()));
        return fromObject(members);
    }
    case QJsonValue::Null:
    // Null and undefined both become the default value, whose kind is null.
    case QJsonValue::Undefined: break;
    }
    return MCPValue();
}

QString MCPValue::dataUrl() const
{
    // A missing MIME type becomes text/plain and the bytes are base64-encoded, so the bytes "hi"
    // with no type give data:text/plain;base64,aGk=.
    return QStringLiteral("data:") + m_mimeType.value_or(QStringLiteral("text/plain")) + QStringLiteral(";base64,")
        + QString::fromLatin1(m_data.toBase64());
}

QJsonValue MCPValue::toJsonValue() const
{
    switch (m_kind) {
    case Kind::null: return QJsonValue(QJsonValue::Null);
    case Kind::boolean: return m_bool;
    case Kind::integer: return m_int;
    case Kind::number: return m_double;
    case Kind::string: return m_string;
    // Data has no JSON form, so it becomes a string, and reading that back with fromJson gives a
    // string, not data.
    case Kind::data: return dataUrl();
    case Kind::array: {
        QJsonArray array;
        for (const MCPValue &element : m_array)
            array.append(element.toJsonValue());
        return array;
    }
    case Kind::object: {
        QJsonObject object;
        for (auto it = m_object.constBegin(); it != m_object.constEnd(); ++it)
            object.insert(it.key(), it.value().toJsonValue());
        return object;
    }
    }
    // Reached only if the kind holds none of the listed values.
    return QJsonValue(QJsonValue::Null);
}

QString MCPValue::typeName() const
{
    switch (m_kind) {
    case Kind::null: return QStringLiteral("null");
    case Kind::boolean: return QStringLiteral("bool");
    case Kind::integer: return QStringLiteral("int");
    case Kind::number: return QStringLiteral("double");
    case Kind::string: return QStringLiteral("string");
    case Kind::data: return QStringLiteral("data");
    case Kind::array: return QStringLiteral("array");
    case Kind::object: return QStringLiteral("object");
    }
    return QString();
}

namespace {
QString quoted(const QString &text)
{
    // The JSON writer's escaping, without its surrounding array.
    const QByteArray json = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    // Serialising a one-element array compactly yields ["..."], and cutting the first and last
    // byte leaves the quoted, escaped string, so a"b becomes "a\"b".
    return QString::fromUtf8(json.mid(1, json.size() - 2));
}
} // namespace

QString MCPValue::textForm() const
{
    switch (m_kind) {
    case Kind::null: return QStringLiteral("null");
    case Kind::boolean: return m_bool ? QStringLiteral("true") : QStringLiteral("false");
    case Kind::integer: return QString::number(m_int);
    // Seventeen significant digits let the text read back as the same double, so 0.1 prints as
    // 0.10000000000000001.
    case Kind::number: return QString::number(m_double, 'g', 17);
    case Kind::string: return quoted(m_string);
    case Kind::data: return quoted(dataUrl());
    case Kind::array: {
        QStringList parts;
        for (const MCPValue &element : m_array)
            parts.append(element.textForm());
        // Elements are joined with a comma and a space, which gives [1, 2] rather than the compact
        // [1,2].
        return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    case Kind::object: {
        QStringList parts;
        for (auto it = m_object.constBegin(); it != m_object.constEnd(); ++it)
            parts.append(quoted(it.key()) + QStringLiteral(": ") + it.value().textForm());
        return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
    }
    }
    return QString();
}
