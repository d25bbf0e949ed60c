// The seven Notion read tools against the Notion API fake: requests (method,
// path, headers, body) and the Markdown made of the answers.
#include "servicefakes.h"

namespace {
// Timestamp carried by the fake's default answers, expected verbatim in every Created and Last
// Edited line that comes from them.
const QString now = QStringLiteral("2025-06-01T14:03:00.000Z");

// Builds a minimal page with the fixed times t1 and t2. Keys in extra are inserted afterwards, so
// they add to or replace the defaults of the same name.
QJsonObject page(const QString &id, const QJsonObject &extra = {})
{
    QJsonObject object{{"object", "page"}, {"id", id}, {"created_time", "t1"}, {"last_edited_time", "t2"}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        object.insert(it.key(), it.value());
    return object;
}

// Builds a list answer; extra adds fields such as has_more and next_cursor, or replaces results.
QJsonObject list(const QJsonArray &results, const QJsonObject &extra = {})
{
    QJsonObject object{{"object", "list"}, {"results", results}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        object.insert(it.key(), it.value());
    return object;
}

// A single plain text fragment as rich text, the shape used for titles and text properties below.
QJsonArray richText(const QString &text) { return QJsonArray{QJsonObject{{"type", "text"}, {"plain_text", text}}}; }
} // namespace

// Each test runs one Notion tool through a fresh ToolRig, then inspects the request the fake
// recorded. This fake reports the request path under the url key, not path.
class NotionReadToolsTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<ServiceFake> notion;

    // This helper installs no answer. Tests that need a particular answer call answerJson on the
    // fake before running.
    LocalToolResult run(const char *tool, const char *json)
    {
        ToolRig rig;
        return rig.run(QString::fromLatin1(tool), arguments(json));
    }

private Q_SLOTS:
    void initTestCase()
    {
        notion = std::make_unique<ServiceFake>(QStringLiteral("notion"), "LUMENQUAY_NOTION_URL");
        QVERIFY(notion->started());
    }
    // Runs before every test function and data row, so answers installed by searchAnswers or
    // pageDetails do not reach later tests.
    void init() { notion->reset(); }
    void cleanupTestCase() { notion.reset(); }

    // The workspace search answers a page and a database.
    void search()
    {
        const LocalToolResult result = run("notion_search", R"({"query": "acme"})");
        QVERIFY2(result.success, qPrintable(result.output));
        QCOMPARE(result.output, "**Notion Search Results for 'acme' (2 results):**\n\n"
                                "1. **p-1**\n   Type: page\n   URL: https://www.notion.so/p1\n   Created: " + now
                                    + "\n   Last Edited: " + now + "\n   Archived: false\n\n"
                                "2. **db-1**\n   Type: database\n   URL: https://www.notion.so/db-1\n   Created: " + now
                                    + "\n   Last Edited: " + now + "\n   Archived: false\n");
        const QJsonObject request = notion->request();
        QCOMPARE(request.value("method").toString(), QStringLiteral("POST"));
        // The path is read from the url key of the recorded request.
        QCOMPARE(request.value("url").toString(), QStringLiteral("/v1/search"));
        const QJsonObject headers = headersOf(request);
        QCOMPARE(headers.value("authorization").toString(), QStringLiteral("Bearer secret_test"));
        QCOMPARE(headers.value("notion-version").toString(), QStringLiteral("2022-06-28"));
        QCOMPARE(headers.value("content-type").toString(), QStringLiteral("application/json"));
        // With only a query given, the body holds nothing else.
        QCOMPARE(bodyOf(request), (QJsonObject{{"query", "acme"}}));
    }

    void searchBody_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QJsonObject>("body");
        // Every option of the right type is passed through unchanged; page_size 500 is not
        // clamped.
        QTest::newRow("every option")
            << QByteArray(R"({"query": "", "filter": {"value": "page", "property": "object"}, "sort": {"direction": "descending", "timestamp": "last_edited_time"}, "page_size": 500, "start_cursor": "c1"})")
            << QJsonObject{{"query", ""},
                           {"filter", QJsonObject{{"value", "page"}, {"property", "object"}}},
                           {"sort", QJsonObject{{"direction", "descending"}, {"timestamp", "last_edited_time"}}},
                           {"page_size", 500},
                           {"start_cursor", "c1"}};
        // Options of the wrong type (filter as text, sort as an array, page_size as text,
        // start_cursor as a number) are all dropped, while query stays.
        QTest::newRow("options of other types")
            << QByteArray(R"({"query": "q", "filter": "pages", "sort": [], "page_size": "10", "start_cursor": 3})")
            << QJsonObject{{"query", "q"}};
    }
    void searchBody()
    {
        QFETCH(QByteArray, json);
        QFETCH(QJsonObject, body);
        run("notion_search", json.constData());
        QCOMPARE(bodyOf(notion->request()), body);
    }

    void searchAnswers_data()
    {
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<QString>("expected");
        // An empty results array still prints the heading with count 0.
        QTest::newRow("empty list") << list({}) << "**Notion Search Results for 'acme' (0 results):**\n\n";
        // A missing results key gives the no-results text naming the query.
        QTest::newRow("no results") << QJsonObject{{"object", "list"}} << "No results found for query: 'acme'";
        // A page without url and archived prints URL: N/A and no Archived line. Search prints no
        // pagination note even when has_more is true.
        QTest::newRow("no archived flag, no pagination note")
            << list({page("p9")}, {{"has_more", true}, {"next_cursor", "c2"}})
            << "**Notion Search Results for 'acme' (1 results):**\n\n1. **p9**\n   Type: page\n   URL: N/A\n"
               "   Created: t1\n   Last Edited: t2\n";
    }
    void searchAnswers()
    {
        QFETCH(QJsonObject, answer);
        QFETCH(QString, expected);
        // Installed before the run, because the run helper sets no answer of its own.
        QVERIFY(notion->answerJson("/v1/search", answer));
        QCOMPARE(run("notion_search", R"({"query": "acme"})").output, expected);
    }

    void getPage()
    {
        const LocalToolResult result = run("notion_get_page", R"({"page_id": "p-1"})");
        QVERIFY2(result.success, qPrintable(result.output));
        // The count 6 covers every property, listed in name order. Only number, title, rich_text
        // and checkbox get a value line, while people and select print their type alone. The
        // number 12000 prints as 12000.0.
        QCOMPARE(result.output, "**Notion Page Details:**\nID: p-1\nType: page\nURL: https://www.notion.so/p1\nCreated: " + now
                                    + "\nLast Edited: " + now
                                    + "\nArchived: false\n\n**Parent:**\nType: database_id\nDatabase ID: db-1\n\n"
                                      "**Properties (6):**\n"
                                      "- Amount: number\n  Number: 12000.0\n"
                                      "- Name: title\n  Title: Acme account plan\n"
                                      "- Notes: rich_text\n  Text: Budget approved\n"
                                      "- Owner: people\n"
                                      "- Signed: checkbox\n  Checkbox: false\n"
                                      "- Stage: select\n");
        const QJsonObject request = notion->request();
        QCOMPARE(request.value("method").toString(), QStringLiteral("GET"));
        QCOMPARE(request.value("url").toString(), QStringLiteral("/v1/pages/p-1"));
        // A GET carries no content-type header and an empty body, but still sends the version
        // header.
        QVERIFY(!headersOf(request).contains("content-type"));
        QCOMPARE(headersOf(request).value("notion-version").toString(), QStringLiteral("2022-06-28"));
        QCOMPARE(request.value("body").toString(), QString());
    }

    void pageDetails()
    {
        // Score has no type field at all, and Empty is a title with no fragments.
        QVERIFY(notion->answerJson("/v1/pages/p2",
                                   page("p2", {{"parent", QJsonObject{{"type", "page_id"}, {"page_id", "p0"}}},
                                               {"properties", QJsonObject{{"Score", QJsonObject{{"number", 2.5}}},
                                                                          {"Empty", QJsonObject{{"type", "title"}, {"title", QJsonArray{}}}}}}})));
        const LocalToolResult result = run("notion_get_page", R"({"page_id": "p2", "filter_properties": "title"})");
        // A missing type prints unknown, yet the number is still shown. An empty title prints no
        // Title line, and a page_id parent prints Page ID.
        QCOMPARE(result.output, QStringLiteral("**Notion Page Details:**\nID: p2\nType: page\nURL: N/A\nCreated: t1\n"
                                               "Last Edited: t2\nArchived: false\n\n**Parent:**\nType: page_id\n"
                                               "Page ID: p0\n\n**Properties (2):**\n- Empty: title\n- Score: unknown\n"
                                               "  Number: 2.5\n"));
        // filter_properties goes into the query string, since a GET has no body.
        QCOMPARE(notion->request().value("url").toString(), QStringLiteral("/v1/pages/p2?filter_properties=title"));
    }

    void getDatabase()
    {
        const LocalToolResult result = run("notion_get_database", R"({"database_id": "db-1"})");
        QVERIFY2(result.success, qPrintable(result.output));
        // Schema entries appear in name order, each with its type and its ID.
        QCOMPARE(result.output, "**Notion Database Details:**\nID: db-1\nType: database\nURL: https://www.notion.so/db-1\n"
                                "Created: " + now + "\nLast Edited: " + now
                                    + "\nArchived: false\nTitle: Deals\nDescription: Open opportunities\n\n"
                                      "**Properties Schema (3):**\n- Amount (number)\n  ID: am1\n- Name (title)\n  ID: title\n"
                                      "- Stage (select)\n  ID: st1\n");
        QCOMPARE(notion->request().value("url").toString(), QStringLiteral("/v1/databases/db-1"));
        QCOMPARE(notion->request().value("method").toString(), QStringLiteral("GET"));
    }

    void queryRequest_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("body");
        // Without any option no body is sent, yet the method stays POST and content-type is still
        // set, as checked below.
        QTest::newRow("no options: no body") << QByteArray(R"({"database_id": "db-1"})") << QString();
        QTest::newRow("page size alone") << QByteArray(R"({"database_id": "db-1", "page_size": 5})")
                                         << QStringLiteral(R"({"page_size":5})");
        // The compact text fixes the key order: QJsonDocument writes object keys sorted, giving
        // filter, page_size, sorts, start_cursor.
        QTest::newRow("every option")
            << QByteArray(R"({"database_id": "db-1", "filter": {"property": "Stage", "select": {"equals": "Won"}}, "sorts": [{"property": "Amount", "direction": "descending"}], "start_cursor": "c1", "page_size": 100})")
            << QStringLiteral(R"({"filter":{"property":"Stage","select":{"equals":"Won"}},"page_size":100,"sorts":[{"direction":"descending","property":"Amount"}],"start_cursor":"c1"})");
        // Each wrong-typed option is dropped, including page_size 2.5. With none left, no body is
        // sent.
        QTest::newRow("options of other types")
            << QByteArray(R"({"database_id": "db-1", "filter": [], "sorts": ["Amount"], "start_cursor": 1, "page_size": 2.5})")
            << QString();
    }
    void queryRequest()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, body);
        QVERIFY(run("notion_query_database", json.constData()).success);
        const QJsonObject request = notion->request();
        QCOMPARE(request.value("method").toString(), QStringLiteral("POST"));
        QCOMPARE(request.value("url").toString(), QStringLiteral("/v1/databases/db-1/query"));
        QCOMPARE(headersOf(request).value("content-type").toString(), QStringLiteral("application/json"));
        // An empty expected body means the raw body must be empty, not merely an empty JSON
        // object.
        if (body.isEmpty())
            QCOMPARE(request.value("body").toString(), QString());
        else
            QCOMPARE(QJsonDocument(bodyOf(request)).toJson(QJsonDocument::Compact), body.toUtf8());
    }

    void queryText()
    {
        QJsonObject seven;
        // Seven number properties named A to G; the next lines turn A to D into other types,
        // leaving E, F and G as numbers.
        for (const char *name : {"A", "B", "C", "D", "E", "F", "G"})
            seven.insert(name, QJsonObject{{"type", "number"}, {"number", 1}});
        seven.insert("A", QJsonObject{{"type", "people"}, {"people", QJsonArray{}}});
        seven.insert("B", QJsonObject{{"type", "rich_text"}, {"rich_text", richText("ten chars!")}});
        seven.insert("C", QJsonObject{{"type", "checkbox"}, {"checkbox", true}});
        // D holds both a title and a number; the expected line shows only the title text Deal.
        seven.insert("D", QJsonObject{{"type", "title"}, {"title", richText("Deal")}, {"number", 4}});
        // p1 has seven properties, p2 an empty properties object and p3 none. has_more is true
        // while next_cursor is null.
        QVERIFY(notion->answerJson("/v1/databases/db-1/query",
                                   list({page("p1", {{"url", "https://n.so/p1"}, {"properties", seven}}),
                                         page("p2", {{"properties", QJsonObject{}}}), page("p3")},
                                        {{"has_more", true}, {"next_cursor", QJsonValue()}})));
        const LocalToolResult result = run("notion_query_database", R"({"database_id": "db-1"})");
        // Only A to E are shown. A, a people property, prints nothing, E prints 1.0, and F and G
        // are absent though they are numbers. The ten-character rich text still gets "..."
        // appended. p2 prints an empty Properties: line, p3 prints none, and the null cursor shows
        // as N/A.
        QCOMPARE(result.output,
                 QStringLiteral("**Database Query Results (3 pages):**\n\n"
                                "1. **Page ID: p1**\n   URL: https://n.so/p1\n   Created: t1\n   Last Edited: t2\n"
                                "   Properties:\n     B: ten chars!...\n     C: true\n     D: Deal\n     E: 1.0\n\n"
                                "2. **Page ID: p2**\n   URL: N/A\n   Created: t1\n   Last Edited: t2\n   Properties:\n\n"
                                "3. **Page ID: p3**\n   URL: N/A\n   Created: t1\n   Last Edited: t2\n"
                                "\n\n*More results available. Use start_cursor: N/A for pagination.*"));
    }

    void queryRichTextIsCut()
    {
        // 55 'x' plus five flag emoji, 60 characters as the name counts them.
        const QString long60 = QString(55, QLatin1Char('x')) + QStringLiteral("🇦🇹🇦🇹🇦🇹🇦🇹🇦🇹");
        QVERIFY(notion->answerJson("/v1/databases/db-1/query",
                                   list({page("p1", {{"properties", QJsonObject{{"Notes", QJsonObject{{"rich_text", richText(long60)}}}}}})})));
        const LocalToolResult result = run("notion_query_database", R"({"database_id": "db-1"})");
        // Only the first 50 characters, all of them 'x', are kept before "...".
        QVERIFY(result.output.contains("     Notes: " + QString(50, QLatin1Char('x')) + "...\n"));
    }

    void queryWithoutResults()
    {
        // A null results value is treated like a missing one.
        QVERIFY(notion->answerJson("/v1/databases/db-1/query", QJsonObject{{"object", "list"}, {"results", QJsonValue()}}));
        QCOMPARE(run("notion_query_database", R"({"database_id": "db-1"})").output,
                 QStringLiteral("No results found in database: db-1"));
    }

    void users_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("expected");
        // Without user_id the tool asks for the bot user at /v1/users/me.
        QTest::newRow("the bot") << QByteArray("{}") << "/v1/users/me"
                                 << "**Notion User Details:**\nID: u-bot\nName: Lumenquay\nType: bot\nAvatar URL: N/A\n";
        // A numeric user_id is ignored, giving the same request and the same text as no id at all.
        QTest::newRow("user id a number") << QByteArray(R"({"user_id": 12})") << "/v1/users/me"
                                          << "**Notion User Details:**\nID: u-bot\nName: Lumenquay\nType: bot\nAvatar URL: N/A\n";
        // A person gets an extra Person Details block with the email.
        QTest::newRow("a person") << QByteArray(R"({"user_id": "u-ada"})") << "/v1/users/u-ada"
                                  << "**Notion User Details:**\nID: u-ada\nName: Ada Lovelace\nType: person\n"
                                     "Avatar URL: https://s3.example/ada.png\n\n**Person Details:**\nEmail: ada@acme.example\n";
    }
    void users()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, url);
        QFETCH(QString, expected);
        const LocalToolResult result = run("notion_get_user", json.constData());
        QCOMPARE(result.output, expected);
        QCOMPARE(notion->request().value("url").toString(), url);
        QCOMPARE(notion->request().value("method").toString(), QStringLiteral("GET"));
    }

    void listUsersPath_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("url");
        // Query parameters come in a fixed order: start_cursor first, then page_size.
        QTest::newRow("cursor and size") << QByteArray(R"({"start_cursor": "abc", "page_size": 3})")
                                         << "/v1/users?start_cursor=abc&page_size=3";
        QTest::newRow("size alone") << QByteArray(R"({"page_size": 3})") << "/v1/users?page_size=3";
        // A text page_size is dropped, leaving no query string.
        QTest::newRow("neither") << QByteArray(R"({"page_size": "3"})") << "/v1/users";
    }
    void listUsersPath()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, url);
        QVERIFY(run("notion_list_users", json.constData()).success);
        QCOMPARE(notion->request().value("url").toString(), url);
    }

    void listUsersText()
    {
        // u1 has no name and an empty person object; u2 is a bot with a name and an avatar.
        QVERIFY(notion->answerJson(
            "/v1/users", list({QJsonObject{{"object", "user"}, {"id", "u1"}, {"type", "person"}, {"person", QJsonObject{}}},
                               QJsonObject{{"object", "user"}, {"id", "u2"}, {"type", "bot"}, {"name", "Bot"},
                                           {"avatar_url", "https://a.example/b.png"}}},
                              {{"has_more", true}, {"next_cursor", "c3"}})));
        // A missing name prints Unnamed User. A person prints Email: N/A when none is given, while
        // a bot prints no Email line. With has_more true, the note gives the next cursor, c3.
        QCOMPARE(run("notion_list_users", "{}").output,
                 QStringLiteral("**Notion Workspace Users (2 users):**\n\n"
                                "1. **Unnamed User**\n   ID: u1\n   Type: person\n   Avatar: N/A\n   Email: N/A\n\n"
                                "2. **Bot**\n   ID: u2\n   Type: bot\n   Avatar: https://a.example/b.png\n"
                                "\n\n*More users available. Use start_cursor: c3 for pagination.*"));
        // A list without results gives the no-users text.
        QVERIFY(notion->answerJson("/v1/users", QJsonObject{{"object", "list"}}));
        QCOMPARE(run("notion_list_users", "{}").output, QStringLiteral("No users found in workspace"));
    }

    void comments()
    {
        // block_id and page_size go into the query string of a GET.
        const LocalToolResult result = run("notion_get_comments", R"({"block_id": "b1", "page_size": 10})");
        QVERIFY2(result.success, qPrintable(result.output));
        QCOMPARE(result.output, "**Comments for Block 'b1' (1 comments):**\n\n1. **Comment ID: c-1**\n   Created: " + now
                                    + "\n   Last Edited: " + now
                                    + "\n   Discussion ID: d-1\n   Created By: u-ada\n   Content: Send the proposal Friday\n");
        QCOMPARE(notion->request().value("url").toString(), QStringLiteral("/v1/comments?block_id=b1&page_size=10"));
        QCOMPARE(notion->request().value("method").toString(), QStringLiteral("GET"));
    }

    void commentsPages()
    {
        // Empty results with has_more still print the heading with count 0, followed by the
        // pagination note.
        QVERIFY(notion->answerJson("/v1/comments", list({}, {{"has_more", true}, {"next_cursor", "c9"}})));
        QCOMPARE(run("notion_get_comments", R"({"block_id": "b1", "start_cursor": "c8"})").output,
                 QStringLiteral("**Comments for Block 'b1' (0 comments):**\n\n"
                                "\n\n*More comments available. Use start_cursor: c9 for pagination.*"));
        // start_cursor follows block_id in the query string.
        QCOMPARE(notion->request().value("url").toString(), QStringLiteral("/v1/comments?block_id=b1&start_cursor=c8"));
        // Without results, the text names the block instead.
        QVERIFY(notion->answerJson("/v1/comments", QJsonObject{{"object", "list"}}));
        QCOMPARE(run("notion_get_comments", R"({"block_id": "b1"})").output, QStringLiteral("No comments found for block: b1"));
    }

    // Below 400 every status is read as an answer.
    void notModifiedIsDecoded()
    {
        // A 304 carries no body, so decoding fails on empty data. Only the prefix of the message
        // is compared.
        QVERIFY(notion->answer({{"path", "/v1/users/me"}, {"status", 304}}));
        QVERIFY(run("notion_get_user", "{}").output.startsWith(
            QStringLiteral("Tool execution failed: dataCorrupted at the top level: The given data was not valid JSON")));
    }
};

QTEST_GUILESS_MAIN(NotionReadToolsTest)
#include "tst_notionreadtools.moc"
