// Scrape, map and search through the Firecrawl fake: the request bodies built
// from the agent's arguments and the Markdown made of the answers.
#include "servicefakes.h"

namespace {
// Shared scrape data holding Markdown, HTML, two links and metadata with a title, a language and a
// status code. The expected metadata block built from it shows only the title and the status code,
// never the language.
const QJsonObject page{{"markdown", "# Example"},
                       {"html", "<h1>Example</h1>"},
                       {"links", QJsonArray{"https://a.example", "https://b.example"}},
                       {"metadata", QJsonObject{{"title", "Example"}, {"language", "en"}, {"statusCode", 200}}}};

// Wraps data in the envelope of a successful scrape answer, with success set to true.
QJsonObject scrapeAnswer(const QJsonObject &data) { return {{"success", true}, {"data", data}}; }
} // namespace

// Each test drives one Firecrawl tool through a fresh ToolRig, then reads back from the fake the
// request it recorded, under the path key.
class FirecrawlToolsTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<ServiceFake> firecrawl;

    // An undefined answer leaves the fake's default answer for the path in place. Any other value
    // is installed for path before the tool runs, and the whole test aborts through qFatal if the
    // fake refuses it. Every call builds its own ToolRig.
    LocalToolResult run(const char *tool, const char *json, const QString &path, const QJsonValue &answer)
    {
        ToolRig rig;
        if (!answer.isUndefined() && !firecrawl->answerJson(path, answer))
            qFatal("the fake took no answer");
        return rig.run(QString::fromLatin1(tool), arguments(json));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Started once for the whole class and shared by every test function; if it fails to
        // start, no test can reach the service.
        firecrawl = std::make_unique<ServiceFake>(QStringLiteral("firecrawl"), "LUMENQUAY_FIRECRAWL_URL");
        QVERIFY(firecrawl->started());
    }
    // QtTest calls init before every test function and every data row, so an answer or request
    // from one row cannot leak into the next.
    void init() { firecrawl->reset(); }
    void cleanupTestCase() { firecrawl.reset(); }

    void scrapeRequest()
    {
        // No answer is installed, so the expected text comes from the answer the fake gives by
        // default for a scrape of example.com.
        const LocalToolResult result = run("firecrawl_scrape", R"({"url": "https:\/\/example.com"})", {}, QJsonValue::Undefined);
        QVERIFY(result.success);
        QCOMPARE(result.output, QStringLiteral("**Metadata:**\nTitle: Example Domain\nDescription: Illustrative examples.\n"
                                               "Status Code: 200\n\n**Markdown Content:**\n# Example Domain\n\nThis domain "
                                               "is for use in illustrative examples."));
        const QJsonObject request = firecrawl->request();
        QCOMPARE(request.value("method").toString(), QStringLiteral("POST"));
        QCOMPARE(request.value("path").toString(), QStringLiteral("/v1/scrape"));
        // Header names are looked up in lower case; the key is not part of the tool arguments.
        QCOMPARE(headersOf(request).value("authorization").toString(), QStringLiteral("Bearer fc-test-key"));
        QCOMPARE(headersOf(request).value("content-type").toString(), QStringLiteral("application/json"));
        // With no formats argument, the body asks for Markdown only.
        QCOMPARE(bodyOf(request), (QJsonObject{{"url", "https://example.com"}, {"formats", QJsonArray{"markdown"}}}));
    }

    void scrapeBody_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QJsonObject>("body");
        // A formats value that is not an array is ignored, and the default Markdown-only list is
        // sent instead.
        QTest::newRow("formats as one text") << QByteArray(R"({"url": "u", "formats": "html"})")
                                             << QJsonObject{{"url", "u"}, {"formats", QJsonArray{"markdown"}}};
        // Array entries are passed on as given, with no name check and no case folding, so json
        // and HTML reach the service unchanged.
        QTest::newRow("formats unchecked")
            << QByteArray(R"({"url": "u", "formats": ["json", "HTML"]})")
            << QJsonObject{{"url", "u"}, {"formats", QJsonArray{"json", "HTML"}}};
        // An empty array stays empty rather than being replaced by the default list.
        QTest::newRow("empty formats") << QByteArray(R"({"url": "u", "formats": []})")
                                       << QJsonObject{{"url", "u"}, {"formats", QJsonArray{}}};
        // An empty url is still sent. Options of the right types are copied, and a timeout written
        // as 30000.0 is expected as the whole number 30000.
        QTest::newRow("options") << QByteArray(R"({"url": "", "onlyMainContent": false, "waitFor": 1500, "timeout": 30000.0})")
                                 << QJsonObject{{"url", ""}, {"formats", QJsonArray{"markdown"}}, {"onlyMainContent", false},
                                                {"waitFor", 1500}, {"timeout", 30000}};
        // Each option of the wrong JSON type is dropped, including waitFor 1.5, which is a number
        // but not a whole one. Only url and the default formats remain.
        QTest::newRow("options of other types")
            << QByteArray(R"({"url": "u", "onlyMainContent": "true", "waitFor": 1.5, "timeout": "30000"})")
            << QJsonObject{{"url", "u"}, {"formats", QJsonArray{"markdown"}}};
    }
    void scrapeBody()
    {
        QFETCH(QByteArray, json);
        QFETCH(QJsonObject, body);
        // The answer only has to be valid; this test checks the recorded request body alone.
        run("firecrawl_scrape", json.constData(), "/v1/scrape", scrapeAnswer(page));
        QCOMPARE(bodyOf(firecrawl->request()), body);
    }

    void scrapeText_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<QString>("expected");
        // The metadata block the shared page yields: title and status code, then a blank line
        // before the first content section.
        const QString metadata = QStringLiteral("**Metadata:**\nTitle: Example\nStatus Code: 200\n\n");
        // Sections follow the order of the formats argument, each separated by a blank line, so
        // links come before Markdown here.
        QTest::newRow("links before markdown")
            << QByteArray(R"({"url": "u", "formats": ["links", "markdown"]})") << scrapeAnswer(page)
            << metadata + "**Links:**\nhttps://a.example\nhttps://b.example\n\n**Markdown Content:**\n# Example";
        // A repeated format prints its section again; duplicates are not removed.
        QTest::newRow("markdown twice") << QByteArray(R"({"url": "u", "formats": ["markdown", "markdown"]})")
                                        << scrapeAnswer(page)
                                        << metadata + "**Markdown Content:**\n# Example\n\n**Markdown Content:**\n# Example";
        // Formats the data lacks, and Markdown spelled with a capital, produce no section, leaving
        // only the metadata block.
        QTest::newRow("a format that is not there")
            << QByteArray(R"({"url": "u", "formats": ["rawHtml", "screenshot", "Markdown"]})") << scrapeAnswer(page)
            << metadata;
        // With no metadata in the data, the output starts straight with content. The screenshot
        // URL goes on the same line as its heading, unlike the other sections.
        QTest::newRow("every kind")
            << QByteArray(R"({"url": "u", "formats": ["html", "rawHtml", "screenshot"]})")
            << scrapeAnswer({{"html", "<p>h</p>"}, {"rawHtml", "<html/>"}, {"screenshot", "https://shots.example/1.png"}})
            << "**HTML Content:**\n<p>h</p>\n\n**Raw HTML Content:**\n<html/>\n\n**Screenshot:** https://shots.example/1.png";
        // Markdown is present in the data but was not requested, so nothing is printed and the
        // fallback text is returned.
        QTest::newRow("nothing to show") << QByteArray(R"({"url": "u", "formats": ["json"]})")
                                         << scrapeAnswer({{"markdown", "x"}}) << "No content available";
        // Metadata holding only language and sourceURL prints no metadata block at all, so only
        // the requested Markdown shows.
        QTest::newRow("metadata with nothing shown")
            << QByteArray(R"({"url": "u"})")
            << scrapeAnswer({{"markdown", "x"}, {"metadata", QJsonObject{{"language", "en"}, {"sourceURL", "https://e.example"}}}})
            << "**Markdown Content:**\nx";
        // A missing data key and a null data value (next row) give the same no-content text, and
        // both still count as success.
        QTest::newRow("no data") << QByteArray(R"({"url": "u"})") << QJsonObject{{"success", true}, {"warning", "slow"}}
                                 << "No content retrieved";
        QTest::newRow("null data") << QByteArray(R"({"url": "u"})") << QJsonObject{{"success", true}, {"data", QJsonValue()}}
                                   << "No content retrieved";
    }
    void scrapeText()
    {
        QFETCH(QByteArray, json);
        QFETCH(QJsonObject, answer);
        QFETCH(QString, expected);
        const LocalToolResult result = run("firecrawl_scrape", json.constData(), "/v1/scrape", answer);
        QVERIFY2(result.success, qPrintable(result.output));
        QCOMPARE(result.output, expected);
    }

    void unsuccessfulAnswers_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<QString>("expected");
        // An answer with success false gives a failed result whose text carries the failure prefix
        // twice, followed by the service's error text.
        QTest::newRow("scrape with error") << "firecrawl_scrape" << "/v1/scrape"
                                           << QJsonObject{{"success", false}, {"error", "Request timed out"}}
                                           << "Tool execution failed: Tool execution failed: Request timed out";
        // Without an error field the text Unknown error is used. An empty error is kept as it is
        // (next row), so that message ends right after the two prefixes.
        QTest::newRow("map without error") << "firecrawl_map" << "/v1/map" << QJsonObject{{"success", false}}
                                           << "Tool execution failed: Tool execution failed: Unknown error";
        QTest::newRow("search with empty error") << "firecrawl_search" << "/v1/search"
                                                 << QJsonObject{{"success", false}, {"error", ""}}
                                                 << "Tool execution failed: Tool execution failed: ";
        // A missing success flag is a decoding failure. It is reported with a single prefix and
        // the key that was not found.
        QTest::newRow("no success flag") << "firecrawl_map" << "/v1/map" << QJsonObject{{"links", QJsonArray{}}}
                                         << "Tool execution failed: keyNotFound at \"success\": No value associated with key "
                                            "\"success\".";
        // Decoding checks the types even of fields that no output prints, so a numeric language
        // fails the whole call.
        QTest::newRow("a field no output shows of the wrong type")
            << "firecrawl_scrape" << "/v1/scrape"
            << QJsonObject{{"success", true}, {"data", QJsonObject{{"metadata", QJsonObject{{"language", 1}}}}}}
            << "Tool execution failed: typeMismatch at \"data.metadata.language\": Expected to decode a string.";
        // Decoding errors index into arrays: the second hit, data[1], is the one lacking url.
        QTest::newRow("hit without url")
            << "firecrawl_search" << "/v1/search"
            << QJsonObject{{"success", true}, {"data", QJsonArray{QJsonObject{{"url", "a"}}, QJsonObject{{"title", "b"}}}}}
            << "Tool execution failed: keyNotFound at \"data[1].url\": No value associated with key \"url\".";
    }
    void unsuccessfulAnswers()
    {
        QFETCH(QString, tool);
        QFETCH(QString, path);
        QFETCH(QJsonObject, answer);
        QFETCH(QString, expected);
        // One argument object serves all three tools, giving url to scrape and map and query to
        // search.
        const LocalToolResult result = run(tool.toLatin1().constData(), R"({"url": "u", "query": "q"})", path, answer);
        QVERIFY(!result.success);
        QCOMPARE(result.output, expected);
    }

    void noContentStatus()
    {
        ToolRig rig;
        // A 204 status carries no body, so decoding meets empty data. Only the start of the
        // message is compared.
        QVERIFY(firecrawl->answer({{"path", "/v1/map"}, {"status", 204}}));
        const LocalToolResult result = rig.run("firecrawl_map", arguments(R"({"url": "u"})"));
        QVERIFY(result.output.startsWith(
            QStringLiteral("Tool execution failed: dataCorrupted at the top level: The given data was not valid JSON")));
    }

    void map_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<QString>("expected");
        // Search and limit are copied into the body, and the heading counts the links, 2 here.
        QTest::newRow("links") << QByteArray(R"({"url": "https:\/\/acme.example", "search": "blog", "limit": 2})")
                               << QJsonObject{{"success", true}, {"links", QJsonArray{"https://acme.example/blog", "https://acme.example/blog/1"}}}
                               << QJsonObject{{"url", "https://acme.example"}, {"search", "blog"}, {"limit", 2}}
                               << "**Discovered URLs (2):**\nhttps://acme.example/blog\nhttps://acme.example/blog/1";
        // A numeric search and a text limit are both dropped, leaving url alone. An empty list
        // still prints the heading with count 0 and a trailing newline.
        QTest::newRow("empty list") << QByteArray(R"({"url": "u", "search": 4, "limit": "2"})")
                                    << QJsonObject{{"success", true}, {"links", QJsonArray{}}} << QJsonObject{{"url", "u"}}
                                    << "**Discovered URLs (0):**\n";
        // A missing links key gives the fallback text instead of an empty heading.
        QTest::newRow("no links") << QByteArray(R"({"url": "u"})") << QJsonObject{{"success", true}}
                                  << QJsonObject{{"url", "u"}} << "No links found";
    }
    void map()
    {
        QFETCH(QByteArray, json);
        QFETCH(QJsonObject, answer);
        QFETCH(QJsonObject, body);
        QFETCH(QString, expected);
        const LocalToolResult result = run("firecrawl_map", json.constData(), "/v1/map", answer);
        QVERIFY(result.success);
        QCOMPARE(result.output, expected);
        const QJsonObject request = firecrawl->request();
        QCOMPARE(request.value("path").toString(), QStringLiteral("/v1/map"));
        QCOMPARE(bodyOf(request), body);
    }

    void searchBody_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QJsonObject>("body");
        // includeContent itself is never sent; a true value is turned into these fixed scrape
        // options.
        const QJsonObject scrapeOptions{{"formats", QJsonArray{"markdown"}}, {"onlyMainContent", true}};
        QTest::newRow("everything") << QByteArray(R"({"query": "acme", "limit": 3, "lang": "de", "country": "at", "includeContent": true})")
                                    << QJsonObject{{"query", "acme"}, {"limit", 3}, {"lang", "de"}, {"country", "at"},
                                                   {"scrapeOptions", scrapeOptions}};
        // includeContent false adds nothing, and optional fields that were not given stay out of
        // the body.
        QTest::newRow("no content") << QByteArray(R"({"query": "acme", "includeContent": false})")
                                    << QJsonObject{{"query", "acme"}};
        // Only a boolean true turns content on, so the text "true" is ignored. Limit 2.5 is
        // dropped for not being a whole number.
        QTest::newRow("content as text") << QByteArray(R"({"query": "acme", "includeContent": "true", "limit": 2.5})")
                                         << QJsonObject{{"query", "acme"}};
    }
    void searchBody()
    {
        QFETCH(QByteArray, json);
        QFETCH(QJsonObject, body);
        // The fake's default search answer is enough, since only the request path and body are
        // checked.
        run("firecrawl_search", json.constData(), "/v1/search", QJsonValue::Undefined);
        QCOMPARE(firecrawl->request().value("path").toString(), QStringLiteral("/v1/search"));
        QCOMPARE(bodyOf(firecrawl->request()), body);
    }

    void searchText_data()
    {
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<QString>("expected");
        // 199 letters plus one family emoji, which the expected output counts as a single
        // character. That makes exactly 200, so the content is printed whole even though its
        // UTF-16 length is 207.
        const QString exactly200 = QString(199, QLatin1Char('a')) + QStringLiteral("👨‍👩‍👧");
        // 201 characters, one past the limit: the expected content keeps the first 200 and appends
        // "...".
        const QString over200 = exactly200 + QStringLiteral("b");
        // A hit without a title shows No title. Description and Content lines appear only for the
        // fields a hit actually has.
        QTest::newRow("two hits")
            << QJsonObject{{"success", true},
                           {"data", QJsonArray{QJsonObject{{"url", "https://a.example"}, {"title", "A"}, {"description", "About A"}},
                                               QJsonObject{{"url", "https://b.example"}, {"markdown", exactly200}}}}}
            << "**Search Results for 'acme %1' (2 results):**\n\n1. **A**\n   URL: https://a.example\n   Description: About "
               "A\n\n2. **No title**\n   URL: https://b.example\n   Content: "
                   + exactly200 + "\n";
        QTest::newRow("one hit, content cut")
            << QJsonObject{{"success", true}, {"data", QJsonArray{QJsonObject{{"url", "u"}, {"title", "T"}, {"markdown", over200}}}}}
            << "**Search Results for 'acme %1' (1 results):**\n\n1. **T**\n   URL: u\n   Content: " + exactly200 + "...\n";
        // An empty data array prints the heading with count 0 followed by a blank line; the count
        // word stays "results" even for 1.
        QTest::newRow("no hits") << QJsonObject{{"success", true}, {"data", QJsonArray{}}}
                                 << "**Search Results for 'acme %1' (0 results):**\n\n";
        // A missing data key gives the fallback text instead of a heading.
        QTest::newRow("no data") << QJsonObject{{"success", true}} << "No search results found";
    }
    void searchText()
    {
        QFETCH(QJsonObject, answer);
        QFETCH(QString, expected);
        // A query holding a placeholder of its own stays as it is.
        const LocalToolResult result = run("firecrawl_search", R"({"query": "acme %1"})", "/v1/search", answer);
        QVERIFY(result.success);
        QCOMPARE(result.output, expected);
    }
};

QTEST_GUILESS_MAIN(FirecrawlToolsTest)
#include "tst_firecrawltools.moc"
