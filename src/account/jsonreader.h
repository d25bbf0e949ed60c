#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

// Why a backend reply could not be turned into its record. Names the first key,
// in the record's order, that was missing or of the wrong type.
struct DecodingError
{
    enum class Kind { KeyNotFound, ValueNotFound, TypeMismatch, DataCorrupted };

    Kind kind = Kind::DataCorrupted;
    QString codingPath; // "data.user.id"; empty for the document itself
    QString detail;

    // The full text, for console lines.
    QString description() const;
    // The short text shown to users.
    QString localizedDescription() const;
};

// Reads typed members of one JSON object. The first failure is kept and every
// later read answers a default, so a record is decoded in one straight pass and
// checked once at the end. Members that a record does not read are ignored.
class JsonReader
{
public:
    explicit JsonReader(const QJsonObject &object);

    // The top-level object of a body; a body that is not a JSON object fails.
    static JsonReader fromBody(const QByteArray &body);

    QString requiredString(const QString &key);
    std::optional<QString> optionalString(const QString &key);
    bool requiredBool(const QString &key);
    std::optional<bool> optionalBool(const QString &key);
    qint64 requiredInt64(const QString &key);
    std::optional<qint64> optionalInt64(const QString &key);
    // A nested object as a reader that shares this reader's failure.
    JsonReader requiredObject(const QString &key);
    std::optional<JsonReader> optionalObject(const QString &key);
    // Any JSON number.
    double requiredDouble(const QString &key);
    std::optional<double> optionalDouble(const QString &key);
    // A list whose every element is a string.
    QStringList requiredStringList(const QString &key);
    std::optional<QStringList> optionalStringList(const QString &key);
    // A list whose every element is an object, one reader per element sharing
    // this reader's failure.
    QList<JsonReader> requiredObjectList(const QString &key);
    std::optional<QList<JsonReader>> optionalObjectList(const QString &key);
    // An object read as a map: one reader per member, in the object's key
    // order, each sharing this reader's failure; a member that is not an
    // object fails.
    std::optional<QList<QPair<QString, JsonReader>>> optionalObjectMap(const QString &key);
    // A string that is one of `rawValues`, spelled exactly.
    QString requiredRawValue(const QString &key, const QStringList &rawValues);

    bool ok() const { return !m_error->has_value(); }
    const std::optional<DecodingError> &error() const { return *m_error; }
    const QJsonObject &object() const { return m_object; }

private:
    JsonReader(const QJsonObject &object, QString path, std::shared_ptr<std::optional<DecodingError>> error);
    // The member, or nothing when absent/null (recording a failure when required).
    std::optional<QJsonValue> member(const QString &key, bool required);
    // The member when it is of the expected type; a member of another type is
    // a failure ("Expected to decode <expected>.") whether required or not.
    std::optional<QJsonValue> typedMember(const QString &key, bool required, bool (QJsonValue::*is)() const,
                                          const char *expected);
    std::optional<qint64> integerMember(const QString &key, bool required);
    std::optional<QStringList> stringListMember(const QString &key, bool required);
    std::optional<QList<JsonReader>> objectListMember(const QString &key, bool required);
    void fail(DecodingError::Kind kind, const QString &key, const QString &detail);
    QString pathTo(const QString &key) const;

    QJsonObject m_object;
    QString m_path;
    std::shared_ptr<std::optional<DecodingError>> m_error;
};
