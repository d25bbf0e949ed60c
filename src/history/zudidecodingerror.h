#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

// Why a call-history document could not be read: the kind of failure, the
// keys from the root down to where it happened (array positions read
// "Index 3"), and for a missing key the key itself. The texts are ours; no
// value of the document is ever quoted in them, since the documents carry
// transcripts and conversations.
struct ZudiDecodingError
{
    enum class Kind { TypeMismatch, ValueNotFound, KeyNotFound, DataCorrupted };

    Kind kind = Kind::DataCorrupted;
    // For a missing key: down to the object that lacks it; otherwise down to
    // the value itself.
    QStringList codingPath;
    QString key;          // the missing key (KeyNotFound only)
    QString expectedType; // TypeMismatch and ValueNotFound
    QString detail;

    // The path as console lines and analytics show it: "data -> Index 0 -> id".
    QString pathText() const { return codingPath.join(QStringLiteral(" -> ")); }
    // The full text for console lines.
    QString description() const;
    // The short text shown to users and sent with analytics.
    QString localizedDescription() const;
};

// Reads the typed members of one JSON object of a call-history document. The
// first failure is kept (shared by every reader made from this one) and
// later reads answer defaults, so a record decodes in one pass and is checked
// once. Members that a record does not read are ignored; an optional member
// that is absent or null reads as absent, one of another type fails.
class ZudiJsonReader
{
public:
    // The reader of a whole document; a body that is not a JSON object fails.
    static ZudiJsonReader document(const QByteArray &body);
    // A JSON array document whose every element is an object.
    static QList<ZudiJsonReader> arrayDocument(const QByteArray &body, std::optional<ZudiDecodingError> *error);

    QString string(const QString &key);
    std::optional<QString> optionalString(const QString &key);
    bool boolean(const QString &key);
    qint64 integer(const QString &key);
    std::optional<qint64> optionalInteger(const QString &key);
    std::optional<double> optionalNumber(const QString &key);
    std::optional<QStringList> optionalStringList(const QString &key);
    std::optional<ZudiJsonReader> optionalObject(const QString &key);
    // A list of objects; absent/null is a failure for required, absent for optional.
    QList<ZudiJsonReader> objectList(const QString &key);
    std::optional<QList<ZudiJsonReader>> optionalObjectList(const QString &key);

    bool ok() const { return !m_error->has_value(); }
    const std::optional<ZudiDecodingError> &error() const { return *m_error; }

private:
    ZudiJsonReader(QJsonObject object, QStringList path, std::shared_ptr<std::optional<ZudiDecodingError>> error);
    std::optional<QJsonValue> member(const QString &key, bool required, const char *expectedType);
    std::optional<QJsonValue> typed(const QString &key, bool required, const char *expectedType,
                                    bool (QJsonValue::*is)() const);
    std::optional<qint64> integerValue(const QString &key, bool required);
    QList<ZudiJsonReader> objects(const QJsonArray &array, const QString &key);
    void fail(ZudiDecodingError::Kind kind, QStringList path, const QString &key, const char *expectedType,
              const QString &detail);

    QJsonObject m_object;
    QStringList m_path;
    std::shared_ptr<std::optional<ZudiDecodingError>> m_error;
};
