#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <optional>

// A value as remote servers send it in tool records: JSON-like, plus binary data
// with an optional MIME type.
class MCPValue
{
public:
    enum class Kind { null, boolean, integer, number, string, data, array, object };

    MCPValue() = default; // null
    static MCPValue fromBool(bool value);
    static MCPValue fromInt(qint64 value);
    static MCPValue fromDouble(double value);
    static MCPValue fromString(const QString &value);
    static MCPValue fromData(const QByteArray &bytes, const std::optional<QString> &mimeType = std::nullopt);
    static MCPValue fromArray(const QList<MCPValue> &elements);
    static MCPValue fromObject(const QMap<QString, MCPValue> &members);
    // JSON as a server sent it; JSON has no binary data, so none comes out.
    static MCPValue fromJson(const QJsonValue &json);

    Kind kind() const { return m_kind; }
    bool toBool() const { return m_bool; }
    qint64 toInt() const { return m_int; }
    double toDouble() const { return m_double; }
    const QString &toString() const { return m_string; }
    const QByteArray &data() const { return m_data; }
    const std::optional<QString> &mimeType() const { return m_mimeType; }
    const QList<MCPValue> &array() const { return m_array; }
    const QMap<QString, MCPValue> &object() const { return m_object; }

    // "data:<mime or text/plain>;base64,<bytes>"
    QString dataUrl() const;
    // Plain JSON; binary data becomes its data URL.
    QJsonValue toJsonValue() const;
    // The kind's name, for diagnostics.
    QString typeName() const;
    // Readable text of the whole value; binary data appears as its data URL.
    QString textForm() const;

private:
    Kind m_kind = Kind::null;
    bool m_bool = false;
    qint64 m_int = 0;
    double m_double = 0;
    QString m_string;
    QByteArray m_data;
    std::optional<QString> m_mimeType;
    QList<MCPValue> m_array;
    QMap<QString, MCPValue> m_object;
};
