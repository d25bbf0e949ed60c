// Web and local search through the Brave Search API fake: the requests, the
// result texts, the two concurrent detail requests and the fall-back to a web
// search.
#include "servicefakes.h"

#include "tools/bravesearchtools.h"

namespace {
// The fake reports the query as a list of [name, value] pairs. Keeping them as a list preserves
// order and repeated names such as "ids"; an item that is not an array gives empty strings.
QList<QPair<QString, QString>> queryOf(const QJsonObject &request)
{
    QList<QPair<QString, QString>> items;
    for (const QJsonValue &item : request.value("query").toArray())
        items.append({item.toArray().at(0).toString(), item.toArray().at(1).toString()});
    return items;
}

using Query = QList<QPair<QString, QString>>;

// Location ids expected in the detail requests' "ids" parameters and as description keys. They are
// compared only as text.
const QString blueBottle = QStringLiteral("loc4CQWMJWLD4VBEBZ62XQLJTGK6YCJEEJDNAAAAAAA=");
const QString sightglass = QStringLiteral("loc4HTAVTJKP4RBEBZCEMBI3NG26YD4II4PATIHPDYI=");
const QString ritual = QStringLiteral("loc4ZZZ=");
} // namespace

// A single Brave fake serves the whole class. init clears its scripted answers and recorded
// requests before each test, and each test builds its own ToolRig.
class BraveSearchToolsTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<ServiceFake> brave;

private Q_SLOTS:
    void initTestCase()
    {
        brave = std::make_unique<ServiceFake>(QStringLiteral("brave"), "LUMENQUAY_BRAVE_URL");
        QVERIFY(brave->started());
    }
    void init() { brave->reset(); }
    // Destroying the fake unsets LUMENQUAY_BRAVE_URL.
    void cleanupTestCase() { brave.reset(); }

    void webSearch()
    {
        ToolRig rig;
        QVERIFY(brave->answerJson("/res/v1/web/search", toolFixture("brave_web_search.json")));
        // count 3 is sent as the text "3"; offset is not given and is sent as 0.
        const LocalToolResult result = rig.run("brave_web_search", arguments(R"({"query": "acme pricing", "count": 3})"));
        // The fixture's result without a description is left out, and a blank line separates the
        // entries.
        QVERIFY(result.success);
        // The result without a description is left out; one empty line between entries.
        QCOMPARE(result.output, QStringLiteral("Title: Acme Corp - Pricing\n"
                                               "Description: Plans for teams of every size.\n"
                                               "URL: https://acme.example/pricing\n\n"
                                               "Title: Acme review 2025\n"
                                               "Description: An <strong>honest</strong> look.\n"
                                               "URL: https://reviews.example/acme"));

        const QJsonObject request = brave->request();
        QCOMPARE(request.value("method").toString(), QStringLiteral("GET"));
        QCOMPARE(request.value("path").toString(), QStringLiteral("/res/v1/web/search"));
        // The query always carries q, count and offset, in that order.
        QCOMPARE(queryOf(request), (Query{{"q", "acme pricing"}, {"count", "3"}, {"offset", "0"}}));
        const QJsonObject headers = headersOf(request);
        QCOMPARE(headers.value("accept").toString(), QStringLiteral("application/json"));
        QCOMPARE(headers.value("accept-encoding").toString(), QStringLiteral("gzip"));
        QCOMPARE(headers.value("x-subscription-token").toString(), QStringLiteral("BSA-test-key"));
        // The key travels only in x-subscription-token, never in an authorization header.
        QVERIFY(!headers.contains("authorization"));
    }

    // Web count defaults to 10 and is capped at 20, but 0 and negative values pass unchanged. A
    // count or offset given as text is ignored (offset "5" becomes 0). 3.5 falls back to 10, while
    // 4.0 counts as 4. The query is not trimmed. Local search defaults to 5, is capped at 20,
    // ignores text, adds search_lang and result_filter, and sends no offset.
    void countAndOffset_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QVariantMap>("parameters");
        QTest::addColumn<Query>("query");
        const auto row = [](const char *tag, const char *tool, const char *json, Query query) {
            QTest::newRow(tag) << QString::fromLatin1(tool) << arguments(json) << query;
        };
        row("defaults", "brave_web_search", R"({"query": "a"})", {{"q", "a"}, {"count", "10"}, {"offset", "0"}});
        row("count over 20", "brave_web_search", R"({"query": "a", "count": 50, "offset": 40})",
            {{"q", "a"}, {"count", "20"}, {"offset", "40"}});
        row("count 0", "brave_web_search", R"({"query": "a", "count": 0})", {{"q", "a"}, {"count", "0"}, {"offset", "0"}});
        row("negative count", "brave_web_search", R"({"query": "a", "count": -3})",
            {{"q", "a"}, {"count", "-3"}, {"offset", "0"}});
        row("count as text", "brave_web_search", R"({"query": "a", "count": "10", "offset": "5"})",
            {{"q", "a"}, {"count", "10"}, {"offset", "0"}});
        row("fractional count", "brave_web_search", R"({"query": "a", "count": 3.5})",
            {{"q", "a"}, {"count", "10"}, {"offset", "0"}});
        row("whole number written with a fraction", "brave_web_search", R"({"query": "a", "count": 4.0})",
            {{"q", "a"}, {"count", "4"}, {"offset", "0"}});
        row("blanks sent unchanged", "brave_web_search", R"({"query": "  "})",
            {{"q", "  "}, {"count", "10"}, {"offset", "0"}});
        row("local defaults", "brave_local_search", R"({"query": "tea"})",
            {{"q", "tea"}, {"search_lang", "en"}, {"result_filter", "locations"}, {"count", "5"}});
        row("local count as text", "brave_local_search", R"({"query": "tea", "count": "7"})",
            {{"q", "tea"}, {"search_lang", "en"}, {"result_filter", "locations"}, {"count", "5"}});
        row("local count over 20", "brave_local_search", R"({"query": "tea", "count": 25})",
            {{"q", "tea"}, {"search_lang", "en"}, {"result_filter", "locations"}, {"count", "20"}});
    }
    void countAndOffset()
    {
        QFETCH(QString, tool);
        QFETCH(QVariantMap, parameters);
        QFETCH(Query, query);
        ToolRig rig;
        // Only the outgoing query matters here, so the result is not checked.
        rig.run(tool, parameters);
        // request() waits up to five seconds for the first request.
        QCOMPARE(queryOf(brave->request()), query);
    }

    // Every shape gives the same text. One entry that is not an object empties the whole list,
    // even beside a complete result.
    void noWebResults_data()
    {
        QTest::addColumn<QJsonValue>("answer");
        QTest::newRow("no web member") << QJsonValue(QJsonObject{{"type", "search"}, {"query", QJsonObject{}}});
        QTest::newRow("results lack descriptions")
            << QJsonValue(QJsonObject{{"web", QJsonObject{{"results", QJsonArray{QJsonObject{{"title", "t"}, {"url", "u"}}}}}}});
        QTest::newRow("a result that is no object")
            << QJsonValue(QJsonObject{{"web", QJsonObject{{"results", QJsonArray{
                                                              QJsonObject{{"title", "t"}, {"url", "u"}, {"description", "d"}},
                                                              "stray"}}}}});
        QTest::newRow("a list at the top") << QJsonValue(QJsonArray{1, 2});
    }
    void noWebResults()
    {
        QFETCH(QJsonValue, answer);
        ToolRig rig;
        QVERIFY(brave->answerJson("/res/v1/web/search", answer));
        const LocalToolResult result = rig.run("brave_web_search", arguments(R"({"query": "nothing"})"));
        // Finding nothing still counts as success.
        QVERIFY(result.success);
        QCOMPARE(result.output, QStringLiteral("No web results found."));
    }

    void localSearch()
    {
        ToolRig rig;
        QVERIFY(brave->answerJson("/res/v1/web/search", toolFixture("brave_locations.json")));
        QVERIFY(brave->answerJson("/res/v1/local/pois", toolFixture("brave_pois.json")));
        QVERIFY(brave->answerJson("/res/v1/local/descriptions", toolFixture("brave_descriptions.json")));
        // A local search makes three requests: a web search whose locations supply ids, then the
        // places and descriptions requests for those ids.
        const LocalToolResult result = rig.run("brave_local_search", arguments(R"({"query": "coffee near union square"})"));
        QVERIFY2(result.success, qPrintable(result.output));
        // Places are separated by a "---" line. Missing fields read N/A, a missing rating count
        // reads 0, and a place with no description gets the fixed text.
        QCOMPARE(result.output, QStringLiteral("Name: Blue Bottle Coffee\n"
                                               "Address: 66 Mint St, San Francisco, CA, 94103\n"
                                               "Phone: +1 510-653-3394\n"
                                               "Rating: 4.5 (1234 reviews)\n"
                                               "Price Range: $$\n"
                                               "Hours: Sunday 07:00-18:00\n"
                                               "Description: ### Overview\nA roastery cafe known for single-origin pour-overs.\n"
                                               "---\n"
                                               "Name: Sightglass Coffee\n"
                                               "Address: 270 7th St, 94103\n"
                                               "Phone: N/A\n"
                                               "Rating: 4.0 (0 reviews)\n"
                                               "Price Range: N/A\n"
                                               "Hours: N/A\n"
                                               "Description: No description available"));

        // Three ids (the one without an id is skipped), each detail request
        // carrying "ids" once per id, in order.
        const Query ids{{"ids", blueBottle}, {"ids", sightglass}, {"ids", ritual}};
        // The fake reports its requests apart from its answers: wait for the last.
        QVERIFY(!brave->request(2).isEmpty());
        // There is no fourth request.
        QCOMPARE(brave->requests().size(), 3);
        QCOMPARE(brave->request(0).value("path").toString(), QStringLiteral("/res/v1/web/search"));
        QStringList detailPaths;
        // The two detail requests are sent together, so their order is not fixed; their paths are
        // sorted before comparing.
        for (int i : {1, 2}) {
            const QJsonObject request = brave->request(i);
            detailPaths.append(request.value("path").toString());
            // Both detail requests carry the same ids, in the same order.
            QCOMPARE(queryOf(request), ids);
            QCOMPARE(headersOf(request).value("x-subscription-token").toString(), QStringLiteral("BSA-test-key"));
        }
        detailPaths.sort();
        QCOMPARE(detailPaths, QStringList({"/res/v1/local/descriptions", "/res/v1/local/pois"}));
    }

    // Both detail requests are out before either is answered.
    void detailsAreAskedForTogether()
    {
        ToolRig rig;
        QVERIFY(brave->answerJson("/res/v1/web/search", toolFixture("brave_locations.json")));
        // delayMs holds each detail answer for three seconds. Seeing request 2 while the run is
        // still unfinished shows the second detail request went out before the first answer
        // arrived.
        QVERIFY(brave->answer({{"path", "/res/v1/local/pois"}, {"json", toolFixture("brave_pois.json")}, {"delayMs", 3000}}));
        QVERIFY(brave->answer({{"path", "/res/v1/local/descriptions"}, {"json", toolFixture("brave_descriptions.json")},
                               {"delayMs", 3000}}));
        const QFuture<LocalToolResult> run =
            rig.registry->executeTool("brave_local_search", arguments(R"({"query": "coffee"})"));
        QVERIFY(!brave->request(2).isEmpty());
        QVERIFY(!run.isFinished());
        QVERIFY(waitFor(run));
        QVERIFY(run.result().success);
    }

    // With no location ids, the local search is a web search for the same
    // query with the local count.
    void localSearchFallsBackToTheWeb()
    {
        ToolRig rig;
        // Scripted answers are used latest first.
        QVERIFY(brave->answerJson("/res/v1/web/search", toolFixture("brave_web_search.json")));
        // Scripted after the fixture, so this answer, which has no locations, is used for the
        // first web request. The fixture then answers the fallback request.
        QVERIFY(brave->answerJson("/res/v1/web/search", QJsonObject{{"type", "search"}}));
        const LocalToolResult result = rig.run("brave_local_search", arguments(R"({"query": "acme pricing", "count": 7})"));
        QVERIFY(result.success);
        QVERIFY(result.output.startsWith(QStringLiteral("Title: Acme Corp - Pricing\n")));
        // The fallback uses the local count, 7, with offset 0, and none of the local-only
        // parameters.
        QCOMPARE(queryOf(brave->request(1)), (Query{{"q", "acme pricing"}, {"count", "7"}, {"offset", "0"}}));
        // No detail request follows a search without location ids.
        QCOMPARE(brave->requests().size(), 2);
    }

    void noUsablePlaces()
    {
        ToolRig rig;
        QVERIFY(brave->answerJson("/res/v1/web/search", toolFixture("brave_locations.json")));
        // One place has only an id and the other only a name; parseLocation rejects both.
        QVERIFY(brave->answerJson("/res/v1/local/pois",
                                  QJsonObject{{"results", QJsonArray{QJsonObject{{"id", "x"}}, QJsonObject{{"name", "No id"}}}}}));
        const LocalToolResult result = rig.run("brave_local_search", arguments(R"({"query": "coffee"})"));
        QVERIFY(result.success);
        // Unlike the web text, this message has no final period.
        QCOMPARE(result.output, QStringLiteral("No local results found"));
    }

    // A failed detail request fails the search; the places' failure wins.
    void detailFailures_data()
    {
        // Each message nests the service's status and body text inside two "Tool execution failed"
        // prefixes.
        QTest::addColumn<int>("poisStatus");
        QTest::addColumn<int>("descriptionsStatus");
        QTest::addColumn<QString>("expected");
        QTest::newRow("places") << 500 << 200
                                << "Tool execution failed: Network error: Tool execution failed: Brave POI API error 500: "
                                   "places down";
        QTest::newRow("descriptions") << 200 << 429
                                      << "Tool execution failed: Network error: Tool execution failed: Brave Descriptions "
                                         "API error 429: descriptions down";
        // Both requests fail here; the places error is the one reported.
        QTest::newRow("both") << 502 << 503
                              << "Tool execution failed: Network error: Tool execution failed: Brave POI API error 502: "
                                 "places down";
    }
    void detailFailures()
    {
        QFETCH(int, poisStatus);
        QFETCH(int, descriptionsStatus);
        QFETCH(QString, expected);
        ToolRig rig;
        QVERIFY(brave->answerJson("/res/v1/web/search", toolFixture("brave_locations.json")));
        // A non-200 status is answered with the plain body "places down", which appears after
        // "error <status>: ".
        QVERIFY(poisStatus == 200 ? brave->answerJson("/res/v1/local/pois", toolFixture("brave_pois.json"))
                                  : brave->answer({{"path", "/res/v1/local/pois"}, {"status", poisStatus}, {"text", "places down"}}));
        // The descriptions answer is held for 300 ms, so in the "both" row the places failure
        // arrives first.
        QVERIFY(brave->answer({{"path", "/res/v1/local/descriptions"},
                               {"status", descriptionsStatus},
                               {"text", "descriptions down"},
                               {"delayMs", 300}}));
        const LocalToolResult result = rig.run("brave_local_search", arguments(R"({"query": "coffee"})"));
        QVERIFY(!result.success);
        QCOMPARE(result.output, expected);
    }

    void badBody_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("places") << "/res/v1/local/pois" << "Failed to parse POI data: ";
        QTest::newRow("descriptions") << "/res/v1/local/descriptions" << "Failed to parse descriptions: ";
    }
    void badBody()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        ToolRig rig;
        QVERIFY(brave->answerJson("/res/v1/web/search", toolFixture("brave_locations.json")));
        // A truncated JSON body causes the parse failure.
        QVERIFY(brave->answer({{"path", path}, {"text", "{\"results\": ["}}));
        const LocalToolResult result = rig.run("brave_local_search", arguments(R"({"query": "coffee"})"));
        // Only the prefix is compared, since the parser's own message follows it.
        QVERIFY(result.output.startsWith(QStringLiteral("Tool execution failed: Network error: Tool execution failed: ") + expected));
    }

    void errorBodyNotUtf8()
    {
        ToolRig rig;
        // The error body is given as base64 bytes that are not valid UTF-8. For such a body the
        // message reads "Unknown error" instead of the body text.
        QVERIFY(brave->answer({{"path", "/res/v1/web/search"}, {"status", 500}, {"base64", "//5ub3QgdXRmLTg="}}));
        QCOMPARE(rig.run("brave_web_search", arguments(R"({"query": "a"})")).output,
                 QStringLiteral("Tool execution failed: Network error: Tool execution failed: Brave API error 500: "
                                "Unknown error"));
    }

    // The places in the schema.org form, one field at a time.
    void placeText_data()
    {
        QTest::addColumn<QJsonObject>("place");
        QTest::addColumn<QString>("expected");
        // formatLocation receives an empty description map below, so every row ends with this
        // text.
        const QString tail = QStringLiteral("\nDescription: No description available");
        QTest::newRow("everything") << QJsonObject{{"id", "p1"},
                                                   {"name", "Cafe"},
                                                   {"address", QJsonObject{{"streetAddress", "1 Main St"},
                                                                           {"addressLocality", "Town"},
                                                                           {"addressRegion", ""},
                                                                           {"postalCode", "12345"}}},
                                                   {"coordinates", QJsonObject{{"latitude", 1.5}, {"longitude", 2}}},
                                                   {"phone", ""},
                                                   {"rating", QJsonObject{{"ratingValue", 4.25}, {"ratingCount", 12}}},
                                                   {"openingHours", QJsonArray{"Mo-Fr 8-18", "Sa 9-12"}},
                                                   {"priceRange", "€€"}}
                                    << "Name: Cafe\nAddress: 1 Main St, Town, 12345\nPhone: \nRating: 4.25 (12 reviews)\n"
                                       "Price Range: €€\nHours: Mo-Fr 8-18, Sa 9-12"
                                           + tail;
        QTest::newRow("nothing but id and name")
            << QJsonObject{{"id", "p2"}, {"name", "Bare"}}
            << "Name: Bare\nAddress: N/A\nPhone: N/A\nRating: N/A\nPrice Range: N/A\nHours: N/A" + tail;
        QTest::newRow("rating without value, address no object, empty hours")
            << QJsonObject{{"id", "p3"},
                           {"name", "Odd"},
                           {"address", "not an object"},
                           {"rating", QJsonObject{{"ratingCount", 3}}},
                           {"openingHours", QJsonArray{}}}
            << "Name: Odd\nAddress: N/A\nPhone: N/A\nRating: N/A\nPrice Range: N/A\nHours: N/A" + tail;
        QTest::newRow("whole rating without count, hours with a number")
            << QJsonObject{{"id", "p4"}, {"name", "Four"}, {"rating", QJsonObject{{"ratingValue", 4}}},
                           {"openingHours", QJsonArray{"Mo", 5}}}
            << "Name: Four\nAddress: N/A\nPhone: N/A\nRating: 4.0 (0 reviews)\nPrice Range: N/A\nHours: N/A" + tail;
    }
    void placeText()
    {
        QFETCH(QJsonObject, place);
        QFETCH(QString, expected);
        // parseLocation gives no value when the id or name is unusable; see placesWithoutIdOrName.
        const std::optional<BraveLocation> location = BraveLocalSearchTool::parseLocation(place);
        QVERIFY(location);
        QCOMPARE(BraveLocalSearchTool::formatLocation(*location, {}), expected);
    }

    void placesWithoutIdOrName_data()
    {
        QTest::addColumn<QJsonObject>("place");
        QTest::newRow("no id") << QJsonObject{{"name", "x"}};
        // The id must be a JSON string; a number is rejected.
        QTest::newRow("id a number") << QJsonObject{{"id", 4}, {"name", "x"}};
        QTest::newRow("no name") << QJsonObject{{"id", "x"}};
    }
    void placesWithoutIdOrName()
    {
        QFETCH(QJsonObject, place);
        QVERIFY(!BraveLocalSearchTool::parseLocation(place));
    }

    void descriptionShapes_data()
    {
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<QStringList>("ids");
        // A map of id to text is accepted only when every value is a string; one number empties
        // the result.
        QTest::newRow("a map") << QJsonObject{{"descriptions", QJsonObject{{"a", "A place"}, {"b", "B place"}}}}
                               << QStringList{"a", "b"};
        QTest::newRow("a map with a number") << QJsonObject{{"descriptions", QJsonObject{{"a", "A place"}, {"b", 2}}}}
                                             << QStringList{};
        // The fixture's list form yields one id.
        QTest::newRow("a list") << toolFixture("brave_descriptions.json").toObject() << QStringList{blueBottle};
        QTest::newRow("neither") << QJsonObject{{"type", "local_descriptions"}} << QStringList{};
    }
    void descriptionShapes()
    {
        QFETCH(QJsonObject, answer);
        QFETCH(QStringList, ids);
        QCOMPARE(BraveLocalSearchTool::descriptions(QJsonDocument(answer)).keys(), ids);
    }
};

// No GUI is needed here, so only a core application is created.
QTEST_GUILESS_MAIN(BraveSearchToolsTest)
#include "tst_bravesearchtools.moc"
