/*
 * Maps Notion JSON objects to plain record structs and back. Each read() pulls its fields through
 * a JsonReader and distinguishes required keys from optional ones. Nested objects, lists and maps
 * go through three templates that yield nullopt when the key is absent. Each toJson() goes the
 * other way through NotionJsonObject: it appends members in a fixed order and skips absent
 * optionals, so a record read and then written keeps only the fields it models. joinedPlainText is
 * the shared way the tools turn rich-text runs into display text.
 */
#include "tools/notionrecords.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {
// Yields nullopt when the reader reports no object under key, and otherwise reads the record from
// the nested reader.
template <typename Record>
std::optional<Record> optionalRecord(JsonReader &reader, const QString &key)
{
    if (std::optional<JsonReader> nested = reader.optionalObject(key))
        return Record::read(*nested);
    return std::nullopt;
}

// An absent key gives nullopt, while a present empty array gives an empty list. Callers keep the
// two apart, as the isEmpty checks on titles in the tools show.
template <typename Record>
std::optional<QList<Record>> optionalList(JsonReader &reader, const QString &key)
{
    std::optional<QList<JsonReader>> elements = reader.optionalObjectList(key);
    if (!elements)
        return std::nullopt;
    QList<Record> records;
    for (JsonReader &element : *elements)
        records.append(Record::read(element));
    return records;
}

// Collects into a QMap, so later iteration is sorted by member name, not in reply order. If a name
// repeats, QMap::insert keeps the last record read for it.
template <typename Record>
std::optional<QMap<QString, Record>> optionalMap(JsonReader &reader, const QString &key)
{
    auto members = reader.optionalObjectMap(key);
    if (!members)
        return std::nullopt;
    QMap<QString, Record> records;
    for (auto &[name, member] : *members)
        records.insert(name, Record::read(member));
    return records;
}
} // namespace

// A link consists only of its url, which must be present.
NotionLink NotionLink::read(JsonReader &reader) { return {reader.requiredString(QStringLiteral("url"))}; }

NotionTextContent NotionTextContent::read(JsonReader &reader)
{
    NotionTextContent content;
    content.content = reader.requiredString(QStringLiteral("content"));
    content.link = optionalRecord<NotionLink>(reader, QStringLiteral("link"));
    return content;
}

// Only type is required. plain_text is optional, and joinedPlainText treats a run without it as
// empty.
NotionRichText NotionRichText::read(JsonReader &reader)
{
    NotionRichText run;
    run.type = reader.requiredString(QStringLiteral("type"));
    run.text = optionalRecord<NotionTextContent>(reader, QStringLiteral("text"));
    run.href = reader.optionalString(QStringLiteral("href"));
    run.plainText = reader.optionalString(QStringLiteral("plain_text"));
    return run;
}

NotionSelectValue NotionSelectValue::read(JsonReader &reader)
{
    NotionSelectValue value;
    value.id = reader.optionalString(QStringLiteral("id"));
    value.name = reader.optionalString(QStringLiteral("name"));
    value.color = reader.optionalString(QStringLiteral("color"));
    return value;
}

NotionDateValue NotionDateValue::read(JsonReader &reader)
{
    NotionDateValue value;
    value.start = reader.optionalString(QStringLiteral("start"));
    value.end = reader.optionalString(QStringLiteral("end"));
    return value;
}

// type is required. page_id and database_id are each optional and are printed only when present.
NotionParent NotionParent::read(JsonReader &reader)
{
    NotionParent parent;
    parent.type = reader.requiredString(QStringLiteral("type"));
    parent.pageId = reader.optionalString(QStringLiteral("page_id"));
    parent.databaseId = reader.optionalString(QStringLiteral("database_id"));
    return parent;
}

// Every field is optional, and more than one may be filled. Which ones appear depends on the
// reply, and the tools decide which of them to show.
NotionProperty NotionProperty::read(JsonReader &reader)
{
    NotionProperty property;
    property.id = reader.optionalString(QStringLiteral("id"));
    property.type = reader.optionalString(QStringLiteral("type"));
    property.title = optionalList<NotionRichText>(reader, QStringLiteral("title"));
    property.number = reader.optionalDouble(QStringLiteral("number"));
    property.checkbox = reader.optionalBool(QStringLiteral("checkbox"));
    property.select = optionalRecord<NotionSelectValue>(reader, QStringLiteral("select"));
    property.date = optionalRecord<NotionDateValue>(reader, QStringLiteral("date"));
    property.richText = optionalList<NotionRichText>(reader, QStringLiteral("rich_text"));
    property.multiSelect = optionalList<NotionSelectValue>(reader, QStringLiteral("multi_select"));
    return property;
}

NotionPropertySchema NotionPropertySchema::read(JsonReader &reader)
{
    NotionPropertySchema schema;
    schema.id = reader.optionalString(QStringLiteral("id"));
    schema.name = reader.optionalString(QStringLiteral("name"));
    schema.type = reader.optionalString(QStringLiteral("type"));
    return schema;
}

// object, id and both timestamps are required. The rest may be absent, and properties stays
// nullopt when the key is missing.
NotionPage NotionPage::read(JsonReader &reader)
{
    NotionPage page;
    page.object = reader.requiredString(QStringLiteral("object"));
    page.id = reader.requiredString(QStringLiteral("id"));
    page.url = reader.optionalString(QStringLiteral("url"));
    page.archived = reader.optionalBool(QStringLiteral("archived"));
    page.parent = optionalRecord<NotionParent>(reader, QStringLiteral("parent"));
    page.properties = optionalMap<NotionProperty>(reader, QStringLiteral("properties"));
    page.createdTime = reader.requiredString(QStringLiteral("created_time"));
    page.lastEditedTime = reader.requiredString(QStringLiteral("last_edited_time"));
    return page;
}

// Here properties holds column schemas, not values. title and description are rich-text lists that
// may be absent or empty.
NotionDatabase NotionDatabase::read(JsonReader &reader)
{
    NotionDatabase database;
    database.object = reader.requiredString(QStringLiteral("object"));
    database.id = reader.requiredString(QStringLiteral("id"));
    database.title = optionalList<NotionRichText>(reader, QStringLiteral("title"));
    database.description = optionalList<NotionRichText>(reader, QStringLiteral("description"));
    database.url = reader.optionalString(QStringLiteral("url"));
    database.archived = reader.optionalBool(QStringLiteral("archived"));
    database.properties = optionalMap<NotionPropertySchema>(reader, QStringLiteral("properties"));
    database.parent = optionalRecord<NotionParent>(reader, QStringLiteral("parent"));
    database.createdTime = reader.requiredString(QStringLiteral("created_time"));
    database.lastEditedTime = reader.requiredString(QStringLiteral("last_edited_time"));
    return database;
}

// A person object without email still yields a record, which is why user rows can print "Email:
// N/A".
NotionPerson NotionPerson::read(JsonReader &reader) { return {reader.optionalString(QStringLiteral("email"))}; }

// type is required for users, while name and avatar_url are optional and shown as fallbacks by the
// tools.
NotionUser NotionUser::read(JsonReader &reader)
{
    NotionUser user;
    user.object = reader.requiredString(QStringLiteral("object"));
    user.id = reader.requiredString(QStringLiteral("id"));
    user.name = reader.optionalString(QStringLiteral("name"));
    user.type = reader.requiredString(QStringLiteral("type"));
    user.person = optionalRecord<NotionPerson>(reader, QStringLiteral("person"));
    user.avatarUrl = reader.optionalString(QStringLiteral("avatar_url"));
    return user;
}

NotionBlock NotionBlock::read(JsonReader &reader)
{
    NotionBlock block;
    block.object = reader.requiredString(QStringLiteral("object"));
    block.id = reader.requiredString(QStringLiteral("id"));
    block.type = reader.requiredString(QStringLiteral("type"));
    block.archived = reader.optionalBool(QStringLiteral("archived"));
    block.hasChildren = reader.optionalBool(QStringLiteral("has_children"));
    return block;
}

// Unlike pages, a comment must carry a parent object, a discussion id, an author and a rich_text
// list.
NotionComment NotionComment::read(JsonReader &reader)
{
    NotionComment comment;
    comment.object = reader.requiredString(QStringLiteral("object"));
    comment.id = reader.requiredString(QStringLiteral("id"));
    JsonReader parent = reader.requiredObject(QStringLiteral("parent"));
    comment.parent = NotionParent::read(parent);
    comment.discussionId = reader.requiredString(QStringLiteral("discussion_id"));
    comment.createdTime = reader.requiredString(QStringLiteral("created_time"));
    comment.lastEditedTime = reader.requiredString(QStringLiteral("last_edited_time"));
    // Only the key's presence is tested here. If created_by_id is present, it wins over any nested
    // created_by, and requiredString decides whether its value is acceptable.
    if (reader.object().contains(QStringLiteral("created_by_id"))) {
        comment.createdById = reader.requiredString(QStringLiteral("created_by_id"));
    } else {
        JsonReader author = reader.requiredObject(QStringLiteral("created_by"));
        comment.createdById = author.requiredString(QStringLiteral("id"));
    }
    // rich_text must be present as a list of objects, and each run is read in order.
    for (JsonReader &run : reader.requiredObjectList(QStringLiteral("rich_text")))
        comment.richText.append(NotionRichText::read(run));
    return comment;
}

// Anything whose object is not exactly "database", including a missing or non-string object
// (toString gives an empty string), is read as a page, so the page's required fields then apply.
// Either way only the six fields shared by both kinds are kept.
NotionSearchResult NotionSearchResult::read(JsonReader &reader)
{
    // A database's title and column schema have other shapes than a page's
    // properties: it is read as a database.
    if (reader.object().value(QStringLiteral("object")).toString() == QLatin1String("database")) {
        const NotionDatabase database = NotionDatabase::read(reader);
        return {database.object, database.id, database.createdTime, database.lastEditedTime, database.url,
                database.archived};
    }
    const NotionPage page = NotionPage::read(reader);
    return {page.object, page.id, page.createdTime, page.lastEditedTime, page.url, page.archived};
}

// Writing -----------------------------------------------------------------

QByteArray NotionJsonObject::quoted(const QString &text)
{
    // Qt's own escaping of a string, taken from a one-element array.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    // Strips the one-element array's brackets. For the text ab the array is ["ab"], six bytes, and
    // sliced(1, 4) leaves "ab" with its quotes.
    return array.sliced(1, array.size() - 2);
}

// The separator test counts bytes: a buffer of at most one byte is treated as holding no member
// yet. json is appended verbatim, so callers must pass valid JSON.
void NotionJsonObject::raw(const QString &key, const QByteArray &json)
{
    if (m_members.size() > 1)
        m_members += ',';
    m_members += quoted(key) + ':' + json;
}

void NotionJsonObject::text(const QString &key, const QString &value)
{
    // The value gets the same Qt escaping as the key.
    raw(key, quoted(value));
}

// An absent value writes nothing, so the key is omitted rather than written as null.
void NotionJsonObject::text(const QString &key, const std::optional<QString> &value)
{
    if (value)
        text(key, *value);
}

// An absent flag is omitted. A present one is written as a bare true or false.
void NotionJsonObject::flag(const QString &key, const std::optional<bool> &value)
{
    if (value)
        raw(key, *value ? QByteArrayLiteral("true") : QByteArrayLiteral("false"));
}

// Numbers use Qt's own JSON formatting through the same one-element array trick: 3 produces [3],
// which is cut to 3.
void NotionJsonObject::number(const QString &key, const std::optional<double> &value)
{
    if (!value)
        return;
    const QByteArray array = QJsonDocument(QJsonArray{*value}).toJson(QJsonDocument::Compact);
    raw(key, array.sliced(1, array.size() - 2));
}

QByteArray NotionLink::toJson() const
{
    NotionJsonObject json;
    json.text(QStringLiteral("url"), url);
    return json.toJson();
}

QByteArray NotionTextContent::toJson() const
{
    NotionJsonObject json;
    json.text(QStringLiteral("content"), content);
    json.record(QStringLiteral("link"), link);
    return json.toJson();
}

QByteArray NotionRichText::toJson() const
{
    NotionJsonObject json;
    json.text(QStringLiteral("type"), type);
    json.record(QStringLiteral("text"), text);
    json.text(QStringLiteral("href"), href);
    json.text(QStringLiteral("plain_text"), plainText);
    return json.toJson();
}

QByteArray NotionSelectValue::toJson() const
{
    NotionJsonObject json;
    json.text(QStringLiteral("id"), id);
    json.text(QStringLiteral("name"), name);
    json.text(QStringLiteral("color"), color);
    return json.toJson();
}

QByteArray NotionDateValue::toJson() const
{
    NotionJsonObject json;
    json.text(QStringLiteral("start"), start);
    json.text(QStringLiteral("end"), end);
    return json.toJson();
}

QByteArray NotionParent::toJson() const
{
    NotionJsonObject json;
    json.text(QStringLiteral("type"), type);
    json.text(QStringLiteral("page_id"), pageId);
    json.text(QStringLiteral("database_id"), databaseId);
    return json.toJson();
}

QByteArray NotionProperty::toJson() const
{
    NotionJsonObject json;
    json.text(QStringLiteral("id"), id);
    json.text(QStringLiteral("type"), type);
    json.list(QStringLiteral("title"), title);
    json.number(QStringLiteral("number"), number);
    json.flag(QStringLiteral("checkbox"), checkbox);
    json.record(QStringLiteral("select"), select);
    json.record(QStringLiteral("date"), date);
    json.list(QStringLiteral("rich_text"), richText);
    json.list(QStringLiteral("multi_select"), multiSelect);
    return json.toJson();
}

QByteArray NotionPropertySchema::toJson() const
{
    NotionJsonObject json;
    json.text(QStringLiteral("id"), id);
    json.text(QStringLiteral("name"), name);
    json.text(QStringLiteral("type"), type);
    return json.toJson();
}

// Members are written in the order read() takes them, and absent optionals are left out, so
// reading the output back gives the same record.
QByteArray NotionPage::toJson() const
{
    NotionJsonObject json;
    json.text(QStringLiteral("object"), object);
    json.text(QStringLiteral("id"), id);
    json.text(QStringLiteral("url"), url);
    json.flag(QStringLiteral("archived"), archived);
    json.record(QStringLiteral("parent"), parent);
    json.map(QStringLiteral("properties"), properties);
    json.text(QStringLiteral("created_time"), createdTime);
    json.text(QStringLiteral("last_edited_time"), lastEditedTime);
    return json.toJson();
}

QByteArray NotionDatabase::toJson() const
{
    NotionJsonObject json;
    json.text(QStringLiteral("object"), object);
    json.text(QStringLiteral("id"), id);
    json.list(QStringLiteral("title"), title);
    json.list(QStringLiteral("description"), description);
    json.text(QStringLiteral("url"), url);
    json.flag(QStringLiteral("archived"), archived);
    json.map(QStringLiteral("properties"), properties);
    json.record(QStringLiteral("parent"), parent);
    json.text(QStringLiteral("created_time"), createdTime);
    json.text(QStringLiteral("last_edited_time"), lastEditedTime);
    return json.toJson();
}

QByteArray NotionPerson::toJson() const
{
    NotionJsonObject json;
    json.text(QStringLiteral("email"), email);
    return json.toJson();
}

QByteArray NotionUser::toJson() const
{
    NotionJsonObject json;
    json.text(QStringLiteral("object"), object);
    json.text(QStringLiteral("id"), id);
    json.text(QStringLiteral("name"), name);
    json.text(QStringLiteral("type"), type);
    json.record(QStringLiteral("person"), person);
    json.text(QStringLiteral("avatar_url"), avatarUrl);
    return json.toJson();
}

QByteArray NotionBlock::toJson() const
{
    NotionJsonObject json;
    json.text(QStringLiteral("object"), object);
    json.text(QStringLiteral("id"), id);
    json.text(QStringLiteral("type"), type);
    json.flag(QStringLiteral("archived"), archived);
    json.flag(QStringLiteral("has_children"), hasChildren);
    return json.toJson();
}

// parent is written as a nested record, since reading requires it.
QByteArray NotionComment::toJson() const
{
    // The author is written under the flat key, which reading takes first.
    NotionJsonObject json;
    json.text(QStringLiteral("object"), object);
    json.text(QStringLiteral("id"), id);
    json.record(QStringLiteral("parent"), parent);
    json.text(QStringLiteral("discussion_id"), discussionId);
    json.text(QStringLiteral("created_time"), createdTime);
    json.text(QStringLiteral("last_edited_time"), lastEditedTime);
    json.text(QStringLiteral("created_by_id"), createdById);
    json.list(QStringLiteral("rich_text"), richText);
    return json.toJson();
}

// Only the shared fields are written. Reading the result back chooses a database or a page from
// the object value.
QByteArray NotionSearchResult::toJson() const
{
    NotionJsonObject json;
    json.text(QStringLiteral("object"), object);
    json.text(QStringLiteral("id"), id);
    json.text(QStringLiteral("url"), url);
    json.flag(QStringLiteral("archived"), archived);
    json.text(QStringLiteral("created_time"), createdTime);
    json.text(QStringLiteral("last_edited_time"), lastEditedTime);
    return json.toJson();
}

namespace NotionText {
// Runs are joined with no separator, runs without plain_text add nothing, and an empty list gives
// an empty string.
QString joinedPlainText(const QList<NotionRichText> &runs)
{
    QString text;
    for (const NotionRichText &run : runs)
        text += run.plainText.value_or(QString());
    return text;
}
} // namespace NotionText
