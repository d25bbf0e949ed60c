// Reading the Notion API's answers into the records the Notion tools show:
// what is required, what may be missing or null, and which key a failure names.
#include <QtTest>

#include "tools/notionrecords.h"

#include <QJsonDocument>

namespace {
// Decodes one record from a JSON body and returns it with its failure text, which is empty on
// success. The reader is checked twice. The first check keeps an unparseable body away from
// Record::read. The second check catches a failure raised while reading. After a failed parse the
// record stays value-initialized.
template <typename Record>
std::pair<Record, QString> decode(const QByteArray &json)
{
    JsonReader reader = JsonReader::fromBody(json);
    Record record{};
    if (reader.ok())
        record = Record::read(reader);
    // The description is taken only after Record::read has run, so a missing or mistyped key found
    // deep inside the record is reported here along with parse failures.
    return {record, reader.ok() ? QString() : reader.error()->description()};
}

// Maps a record name from a data row to the matching decode instantiation and keeps only the
// failure text. It knows just the seven names the failure rows and the search test use; it has no
// "blocks", "link" and so on, unlike rewritten().
QString failureOf(const QString &record, const QByteArray &json)
{
    if (record == QLatin1String("page"))
        return decode<NotionPage>(json).second;
    if (record == QLatin1String("database"))
        return decode<NotionDatabase>(json).second;
    if (record == QLatin1String("user"))
        return decode<NotionUser>(json).second;
    if (record == QLatin1String("comment"))
        return decode<NotionComment>(json).second;
    if (record == QLatin1String("block"))
        return decode<NotionBlock>(json).second;
    if (record == QLatin1String("pages"))
        return decode<NotionResponse<NotionPage>>(json).second;
    if (record == QLatin1String("search"))
        return decode<NotionResponse<NotionSearchResult>>(json).second;
    // An unknown name ends the run through qFatal, so a misspelled record name in a data row stops
    // the test instead of being decoded as some other record.
    qFatal("no such record");
}

// A record decoded and written back: the text written, or why decoding failed.
template <typename Record>
std::pair<QByteArray, QString> rewrite(const QByteArray &json)
{
    // Decoding goes through decode(), so rewriting fails in the same way and with the same text as
    // a plain decode.
    const auto [record, failure] = decode<Record>(json);
    // The record is written back only when decoding succeeded. On failure the bytes are empty, and
    // the caller reports the failure text.
    return {failure.isEmpty() ? record.toJson() : QByteArray(), failure};
}

// Writes a record back by name, for the round-trip rows. The table is a function-local static, so
// it is built on the first call and shared by every row after it.
std::pair<QByteArray, QString> rewritten(const QString &record, const QByteArray &json)
{
    // Each entry wraps one rewrite instantiation in a std::function with the same signature, so
    // one lookup serves every record type, the list envelopes included.
    static const QHash<QString, std::function<std::pair<QByteArray, QString>(const QByteArray &)>> records{
        {"link", rewrite<NotionLink>},
        {"text content", rewrite<NotionTextContent>},
        {"rich text", rewrite<NotionRichText>},
        {"select value", rewrite<NotionSelectValue>},
        {"date value", rewrite<NotionDateValue>},
        {"parent", rewrite<NotionParent>},
        {"property", rewrite<NotionProperty>},
        {"property schema", rewrite<NotionPropertySchema>},
        {"page", rewrite<NotionPage>},
        {"database", rewrite<NotionDatabase>},
        {"person", rewrite<NotionPerson>},
        {"user", rewrite<NotionUser>},
        {"block", rewrite<NotionBlock>},
        {"comment", rewrite<NotionComment>},
        {"search result", rewrite<NotionSearchResult>},
        {"pages", rewrite<NotionResponse<NotionPage>>},
        {"blocks", rewrite<NotionResponse<NotionBlock>>},
        {"comments", rewrite<NotionResponse<NotionComment>>},
        {"users", rewrite<NotionResponse<NotionUser>>},
    };
    // Checked before value(). For a missing key, QHash::value returns a default-constructed, empty
    // std::function, and calling that throws std::bad_function_call instead of naming the problem.
    if (!records.contains(record))
        qFatal("no such record");
    return records.value(record)(json);
}

// The inside of a page object without its braces, spliced into bodies as "{" + pageHead + ...". It
// carries object, id and both times, so a body built on it gets past those keys and fails only
// where its row means it to.
const QByteArray pageHead = R"("object": "page", "id": "p1", "created_time": "2025-06-01T14:03:00.000Z", "last_edited_time": "2025-06-01T14:04:00.000Z")";
} // namespace

// Data-driven Qt test. Each foo_data slot fills a table of rows, and QTest runs the matching foo
// slot once per row, with QFETCH pulling that row's columns.
class NotionRecordsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row names the record to decode, the body, and the exact failure text expected. An empty
    // expected failure marks a body that is not JSON at all, which failures() checks by prefix
    // only.
    void failures_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("failure");
        // Converts the tag, record name and failure to QString once, so each row below stays a
        // single call.
        const auto row = [](const char *tag, const char *record, const QByteArray &json, const char *failure) {
            QTest::newRow(tag) << QString::fromLatin1(record) << json << QString::fromUtf8(failure);
        };
        // Both id and created_time are missing, yet the expected text names only "id": decoding
        // stops at the first missing key it meets.
        row("page without id and created_time", "page", R"({"object": "page", "last_edited_time": "t"})",
            R"(keyNotFound at "id": No value associated with key "id".)");
        // A key that is present but null fails as valueNotFound, which differs from keyNotFound
        // for an absent key.
        row("page with null object", "page", R"({"object": null, "id": "p"})",
            R"(valueNotFound at "object": Expected a value but found null instead.)");
        // The path runs through the property map's own key: properties, then Amount, then number.
        // A quoted "3" is a type mismatch, not a number.
        row("number as text", "page", "{" + pageHead + R"(, "properties": {"Amount": {"type": "number", "number": "3"}}})",
            R"(typeMismatch at "properties.Amount.number": Expected to decode a number.)");
        // Inside a list the path carries the element index, here results[0], before the rest of
        // the dotted path.
        row("title an object in a list", "pages",
            R"({"object": "list", "results": [{)" + pageHead + R"(, "properties": {"Name": {"title": {}}}}]})",
            R"(typeMismatch at "results[0].properties.Name.title": Expected to decode an array.)");
        // The first page is whole and the second lacks its id. The whole list fails at results[1]
        // instead of keeping the good element and dropping the bad one.
        row("a bad element is not skipped", "pages",
            R"({"object": "list", "results": [{)" + pageHead + R"(}, {"object": "page"}]})",
            R"(keyNotFound at "results[1].id": No value associated with key "id".)");
        // A link may be null or left out, but an object given as a link must hold url. The path
        // goes through the title run's index and its text object.
        row("link without url", "page",
            "{" + pageHead + R"(, "properties": {"N": {"title": [{"type": "text", "text": {"content": "x", "link": {}}}]}}})",
            R"(keyNotFound at "properties.N.title[0].text.link.url": No value associated with key "url".)");
        row("user without type", "user", R"({"object": "user", "id": "u1", "name": "Ada"})",
            R"(keyNotFound at "type": No value associated with key "type".)");
        row("comment without discussion", "comment",
            R"({"object": "comment", "id": "c1", "parent": {"type": "page_id", "page_id": "p"}, "created_time": "t"})",
            R"(keyNotFound at "discussion_id": No value associated with key "discussion_id".)");
        // This comment has neither created_by nor created_by_id, and the failure names created_by.
        // Its parent has no page_id and still passes, so page_id is not required.
        row("comment without author", "comment",
            R"({"object": "comment", "id": "c1", "parent": {"type": "page_id"}, "discussion_id": "d", "created_time": "t",)"
                R"("last_edited_time": "t", "rich_text": []})",
            R"(keyNotFound at "created_by": No value associated with key "created_by".)");
        // Here the author object is present without an id, so the path goes one level deeper, to
        // created_by.id.
        row("comment author without id", "comment",
            R"({"object": "comment", "id": "c1", "parent": {"type": "page_id"}, "discussion_id": "d", "created_time": "t",)"
                R"("last_edited_time": "t", "created_by": {"object": "user"}, "rich_text": []})",
            R"(keyNotFound at "created_by.id": No value associated with key "id".)");
        row("block without type", "block", R"({"object": "block", "id": "b1"})",
            R"(keyNotFound at "type": No value associated with key "type".)");
        // An HTML body is not JSON. The empty failure sends this row to the prefix check in
        // failures().
        row("not JSON", "block", "<html>", "");
        // Valid JSON that is an array where a user object is expected fails at the top level and
        // names no key.
        row("not an object", "user", "[1, 2]",
            "typeMismatch at the top level: Expected to decode an object but found something else.");
        // A database title must be a list of runs; an object in its place is a type mismatch at
        // "title".
        row("database title an object", "database",
            R"({"object": "database", "id": "d", "title": {"plain_text": "x"}})",
            R"(typeMismatch at "title": Expected to decode an array.)");
    }
    void failures()
    {
        QFETCH(QString, record);
        QFETCH(QByteArray, json);
        QFETCH(QString, failure);
        const QString actual = failureOf(record, json);
        // For a body that is not JSON, only the leading dataCorrupted text is compared, and the
        // rest of the parser's message is left unpinned.
        if (failure.isEmpty())
            QVERIFY2(actual.startsWith(QStringLiteral("dataCorrupted at the top level: The given data was not valid JSON")),
                     qPrintable(actual));
        else
            QCOMPARE(actual, failure);
    }

    // Checks how a list envelope's optional members read. A results count of -1 means results is
    // absent. hasMoreKnown says whether has_more holds a value, and cursor is the next cursor,
    // with empty standing for none.
    void listEnvelope_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("results"); // -1: none
        QTest::addColumn<bool>("hasMoreKnown");
        QTest::addColumn<QString>("cursor");
        QTest::newRow("no results") << QByteArray(R"({"object": "list"})") << -1 << false << QString();
        // Null results and a null has_more read as absent, just like missing keys, instead of
        // failing as valueNotFound does for a required key.
        QTest::newRow("null results") << QByteArray(R"({"object": "list", "results": null, "has_more": null})") << -1 << false
                                      << QString();
        // has_more false is a known value, so hasMoreKnown is true. A null next_cursor reads as no
        // cursor.
        QTest::newRow("empty results") << QByteArray(R"({"object": "list", "results": [], "next_cursor": null, "has_more": false})")
                                       << 0 << true << QString();
        QTest::newRow("a cursor") << QByteArray(R"({"object": "list", "results": [], "next_cursor": "c2", "has_more": true})")
                                  << 0 << true << "c2";
    }
    void listEnvelope()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, results);
        QFETCH(bool, hasMoreKnown);
        QFETCH(QString, cursor);
        const auto [response, failure] = decode<NotionResponse<NotionBlock>>(json);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        // results stays unset when the key is missing or null, and is set, possibly to an empty
        // list, whenever an array is given.
        QCOMPARE(response.results.has_value(), results >= 0);
        if (results >= 0)
            QCOMPARE(response.results->size(), results);
        QCOMPARE(response.hasMore.has_value(), hasMoreKnown);
        // value_or folds an absent cursor into an empty string, so null, missing and expected-none
        // all compare equal.
        QCOMPARE(response.nextCursor.value_or(QString()), cursor);
    }

    void pageProperties()
    {
        // One page carrying one property of each kind the records know, plus a null number and a
        // people value that no member reads. The URL's escaped slash has to read as a plain slash
        // for decoding to succeed.
        const auto [page, failure] = decode<NotionPage>("{" + pageHead + R"(,)"
            R"("archived": false, "url": "https:\/\/www.notion.so/p1",)"
            R"("parent": {"type": "workspace", "workspace": true},)"
            R"("properties": {)"
                R"("Amount": {"id": "a", "type": "number", "number": 3},)"
                R"("Empty": {"id": "e", "type": "number", "number": null},)"
                R"("Done": {"id": "d", "type": "checkbox", "checkbox": true},)"
                R"("Stage": {"id": "s", "type": "select", "select": {"id": "o1", "name": "Won", "color": "green"}},)"
                R"("Tags": {"id": "t", "type": "multi_select", "multi_select": [{"name": "a"}, {"name": "b"}]},)"
                R"("When": {"id": "w", "type": "date", "date": {"start": "2025-06-01", "end": null, "time_zone": null}},)"
                R"("Owner": {"id": "o", "type": "people", "people": [{"object": "user", "id": "u1"}]},)"
                R"("Name": {"id": "title", "type": "title", "title": [)"
                    R"({"type": "mention", "mention": {"type": "user"}, "plain_text": "@Ada", "href": null},)"
                    R"({"type": "text", "text": {"content": " plan", "link": null}, "plain_text": " plan"}]})"
            R"(}})");
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        // A workspace parent keeps its type but fills neither id member; the "workspace": true key
        // itself is not kept.
        QCOMPARE(page.parent->type, QStringLiteral("workspace"));
        QVERIFY(!page.parent->pageId && !page.parent->databaseId);
        const QMap<QString, NotionProperty> &properties = *page.properties;
        // All eight properties are kept, including the null number and the unread people value, so
        // no property is dropped for holding nothing readable.
        QCOMPARE(properties.size(), 8);
        QCOMPARE(properties["Amount"].number, std::optional<double>(3.0));
        // A null number leaves number unset instead of failing the page.
        QVERIFY(!properties["Empty"].number);
        QCOMPARE(properties["Done"].checkbox, std::optional<bool>(true));
        QCOMPARE(properties["Stage"].select->name, std::optional<QString>("Won"));
        // multi_select reads into a list, here of two options, each carrying only a name.
        QCOMPARE(properties["Tags"].multiSelect->size(), 2);
        QCOMPARE(properties["When"].date->start, std::optional<QString>("2025-06-01"));
        // A date's null end reads as unset while its start is kept.
        QVERIFY(!properties["When"].date->end);
        // A kind of value that is not read leaves id and type alone.
        const NotionProperty owner = properties.value("Owner");
        QCOMPARE(owner.id, std::optional<QString>("o"));
        QCOMPARE(owner.type, std::optional<QString>("people"));
        QVERIFY(!owner.title && !owner.richText && !owner.number && !owner.checkbox && !owner.select);
        // A copy: the const map's operator[] gives a temporary, and a
        // reference into it would outlive it.
        const QList<NotionRichText> title = properties.value("Name").title.value_or(QList<NotionRichText>());
        QCOMPARE(title.size(), 2);
        // The mention run has no text member, yet its plain_text is still read.
        QVERIFY(!title.at(0).text);
        QCOMPARE(title.at(0).plainText, std::optional<QString>("@Ada"));
        // A null link inside a text run reads as no link.
        QVERIFY(!title.at(1).text->link);
        // joinedPlainText concatenates each run's plain_text in order: "@Ada" followed by " plan"
        // gives "@Ada plan".
        QCOMPARE(NotionText::joinedPlainText(title), QStringLiteral("@Ada plan"));
    }

    // The API's comment names its author as an object; the older flat key is
    // read too.
    void commentAuthor_data()
    {
        // Each row supplies only the author part of an otherwise fixed comment body.
        QTest::addColumn<QByteArray>("author");
        QTest::newRow("created_by object") << QByteArray(R"("created_by": {"object": "user", "id": "u-ada"})");
        QTest::newRow("created_by_id") << QByteArray(R"("created_by_id": "u-ada")");
    }
    void commentAuthor()
    {
        QFETCH(QByteArray, author);
        const auto [comment, failure] = decode<NotionComment>(
            R"({"object": "comment", "id": "c1", "parent": {"type": "page_id", "page_id": "p1"}, "discussion_id": "d1",)"
                R"("created_time": "t1", "last_edited_time": "t2", )" + author + R"(,)"
                R"("rich_text": [{"type": "text", "text": {"content": "Ship it"}, "plain_text": "Ship it"}]})");
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        // Both author shapes end up in the same flat createdById string, "u-ada".
        QCOMPARE(comment.createdById, QStringLiteral("u-ada"));
        // The comment's parent is a plain member, not optional, and its page_id is kept.
        QCOMPARE(comment.parent.pageId, std::optional<QString>("p1"));
        QCOMPARE(NotionText::joinedPlainText(comment.richText), QStringLiteral("Ship it"));
    }

    // A workspace search answers pages and databases; a database's title and
    // column schema are not a page's properties.
    void searchWithDatabases()
    {
        // The first result is a page, and the second is a database whose schema has a title of {}.
        // Read as a page, that schema fails, as the "title an object in a list" row shows. The
        // envelope's own type and page_or_database keys do not stop decoding.
        const auto [response, failure] = decode<NotionResponse<NotionSearchResult>>(R"({"object": "list", "results": [)"
            R"({)" + pageHead + R"(, "properties": {"title": {"id": "title", "type": "title", "title": []}}},)"
            R"({"object": "database", "id": "db1", "created_time": "t1", "last_edited_time": "t2", "archived": true,)"
             R"("title": [{"type": "text", "text": {"content": "Deals"}, "plain_text": "Deals"}],)"
             R"("properties": {"Name": {"id": "title", "name": "Name", "type": "title", "title": {}}}})"
        R"(], "type": "page_or_database", "page_or_database": {}})");
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QCOMPARE(response.results->size(), 2);
        // Each search result keeps its object kind, so a caller can tell a database from a page.
        QCOMPARE(response.results->at(1).object, QStringLiteral("database"));
        QCOMPARE(response.results->at(1).archived, std::optional<bool>(true));
        // The same answer read as pages fails on the database's schema.
        QVERIFY(!failureOf("pages", R"({"object": "list", "results": [{"object": "database", "id": "db1",)"
            R"("created_time": "t1", "last_edited_time": "t2", "properties": {"Name": {"title": {}}}}]})").isEmpty());
    }

    // Written back, a record has the keys it reads, in the order it reads
    // them, with no null and no member it does not read; what it writes
    // reads back into the same record. "=" stands for the text read.
    void writtenInKeyOrder_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QByteArray>("written");
        const auto row = [](const char *tag, const char *record, const QByteArray &json, const QByteArray &written) {
            // "=" is swapped for the input body, so rows that round-trip unchanged need not spell
            // their text twice.
            QTest::newRow(tag) << QString::fromLatin1(record) << json << (written == "=" ? json : written);
        };
        // The shared pieces are compact, with no spaces, because the written text they are
        // compared against is compact.
        const QByteArray head = R"("object":"page","id":"p1")";
        const QByteArray times = R"("created_time":"2025-06-01T14:03:00.000Z","last_edited_time":"2025-06-01T14:04:00.000Z")";
        const QByteArray run = R"({"type":"text","text":{"content":"Deals","link":{"url":"x.example/d"}},)"
                               R"("href":"x.example/d","plain_text":"Deals"})";
        const QByteArray comment = R"({"object":"comment","id":"c1","parent":{"type":"page_id","page_id":"p1"},)"
                                   R"("discussion_id":"d1","created_time":"t1","last_edited_time":"t2",)"
                                   R"("created_by_id":"u-ada","rich_text":[{"type":"text","plain_text":"Ship it"}]})";

        row("link, escapes read and written as Qt writes them", "link",
            "{\"url\":\"x.example/a?b=1&c=\\u00e9\"}", "{\"url\":\"x.example/a?b=1&c=\xc3\xa9\"}");
        // Plain literals: a backslash inside a raw string misleads moc.
        row("text content, escapes kept", "text content", "{\"content\":\"Say \\\"hi\\\"\\n\\tthen \\\\ go\"}", "=");
        row("text content, null link left out", "text content", R"({"link":null,"content":"x"})", R"({"content":"x"})");
        row("rich text, every member", "rich text", run, "=");
        // The input's key order is scrambled. The output puts type before plain_text, and the
        // mention and the null href are gone.
        row("rich text, members it does not read dropped", "rich text",
            R"({"plain_text":"@Ada","mention":{"type":"user"},"href":null,"type":"mention"})",
            R"({"type":"mention","plain_text":"@Ada"})");
        row("select value", "select value", R"({"id":"o1","name":"Won","color":"green"})", "=");
        // A select value whose members are all null or missing writes an empty object.
        row("select value, all empty", "select value", R"({"id":null})", "{}");
        row("date value, open end", "date value", R"({"start":"2025-06-01","end":null,"time_zone":null})",
            R"({"start":"2025-06-01"})");
        row("parent of a database", "parent", R"({"type":"database_id","database_id":"db1"})", "=");
        row("parent of another kind", "parent", R"({"type":"workspace","workspace":true})", R"({"type":"workspace"})");
        // Every value member in reading order: id, type, title, number, checkbox, select, date,
        // rich_text, multi_select. The nested select and date values write only the members given.
        row("property, every value key", "property",
            R"({"id":"a","type":"x","title":[)" + run + R"(],"number":3,"checkbox":false,)"
            R"("select":{"name":"Won"},"date":{"start":"s","end":"e"},"rich_text":[],"multi_select":[{"id":"m"}]})",
            "=");
        // A negative fraction writes back as the same decimal text.
        row("property, a fraction", "property", R"({"number":-0.125})", "=");
        row("property, a value not read", "property", R"({"people":[],"type":"people","id":"o"})",
            R"({"id":"o","type":"people"})");
        // The schema's number configuration, {}, is not written back; only id, name and type
        // remain.
        row("property schema", "property schema", R"({"id":"a","name":"Amount","type":"number","number":{}})",
            R"({"id":"a","name":"Amount","type":"number"})");
        row("page, every member", "page",
            "{" + head + R"(,"url":"www.notion.so/p1","archived":false,"parent":{"type":"page_id","page_id":"p0"},)"
            R"("properties":{"Amount":{"type":"number","number":2.5},"Name":{"id":"title","title":[)" + run + "]}}," + times
                + "}",
            "=");
        // Nulls and a scrambled order go in, and the written page has only its head and times,
        // with the head first.
        row("page, empty optionals left out", "page",
            R"({"properties":null,"archived":null,"url":null,)" + times + "," + head + "}", "{" + head + "," + times + "}");
        row("database, every member", "database",
            R"({"object":"database","id":"db1","title":[)" + run + R"(],"description":[],"url":"www.notion.so/db1",)"
            R"("archived":true,"properties":{"Stage":{"id":"s","name":"Stage","type":"select"}},"parent":{"type":"workspace"},)"
                + times + "}",
            "=");
        row("person", "person", R"({"email":"ada@example.com"})", "=");
        row("user, every member", "user",
            R"({"object":"user","id":"u1","name":"Ada","type":"person","person":{"email":"ada@example.com"},)"
            R"("avatar_url":"x.example/a.png"})",
            "=");
        // The bot object and the null avatar_url are dropped, and the remaining keys come back in
        // reading order.
        row("user, a bot", "user", R"({"avatar_url":null,"bot":{},"type":"bot","id":"u2","object":"user"})",
            R"({"object":"user","id":"u2","type":"bot"})");
        row("block", "block", R"({"object":"block","id":"b1","type":"to_do","archived":false,"has_children":true})", "=");
        row("comment", "comment", comment, "=");
        // A comment whose author is an object writes the flat created_by_id key, so both author
        // shapes write exactly the comment text above.
        row("comment, its author as an object", "comment",
            R"({"object":"comment","id":"c1","parent":{"type":"page_id","page_id":"p1"},"discussion_id":"d1",)"
            R"("created_time":"t1","last_edited_time":"t2","created_by":{"object":"user","id":"u-ada"},)"
            R"("rich_text":[{"type":"text","plain_text":"Ship it"}]})",
            comment);
        // The title given in the input does not appear in the text written, and archived moves
        // ahead of the times.
        row("search result", "search result", R"({"object":"database","id":"db1","title":[],)" + times + R"(,"archived":true})",
            R"({"object":"database","id":"db1","archived":true,)" + times + "}");
        row("pages, every member", "pages",
            R"({"object":"list","results":[{)" + head + "," + times + R"(}],"type":"page","next_cursor":"c2","has_more":true})",
            "=");
        // Null results and a null cursor are left out, but has_more false is written: only absence
        // and null are dropped.
        row("blocks, no results", "blocks", R"({"object":"list","results":null,"next_cursor":null,"has_more":false})",
            R"({"object":"list","has_more":false})");
        // An empty results list is kept as [], unlike a null one.
        row("blocks, an empty list kept", "blocks", R"({"object":"list","results":[]})", "=");
        row("comments", "comments", R"({"object":"list","results":[)" + comment + "]}", "=");
        row("users", "users", R"({"object":"list","results":[{"object":"user","id":"u1","type":"person"}],"type":"user"})",
            "=");
    }
    // Two passes. The first must match the expected text. The second rewrites that output and must
    // give identical bytes, so the written text is a fixed point of reading and writing.
    void writtenInKeyOrder()
    {
        QFETCH(QString, record);
        QFETCH(QByteArray, json);
        QFETCH(QByteArray, written);
        const auto [first, failure] = rewritten(record, json);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QCOMPARE(first, written);
        const auto [second, again] = rewritten(record, first);
        QVERIFY2(again.isEmpty(), qPrintable(again));
        QCOMPARE(second, first);
    }

    void smallRecords()
    {
        const auto [user, userFailure] = decode<NotionUser>(
            R"({"object": "user", "id": "u1", "type": "person", "person": {}, "avatar_url": null})");
        QVERIFY(userFailure.isEmpty());
        // An empty person object is kept as present, while its missing email stays unset.
        QVERIFY(user.person && !user.person->email);
        // A null avatar_url and a missing name both read as unset.
        QVERIFY(!user.avatarUrl && !user.name);

        const auto [block, blockFailure] = decode<NotionBlock>(R"({"object": "block", "id": "b1", "type": "to_do"})");
        QVERIFY(blockFailure.isEmpty());
        // Without has_children in the body, the check !block.hasChildren holds.
        QVERIFY(!block.hasChildren);

        // A database schema column may carry a configuration object such as a number format.
        // Decoding keeps the column's type and ignores that configuration.
        const auto [database, databaseFailure] = decode<NotionDatabase>(
            R"({"object": "database", "id": "d1", "created_time": "t1", "last_edited_time": "t2",)"
                R"("parent": {"type": "page_id", "page_id": "p0"},)"
                R"("properties": {"Amount": {"id": "a", "name": "Amount", "type": "number", "number": {"format": "dollar"}}}})");
        QVERIFY2(databaseFailure.isEmpty(), qPrintable(databaseFailure));
        QCOMPARE(database.properties->value("Amount").type, std::optional<QString>("number"));
        QCOMPARE(database.parent->pageId, std::optional<QString>("p0"));
    }
};

// QTEST_GUILESS_MAIN supplies main() without a GUI application. The moc include is needed because
// the Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(NotionRecordsTest)
#include "tst_notionrecords.moc"
