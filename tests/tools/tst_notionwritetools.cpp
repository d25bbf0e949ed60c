// The four Notion write tools against the Notion API fake: the bodies they
// build, the default database, and their confirmation texts.
#include "servicefakes.h"

#include "consolecapture.h"

namespace {
// Drives the four Notion write tools (create page, update page, create comment, add block) through
// a ToolRig against one ServiceFake for the Notion API, checking both the JSON body each tool
// sends and the confirmation text it returns. initTestCase starts the fake once for the class,
// init resets it before every test function, and each test builds its own ToolRig. Tests that
// expect no request pump the event loop before reading the fake's request list. `now` is the
// creation time the expected texts take from the fake's default answers, and titleRun builds the
// rich-text array that titles and comment texts are compared against.
const QString now = QStringLiteral("2025-06-01T14:03:00.000Z");

// Builds a one-element array holding {"text": {"content": text}}; an empty text still gives one
// run with empty content, which createPageLeavesOutWrongTypes and the empty comment row rely on.
QJsonArray titleRun(const QString &text) { return QJsonArray{QJsonObject{{"text", QJsonObject{{"content", text}}}}}; }
} // namespace

// The fake is held in a unique_ptr so that one instance lives across all test functions and is
// destroyed in cleanupTestCase, inside main, rather than at static destruction.
class NotionWriteToolsTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<ServiceFake> notion;

private Q_SLOTS:
    void initTestCase()
    {
        // The second argument is the environment variable the tools read to find the Notion
        // service, so this points them at the fake; if started() fails, every later test would
        // reach nothing.
        notion = std::make_unique<ServiceFake>(QStringLiteral("notion"), "LUMENQUAY_NOTION_URL");
        QVERIFY(notion->started());
    }
    // Clears what the fake recorded and any answer a previous test queued, so request() and
    // requests() see only the current test's traffic.
    void init() { notion->reset(); }
    void cleanupTestCase() { notion.reset(); }

    // stored is the default database ID saved in the keychain, empty for none; parent and
    // titleProperty are what the body must carry; lastLine ends the confirmation text; console is
    // the one line the tool must print, or empty for none.
    void createPageParent_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QJsonObject>("parent");
        QTest::addColumn<QString>("titleProperty");
        QTest::addColumn<QString>("lastLine");
        QTest::addColumn<QString>("console");
        // Only a title: the stored default becomes a database parent, the title property is named
        // Name, and the tool prints which stored ID it used.
        QTest::newRow("stored database") << "db1" << QByteArray(R"({"title": "Acme plan"})")
                                         << QJsonObject{{"database_id", "db1"}} << "Name" << "Database ID: db1"
                                         << "🔧 Using stored database ID: db1";
        // A page ID wins over both a given and a stored database for the parent, yet the title
        // property is still Name because a database ID was passed.
        QTest::newRow("page and database given") << "db-stored" << QByteArray(R"({"title": "Acme plan", "parent_page_id": "p1", "database_id": "d1"})")
                                                 << QJsonObject{{"page_id", "p1"}} << "Name" << "Parent Page ID: p1" << "";
        // With a page alone the title property is `title`, and the stored database is neither used
        // nor printed.
        QTest::newRow("page alone") << "db-stored" << QByteArray(R"({"title": "Acme plan", "parent_page_id": "p1"})")
                                    << QJsonObject{{"page_id", "p1"}} << "title" << "Parent Page ID: p1" << "";
        // Nothing is stored here: a given database ID needs no default.
        QTest::newRow("database alone") << "" << QByteArray(R"({"title": "Acme plan", "database_id": "d1"})")
                                        << QJsonObject{{"database_id", "d1"}} << "Name" << "Database ID: d1" << "";
        // A parent_page_id that is a number is treated as absent, so the stored database is used
        // exactly as in the first row.
        QTest::newRow("page id a number") << "db1" << QByteArray(R"({"title": "Acme plan", "parent_page_id": 7})")
                                          << QJsonObject{{"database_id", "db1"}} << "Name" << "Database ID: db1"
                                          << "🔧 Using stored database ID: db1";
    }
    void createPageParent()
    {
        QFETCH(QString, stored);
        QFETCH(QByteArray, json);
        QFETCH(QJsonObject, parent);
        QFETCH(QString, titleProperty);
        QFETCH(QString, lastLine);
        QFETCH(QString, console);
        ToolRig rig;
        // Saved only when the row has a default, so the "database alone" row runs with no stored
        // ID at all.
        if (!stored.isEmpty())
            QVERIFY(rig.keychain->saveAPIKey(stored, "notion-database-id"));
        // Reads are counted from after the save, so the comparison below covers only what the tool
        // itself read.
        const int readsBefore = rig.store->reads;
        // lines() below returns what the tool printed during the run; the comparison allows either
        // no line or exactly the row's one line.
        ConsoleCapture lines;
        const LocalToolResult result = rig.run("notion_create_page", arguments(json.constData()));
        QVERIFY2(result.success, qPrintable(result.output));
        // Only the end is compared because the lines before it hold the ID, URL and time from the
        // fake's answer; the last line names whichever parent was chosen, followed by a newline.
        QVERIFY(result.output.endsWith(lastLine + "\n"));
        QCOMPARE(lines.lines(), console.isEmpty() ? QStringList() : QStringList{console});
        // The notion key, and the stored database only when needed.
        QCOMPARE(rig.store->reads - readsBefore, console.isEmpty() ? 1 : 2);

        // parent and properties are each compared as whole objects, so an extra key inside either
        // would fail the row.
        const QJsonObject body = bodyOf(notion->request());
        QCOMPARE(body.value("parent").toObject(), parent);
        QCOMPARE(body.value("properties").toObject(),
                 (QJsonObject{{titleProperty, QJsonObject{{"title", titleRun("Acme plan")}}}}));
    }

    // No parent, no database and nothing stored: the tool must fail before any request is made.
    void createPageWithoutParent()
    {
        ToolRig rig;
        const LocalToolResult result = rig.run("notion_create_page", arguments(R"({"title": "Acme plan"})"));
        QCOMPARE(result.output, QStringLiteral("Tool execution failed: Tool execution failed: Either 'parent_page_id' or "
                                               "'database_id' must be provided, or configure a default database ID in "
                                               "Notion settings"));
        // Lets a request that might have been queued reach the fake before the empty list is
        // checked; without it the check could pass too early.
        QCoreApplication::processEvents();
        QVERIFY(notion->requests().isEmpty());
    }

    // Every optional field at once, checking the method, path, headers and how icon_emoji and
    // cover_url are wrapped in the body.
    void createPageBody()
    {
        ToolRig rig;
        const LocalToolResult result = rig.run(
            "notion_create_page",
            arguments(R"({"title": "Call notes", "parent_page_id": "p-root", "icon_emoji": "📄",)"
                          R"("cover_url": "https:\/\/img.example/c.png",)"
                          R"("content_blocks": [{"object": "block", "type": "paragraph", "paragraph": {"rich_text": [{"type": "text", "text": {"content": "Hi"}}]}}]})"));
        // The ID, URL and `now` come from the fake's default answer to the page creation; Title
        // and Parent Page ID echo the call.
        QCOMPARE(result.output, "**Successfully Created Notion Page:**\nID: p-new\nURL: https://www.notion.so/pnew\n"
                                "Title: Call notes\nCreated: " + now + "\nParent Page ID: p-root\n");
        const QJsonObject request = notion->request();
        QCOMPARE(request.value("method").toString(), QStringLiteral("POST"));
        QCOMPARE(request.value("url").toString(), QStringLiteral("/v1/pages"));
        QCOMPARE(headersOf(request).value("content-type").toString(), QStringLiteral("application/json"));
        // Notion requires a version header on every call; the tool must send this exact version.
        QCOMPARE(headersOf(request).value("notion-version").toString(), QStringLiteral("2022-06-28"));
        const QJsonObject body = bodyOf(request);
        // icon_emoji becomes an object with type "emoji" and the emoji itself.
        QCOMPARE(body.value("icon").toObject(), (QJsonObject{{"type", "emoji"}, {"emoji", "📄"}}));
        // cover_url becomes an external cover: type "external" plus an object holding the URL.
        QCOMPARE(body.value("cover").toObject(),
                 (QJsonObject{{"type", "external"}, {"external", QJsonObject{{"url", "https://img.example/c.png"}}}}));
        // content_blocks goes out as children; only the count and the first block's type are
        // checked.
        QCOMPARE(body.value("children").toArray().size(), 1);
        QCOMPARE(body.value("children").toArray().first().toObject().value("type").toString(), QStringLiteral("paragraph"));
    }

    // Each optional field of the wrong JSON type is dropped: content_blocks as an array of
    // strings, icon_emoji as a number, cover_url as an object. An empty title is still sent, as
    // one run with empty content.
    void createPageLeavesOutWrongTypes()
    {
        ToolRig rig;
        QVERIFY(rig.run("notion_create_page",
                        arguments(R"({"title": "", "parent_page_id": "p1", "content_blocks": ["a", "b"], "icon_emoji": 1, "cover_url": {}})"))
                    .success);
        // A whole-body comparison, so any icon, cover or children key in the body would fail the
        // test.
        QCOMPARE(bodyOf(notion->request()),
                 (QJsonObject{{"parent", QJsonObject{{"page_id", "p1"}}},
                              {"properties", QJsonObject{{"title", QJsonObject{{"title", titleRun("")}}}}}}));
    }

    // body is the exact PATCH body expected and updates is the list the confirmation names after
    // "Updates Applied: ".
    void updatePage_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<QString>("updates");
        // An explicit false for archived is still sent and counts as an update.
        QTest::newRow("unarchive") << QByteArray(R"({"page_id": "p-1", "archived": false})")
                                   << QJsonObject{{"archived", false}} << "unarchived";
        // On update the icon object holds only the emoji, without the type key that page creation
        // adds, and the title is built into properties beside the given ones.
        QTest::newRow("every field")
            << QByteArray(R"({"page_id": "p-1", "title": "New", "archived": true, "icon_emoji": "💼", "cover_url": "https:\/\/c.example/x.png", "properties": {"Stage": {"select": {"name": "Won"}}}})")
            << QJsonObject{{"properties", QJsonObject{{"title", QJsonObject{{"title", titleRun("New")}}},
                                                      {"Stage", QJsonObject{{"select", QJsonObject{{"name", "Won"}}}}}}},
                           {"archived", true},
                           {"icon", QJsonObject{{"emoji", "💼"}}},
                           {"cover", QJsonObject{{"type", "external"}, {"external", QJsonObject{{"url", "https://c.example/x.png"}}}}}}
            << "title, archived, icon, cover, properties";
        // A title inside properties replaces the one built from `title`, yet both "title" and
        // "properties" are still listed as applied.
        QTest::newRow("the caller's title wins")
            << QByteArray(R"({"page_id": "p-1", "title": "Built", "properties": {"title": {"title": []}}})")
            << QJsonObject{{"properties", QJsonObject{{"title", QJsonObject{{"title", QJsonArray{}}}}}}} << "title, properties";
        // An empty properties object counts as an update and is sent as is.
        QTest::newRow("empty properties") << QByteArray(R"({"page_id": "p-1", "properties": {}})")
                                          << QJsonObject{{"properties", QJsonObject{}}} << "properties";
    }
    void updatePage()
    {
        QFETCH(QByteArray, json);
        QFETCH(QJsonObject, body);
        QFETCH(QString, updates);
        ToolRig rig;
        const LocalToolResult result = rig.run("notion_update_page", arguments(json.constData()));
        // ID, URL and edit time are read from the fake's default answer to the PATCH.
        QCOMPARE(result.output, "**Successfully Updated Notion Page:**\nID: p-1\nURL: https://www.notion.so/p1\n"
                                "Last Edited: 2025-06-01T14:05:00.000Z\nUpdates Applied: " + updates + "\n");
        const QJsonObject request = notion->request();
        QCOMPARE(request.value("method").toString(), QStringLiteral("PATCH"));
        QCOMPARE(request.value("url").toString(), QStringLiteral("/v1/pages/p-1"));
        QCOMPARE(headersOf(request).value("content-type").toString(), QStringLiteral("application/json"));
        // page_id appears only in the path: the whole-body comparison would fail if it were also
        // in the body.
        QCOMPARE(bodyOf(request), body);
    }

    // Keys the tool does not know, and known keys of the wrong type (archived as a string,
    // properties as an array), both leave nothing to send.
    void nothingToUpdate_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("unknown keys") << QByteArray(R"({"page_id": "p-1", "status": "done"})");
        QTest::newRow("archived as text") << QByteArray(R"({"page_id": "p-1", "archived": "true", "properties": []})");
    }
    void nothingToUpdate()
    {
        QFETCH(QByteArray, json);
        ToolRig rig;
        const LocalToolResult result = rig.run("notion_update_page", arguments(json.constData()));
        // Having nothing to update is reported as success, with the explanatory text as output.
        QVERIFY(result.success);
        QCOMPARE(result.output, QStringLiteral("No updates specified. Please provide at least one field to update."));
        // Lets any queued request arrive before checking that none was made.
        QCoreApplication::processEvents();
        QVERIFY(notion->requests().isEmpty());
    }

    // The empty row checks that an empty comment is still sent and echoed.
    void createComment_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("text") << "Send the deck by Friday";
        QTest::newRow("empty") << "";
    }
    void createComment()
    {
        QFETCH(QString, text);
        ToolRig rig;
        // The answer's own content and page are not what the text shows.
        QVERIFY(notion->answerJson("/v1/comments",
                                   QJsonObject{{"object", "comment"}, {"id", "c9"},
                                               {"parent", QJsonObject{{"type", "page_id"}, {"page_id", "elsewhere"}}},
                                               {"discussion_id", "d9"}, {"created_time", "t9"}, {"last_edited_time", "t9"},
                                               {"created_by", QJsonObject{{"object", "user"}, {"id", "u-bot"}}},
                                               {"rich_text", QJsonArray{}}}));
        // The arguments are passed as a map directly rather than parsed from JSON.
        const LocalToolResult result = rig.run("notion_create_comment", {{"page_id", "p-1"}, {"comment_text", text}});
        // ID, discussion ID and time come from the canned answer; Page ID and Content echo the
        // arguments, e.g. "Content: " followed by nothing for the empty row.
        QCOMPARE(result.output, "**Successfully Created Comment:**\nID: c9\nPage ID: p-1\nDiscussion ID: d9\nCreated: t9\n"
                                "Content: " + text + "\n");
        const QJsonObject request = notion->request();
        QCOMPARE(request.value("method").toString(), QStringLiteral("POST"));
        QCOMPARE(request.value("url").toString(), QStringLiteral("/v1/comments"));
        // The comment text goes out as one rich-text run, the same shape as a title, under a
        // page_id parent with no type key.
        QCOMPARE(bodyOf(request), (QJsonObject{{"parent", QJsonObject{{"page_id", "p-1"}}}, {"rich_text", titleRun(text)}}));
    }

    // The API's own comment answer, its author given as an object.
    void createCommentWithTheApisAnswer()
    {
        // No answer is queued, so the fake's default answer for comments is used.
        ToolRig rig;
        const LocalToolResult result =
            rig.run("notion_create_comment", arguments(R"({"page_id": "p-1", "comment_text": "Looks good"})"));
        QVERIFY2(result.success, qPrintable(result.output));
        // c-new, d-1 and `now` all come from that default answer.
        QCOMPARE(result.output, "**Successfully Created Comment:**\nID: c-new\nPage ID: p-1\nDiscussion ID: d-1\nCreated: "
                                    + now + "\nContent: Looks good\n");
    }

    // The canned answer lists two blocks, the second without has_children, and sets has_more.
    void addBlocks()
    {
        ToolRig rig;
        // has_more is true here, yet the expected text has no trace of it.
        QVERIFY(notion->answerJson("/v1/blocks/p-1/children",
                                   QJsonObject{{"object", "list"},
                                               {"results", QJsonArray{QJsonObject{{"object", "block"}, {"id", "b1"}, {"type", "paragraph"}, {"has_children", true}},
                                                                      QJsonObject{{"object", "block"}, {"id", "b2"}, {"type", "to_do"}}}},
                                               {"has_more", true}}));
        const LocalToolResult result = rig.run(
            "notion_add_block",
            arguments(R"({"page_id": "p-1", "after_block_id": "b0", "blocks": [{"type": "paragraph", "paragraph": {}}, {"type": "to_do", "to_do": {}}]})"));
        // Blocks are numbered from 1 and separated by a blank line; the second block's missing
        // has_children reads as false.
        QCOMPARE(result.output, QStringLiteral("**Successfully Added 2 Blocks to Page:**\nPage ID: p-1\n\n"
                                               "1. **Block ID: b1**\n   Type: paragraph\n   Has Children: true\n\n"
                                               "2. **Block ID: b2**\n   Type: to_do\n   Has Children: false\n"));
        const QJsonObject request = notion->request();
        QCOMPARE(request.value("method").toString(), QStringLiteral("PATCH"));
        QCOMPARE(request.value("url").toString(), QStringLiteral("/v1/blocks/p-1/children"));
        // after_block_id is sent under the key "after", next to children.
        QCOMPARE(bodyOf(request),
                 (QJsonObject{{"children", QJsonArray{QJsonObject{{"type", "paragraph"}, {"paragraph", QJsonObject{}}},
                                                      QJsonObject{{"type", "to_do"}, {"to_do", QJsonObject{}}}}},
                              {"after", "b0"}}));
    }

    // An empty blocks array, first with the default answer and then with one that has no results.
    void addNoBlocks()
    {
        ToolRig rig;
        // after_block_id as a number is dropped from the body.
        const LocalToolResult result = rig.run("notion_add_block", arguments(R"({"page_id": "p-1", "blocks": [], "after_block_id": 3})"));
        QCOMPARE(result.output, QStringLiteral("**Successfully Added 0 Blocks to Page:**\nPage ID: p-1\n\n"));
        // An empty blocks array is still sent rather than refused.
        QCOMPARE(bodyOf(notion->request()), (QJsonObject{{"children", QJsonArray{}}}));

        // An answer without a results array gives the "No blocks were added" text instead of a
        // count of zero.
        QVERIFY(notion->answerJson("/v1/blocks/p-1/children", QJsonObject{{"object", "list"}}));
        QCOMPARE(rig.run("notion_add_block", arguments(R"({"page_id": "p-1", "blocks": []})")).output,
                 QStringLiteral("No blocks were added to page: p-1"));
    }
};

// Runs the tests under a QCoreApplication; nothing here needs a GUI.
QTEST_GUILESS_MAIN(NotionWriteToolsTest)
#include "tst_notionwritetools.moc"
