#pragma once

#include "account/jsonreader.h"

#include <QList>
#include <QMap>
#include <QString>
#include <functional>
#include <optional>

// The parts of the Notion API's answers that the Notion tools read. Each
// record reads its keys in a fixed order, so the first failure named is the
// first failing key of that order; every member not read is ignored.
//
// Each record also writes itself back as compact JSON with the same keys, in
// that same order: required members always, optional ones only when they hold
// a value (never as null), nested records, lists and maps by the same rules.
// What a record writes reads back into an equal record.

// One JSON object written member by member, in the order of the calls.
class NotionJsonObject
{
public:
    void text(const QString &key, const QString &value);
    void text(const QString &key, const std::optional<QString> &value);
    void flag(const QString &key, const std::optional<bool> &value);
    void number(const QString &key, const std::optional<double> &value);

    template <typename Record>
    void record(const QString &key, const Record &value)
    {
        raw(key, value.toJson());
    }
    template <typename Record>
    void record(const QString &key, const std::optional<Record> &value)
    {
        if (value)
            raw(key, value->toJson());
    }
    template <typename Record>
    void list(const QString &key, const QList<Record> &values)
    {
        QByteArray array = "[";
        for (qsizetype i = 0; i < values.size(); ++i) {
            if (i > 0)
                array += ',';
            array += values.at(i).toJson();
        }
        raw(key, array + ']');
    }
    template <typename Record>
    void list(const QString &key, const std::optional<QList<Record>> &values)
    {
        if (values)
            list(key, *values);
    }
    template <typename Record>
    void map(const QString &key, const std::optional<QMap<QString, Record>> &values)
    {
        if (!values)
            return;
        NotionJsonObject members;
        for (auto it = values->cbegin(); it != values->cend(); ++it)
            members.raw(it.key(), it.value().toJson());
        raw(key, members.toJson());
    }

    QByteArray toJson() const { return m_members + '}'; }

    // A text as a JSON string, quotes and escapes included.
    static QByteArray quoted(const QString &text);

private:
    void raw(const QString &key, const QByteArray &json);

    QByteArray m_members = "{";
};

struct NotionLink
{
    QString url;
    static NotionLink read(JsonReader &reader);
    QByteArray toJson() const;
};

struct NotionTextContent
{
    QString content;
    std::optional<NotionLink> link;
    static NotionTextContent read(JsonReader &reader);
    QByteArray toJson() const;
};

struct NotionRichText
{
    QString type;
    std::optional<NotionTextContent> text;
    std::optional<QString> plainText;
    std::optional<QString> href;
    static NotionRichText read(JsonReader &reader);
    QByteArray toJson() const;
};

struct NotionSelectValue
{
    std::optional<QString> id;
    std::optional<QString> name;
    std::optional<QString> color;
    static NotionSelectValue read(JsonReader &reader);
    QByteArray toJson() const;
};

struct NotionDateValue
{
    std::optional<QString> start;
    std::optional<QString> end;
    static NotionDateValue read(JsonReader &reader);
    QByteArray toJson() const;
};

struct NotionParent
{
    QString type;
    std::optional<QString> pageId;
    std::optional<QString> databaseId;
    static NotionParent read(JsonReader &reader);
    QByteArray toJson() const;
};

// One page property's value; only these value kinds are read.
struct NotionProperty
{
    std::optional<QString> id;
    std::optional<QString> type;
    std::optional<QList<NotionRichText>> title;
    std::optional<QList<NotionRichText>> richText;
    std::optional<double> number;
    std::optional<bool> checkbox;
    std::optional<NotionSelectValue> select;
    std::optional<QList<NotionSelectValue>> multiSelect;
    std::optional<NotionDateValue> date;
    static NotionProperty read(JsonReader &reader);
    QByteArray toJson() const;
};

struct NotionPropertySchema
{
    std::optional<QString> id;
    std::optional<QString> name;
    std::optional<QString> type;
    static NotionPropertySchema read(JsonReader &reader);
    QByteArray toJson() const;
};

struct NotionPage
{
    QString object;
    QString id;
    QString createdTime;
    QString lastEditedTime;
    std::optional<QString> url;
    std::optional<bool> archived;
    std::optional<NotionParent> parent;
    std::optional<QMap<QString, NotionProperty>> properties;
    static NotionPage read(JsonReader &reader);
    QByteArray toJson() const;
};

struct NotionDatabase
{
    QString object;
    QString id;
    QString createdTime;
    QString lastEditedTime;
    std::optional<QList<NotionRichText>> title;
    std::optional<QList<NotionRichText>> description;
    std::optional<QString> url;
    std::optional<bool> archived;
    std::optional<QMap<QString, NotionPropertySchema>> properties;
    std::optional<NotionParent> parent;
    static NotionDatabase read(JsonReader &reader);
    QByteArray toJson() const;
};

struct NotionPerson
{
    std::optional<QString> email;
    static NotionPerson read(JsonReader &reader);
    QByteArray toJson() const;
};

struct NotionUser
{
    QString object;
    QString id;
    std::optional<QString> name;
    std::optional<QString> avatarUrl;
    QString type;
    std::optional<NotionPerson> person;
    static NotionUser read(JsonReader &reader);
    QByteArray toJson() const;
};

struct NotionBlock
{
    QString object;
    QString id;
    QString type;
    std::optional<bool> hasChildren;
    std::optional<bool> archived;
    static NotionBlock read(JsonReader &reader);
    QByteArray toJson() const;
};

struct NotionComment
{
    QString object;
    QString id;
    NotionParent parent;
    QString discussionId;
    QString createdTime;
    QString lastEditedTime;
    // The API names the author as an object under "created_by"; its id is kept.
    QString createdById;
    QList<NotionRichText> richText;
    static NotionComment read(JsonReader &reader);
    QByteArray toJson() const;
};

// A result of the workspace search: a page or a database, read as what it is.
struct NotionSearchResult
{
    QString object;
    QString id;
    QString createdTime;
    QString lastEditedTime;
    std::optional<QString> url;
    std::optional<bool> archived;
    static NotionSearchResult read(JsonReader &reader);
    QByteArray toJson() const;
};

// The list envelope of the paginated endpoints.
template <typename Result>
struct NotionResponse
{
    QString object;
    std::optional<QList<Result>> results;
    std::optional<QString> type;
    std::optional<QString> nextCursor;
    std::optional<bool> hasMore;

    static NotionResponse read(JsonReader &reader)
    {
        NotionResponse response;
        response.object = reader.requiredString(QStringLiteral("object"));
        if (std::optional<QList<JsonReader>> results = reader.optionalObjectList(QStringLiteral("results"))) {
            QList<Result> decoded;
            for (JsonReader &element : *results) {
                decoded.append(Result::read(element));
                if (!reader.ok())
                    break;
            }
            response.results = decoded;
        }
        response.type = reader.optionalString(QStringLiteral("type"));
        response.nextCursor = reader.optionalString(QStringLiteral("next_cursor"));
        response.hasMore = reader.optionalBool(QStringLiteral("has_more"));
        return response;
    }

    QByteArray toJson() const
    {
        NotionJsonObject json;
        json.text(QStringLiteral("object"), object);
        json.list(QStringLiteral("results"), results);
        json.text(QStringLiteral("type"), type);
        json.text(QStringLiteral("next_cursor"), nextCursor);
        json.flag(QStringLiteral("has_more"), hasMore);
        return json.toJson();
    }
};

namespace NotionText {
// The plain text of each run that has one, concatenated.
QString joinedPlainText(const QList<NotionRichText> &runs);

// One row text per element, in order, with its position from 0.
template <typename Element>
QStringList numberedRows(const QList<Element> &elements, const std::function<QString(const Element &, int)> &row)
{
    QStringList rows;
    for (qsizetype i = 0; i < elements.size(); ++i)
        rows.append(row(elements.at(i), int(i)));
    return rows;
}
} // namespace NotionText
