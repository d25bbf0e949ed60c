// The eighteen service tools as the registry holds and runs them: their
// identity, the key and argument checks, every way a service can fail, and the
// encoding of agent-given values in addresses.
#include "servicefakes.h"

#include "agent/localtool.h"
#include "httpfake.h"
#include "unusablesecrets.h"

#include <sys/resource.h>

namespace {
// Runs every service-backed tool through the registry against ServiceFakes, one fake per service,
// and checks what happens before and after the network: the registry's tools and parameters, the
// key check that comes first, required arguments, each way a service can fail, gzip answers,
// percent-encoding of agent-given values, refusal of redirects off the service's origin, refusal
// of stored keys with control characters, the bound on answer size, and bad service addresses. The
// ToolCall tables networkCalls and oneCallPerService drive most data functions, so a new tool
// needs its smallest valid call added there. Fakes start once, reset before each test, and each
// test builds its own ToolRig.
struct ToolCall
{
    // The registry name of the tool; the data tag of the rows that look the tool up by tag.
    const char *tool;
    // The name ServiceFakes::of takes, and what the rows choose their expected texts by.
    const char *service;
    const char *arguments; // the smallest valid call
    const char *path;      // where it goes first, as the service sees it
};

// Seventeen rows, one for each tool that makes a request; resend_email_templates is left out
// because it never calls a service. brave_local_search shares the web search path because that is
// its first request.
const ToolCall networkCalls[] = {
    {"brave_web_search", "brave", R"({"query": "acme"})", "/res/v1/web/search"},
    {"brave_local_search", "brave", R"({"query": "coffee"})", "/res/v1/web/search"},
    {"firecrawl_scrape", "firecrawl", R"({"url": "https:\/\/example.com"})", "/v1/scrape"},
    {"firecrawl_map", "firecrawl", R"({"url": "https:\/\/example.com"})", "/v1/map"},
    {"firecrawl_search", "firecrawl", R"({"query": "acme"})", "/v1/search"},
    {"notion_search", "notion", R"({"query": "acme"})", "/v1/search"},
    {"notion_get_page", "notion", R"({"page_id": "p-1"})", "/v1/pages/p-1"},
    {"notion_get_database", "notion", R"({"database_id": "db-1"})", "/v1/databases/db-1"},
    {"notion_query_database", "notion", R"({"database_id": "db-1"})", "/v1/databases/db-1/query"},
    {"notion_get_user", "notion", R"({})", "/v1/users/me"},
    {"notion_create_page", "notion", R"({"title": "Plan", "parent_page_id": "p-1"})", "/v1/pages"},
    {"notion_update_page", "notion", R"({"page_id": "p-1", "title": "Plan"})", "/v1/pages/p-1"},
    {"notion_create_comment", "notion", R"({"page_id": "p-1", "comment_text": "Hi"})", "/v1/comments"},
    {"notion_get_comments", "notion", R"({"block_id": "p-1"})", "/v1/comments"},
    {"notion_add_block", "notion", R"({"page_id": "p-1", "blocks": [{"type": "paragraph", "paragraph": {}}]})",
     "/v1/blocks/p-1/children"},
    {"notion_list_users", "notion", R"({})", "/v1/users"},
    {"resend_send_email", "resend", R"({"to": "ada@acme.example", "subject": "Hi", "text": "Hello", "from": "me@lq.example"})",
     "/emails"},
};

// One call per service, each carrying its key and, for the three that post, a
// body (Resend's an e-mail): what a redirect or a broken key could take
// elsewhere.
const ToolCall oneCallPerService[] = {
    {"brave_web_search", "brave", R"({"query": "acme"})", "/res/v1/web/search"},
    {"firecrawl_scrape", "firecrawl", R"({"url": "https:\/\/example.com"})", "/v1/scrape"},
    {"notion_create_page", "notion", R"({"title": "Plan", "parent_page_id": "p-1"})", "/v1/pages"},
    {"resend_send_email", "resend", R"({"to": "ada@acme.example", "subject": "Hi", "text": "Hello", "from": "me@lq.example"})",
     "/emails"},
};

// The request header that carries each service's key, as the fake reports it.
QString keyHeader(const QString &service)
{
    // Brave carries its key in its own header, the other three services in Authorization; names
    // are lower case as the fake reports them.
    return service == QLatin1String("brave") ? QStringLiteral("x-subscription-token") : QStringLiteral("authorization");
}

// What a failure reads through the registry: Brave wraps everything after the
// transfer as a network error; the others pass the platform's error on.
QString transportFailure(const QString &service, const QString &text)
{
    // For example, a timeout through notion_get_user reads "Tool execution failed: The request
    // timed out.", while through brave_web_search it reads "Tool execution failed: Network error:
    // The request timed out."
    if (service == QLatin1String("brave"))
        return QStringLiteral("Tool execution failed: Network error: ") + text;
    return QStringLiteral("Tool execution failed: ") + text;
}

// Compared as whole texts, so the wording here must match the client's own text exactly.
const QString redirectRefused =
    QStringLiteral("The server redirected the request to another address, which is not followed.");
// The "8 MB" in this text is the ServiceClient::answerLimit that answerSizeIsBounded builds its
// rows from.
const QString answerTooLarge = QStringLiteral("The server's answer is larger than 8 MB, the most a tool reads.");

// Peak resident size of the process so far; ru_maxrss is in kilobytes on Linux, hence the factor
// of 1024.
qint64 peakMemoryBytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return qint64(usage.ru_maxrss) * 1024;
}
} // namespace

// One set of fakes serves the whole class; tests reach each fake through of(service) or its named
// member.
class ServiceToolsTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<ServiceFakes> fakes;

private Q_SLOTS:
    // started() must hold, or every test would reach nothing.
    void initTestCase()
    {
        fakes = std::make_unique<ServiceFakes>();
        QVERIFY(fakes->started());
    }
    // Clears what each fake recorded and any answer left queued by an earlier test.
    void init() { fakes->reset(); }
    void cleanupTestCase() { fakes.reset(); }

    // Rows are tagged by the tool's identifier, which the test function reads back to look the
    // tool up; name is the display name, and required and optional are compared as ordered lists.
    void registryHoldsTheEighteen_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("required");
        QTest::addColumn<QStringList>("optional");
        // Builds one row from the identifier, display name and the two parameter lists.
        const auto row = [](const char *identifier, const char *name, QStringList required, QStringList optional) {
            QTest::newRow(identifier) << QString::fromUtf8(name) << required << optional;
        };
        row("brave_web_search", "Brave Web Search", {"query"}, {"count", "offset"});
        row("brave_local_search", "Brave Local Search", {"query"}, {"count"});
        row("firecrawl_scrape", "Firecrawl Scrape", {"url"}, {"formats", "onlyMainContent", "waitFor", "timeout"});
        row("firecrawl_map", "Firecrawl Map", {"url"}, {"search", "limit"});
        row("firecrawl_search", "Firecrawl Search", {"query"}, {"limit", "lang", "country", "includeContent"});
        row("notion_search", "Notion Search", {"query"}, {"filter", "sort", "page_size", "start_cursor"});
        row("notion_get_page", "Notion Get Page", {"page_id"}, {"filter_properties"});
        row("notion_get_database", "Notion Get Database", {"database_id"}, {});
        row("notion_query_database", "Notion Query Database", {"database_id"}, {"filter", "sorts", "start_cursor", "page_size"});
        row("notion_get_user", "Notion Get User", {}, {"user_id"});
        row("notion_create_page", "Notion Create Page", {"title"},
            {"parent_page_id", "database_id", "content_blocks", "icon_emoji", "cover_url"});
        row("notion_update_page", "Notion Update Page", {"page_id"}, {"title", "archived", "icon_emoji", "cover_url", "properties"});
        row("notion_create_comment", "Notion Create Comment", {"page_id", "comment_text"}, {});
        row("notion_get_comments", "Notion Get Comments", {"block_id"}, {"start_cursor", "page_size"});
        row("notion_add_block", "Notion Add Block", {"page_id", "blocks"}, {"after_block_id"});
        row("notion_list_users", "Notion List All Users", {}, {"start_cursor", "page_size"});
        row("resend_send_email", "Resend Send Email", {"to", "subject", "text"},
            {"from", "html", "cc", "bcc", "reply_to", "scheduled_at"});
        row("resend_email_templates", "Resend Email Templates", {"template_type"}, {});
    }
    void registryHoldsTheEighteen()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, required);
        QFETCH(QStringList, optional);
        ToolRig rig;
        // The count is checked in every row, so adding a tool fails every row until this number
        // and the table grow together.
        QCOMPARE(rig.registry->tools().size(), 18);
        // The row's tag is the registry identifier, so each row tests the tool it names.
        const std::shared_ptr<LocalTool> tool = rig.registry->tool(QString::fromUtf8(QTest::currentDataTag()));
        QVERIFY(tool);
        QCOMPARE(tool->name(), name);
        QCOMPARE(tool->requiredParameters(), required);
        QCOMPARE(tool->optionalParameters(), optional);
        QVERIFY(!tool->description().isEmpty());
        // Each gets its integration's key.
        QVERIFY(rig.registry->apiKey(*tool).has_value());
    }

    // The key is checked before anything else, also when every argument is
    // missing; the templates need none.
    void missingKey_data()
    {
        // The expected text uses the display name, read from a throwaway rig's registry so the
        // table does not repeat the eighteen names.
        QTest::addColumn<QString>("expected");
        for (const ToolCall &call : networkCalls) {
            ToolRig rig;
            QTest::newRow(call.tool) << QStringLiteral("Tool execution failed: API key required for '%1'")
                                            .arg(rig.registry->tool(QString::fromLatin1(call.tool))->name());
        }
    }
    void missingKey()
    {
        QFETCH(QString, expected);
        ToolRig rig;
        // Removing every stored key makes the key check fail; since the call passes no arguments
        // at all, passing this test shows the key is checked before any argument.
        rig.store->items.clear();
        const LocalToolResult result = rig.run(QString::fromLatin1(QTest::currentDataTag()), {});
        QVERIFY(!result.success);
        QCOMPARE(result.output, expected);
        // A failed run still reports how long it took.
        QVERIFY(result.executionTime.has_value());
        // Lets any queued request arrive; then every fake is checked, not only the one the tool
        // would call.
        QCoreApplication::processEvents();
        for (const char *service : {"brave", "resend", "firecrawl", "notion"})
            QVERIFY(fakes->of(QString::fromLatin1(service)).requests().isEmpty());
    }

    // With the store emptied, the templates still answer, since they are built locally.
    void templatesNeedNoKey()
    {
        ToolRig rig;
        rig.store->items.clear();
        const LocalToolResult result = rig.run("resend_email_templates", arguments(R"({"template_type": "intro"})"));
        QVERIFY(result.success);
        QVERIFY(result.output.startsWith(QStringLiteral("**👋 Introduction Email Template:**")));
    }

    // Required arguments are checked in their order; nothing is sent.
    void missingArgument_data()
    {
        // missing is the parameter named in the error; tool and parameters are the call that must
        // produce it.
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QVariantMap>("parameters");
        QTest::addColumn<QString>("missing");
        // Builds one row: a tag, the tool, the JSON arguments, and the parameter expected to be
        // named.
        const auto row = [](const char *tag, const char *tool, const char *json, const char *missing) {
            QTest::newRow(tag) << QString::fromLatin1(tool) << arguments(json) << QString::fromLatin1(missing);
        };
        row("web search, none", "brave_web_search", "{}", "query");
        row("web search, empty query", "brave_web_search", R"({"query": ""})", "query");
        // A query of the wrong type counts as missing even when the other arguments are valid.
        row("web search, query a number", "brave_web_search", R"({"query": 5, "count": 3})", "query");
        row("local search, none", "brave_local_search", R"({"count": 2})", "query");
        row("local search, empty query", "brave_local_search", R"({"query": ""})", "query");
        row("scrape", "firecrawl_scrape", R"({"formats": ["html"]})", "url");
        // A url given as a list counts as missing.
        row("scrape, url a list", "firecrawl_scrape", R"({"url": ["https:\/\/example.com"]})", "url");
        row("map", "firecrawl_map", "{}", "url");
        row("firecrawl search", "firecrawl_search", R"({"limit": 3})", "query");
        row("notion search, query a number", "notion_search", R"({"query": 7})", "query");
        row("get page", "notion_get_page", "{}", "page_id");
        // A null value counts as missing.
        row("get database", "notion_get_database", R"({"database_id": null})", "database_id");
        row("query database", "notion_query_database", R"({"page_size": 5})", "database_id");
        row("create page", "notion_create_page", R"({"parent_page_id": "p-1"})", "title");
        row("update page", "notion_update_page", R"({"title": "x"})", "page_id");
        row("comment, none", "notion_create_comment", "{}", "page_id");
        row("comment, no text", "notion_create_comment", R"({"page_id": "p-1"})", "comment_text");
        row("comments", "notion_get_comments", "{}", "block_id");
        row("add block, none", "notion_add_block", R"({"blocks": []})", "page_id");
        row("add block, no blocks", "notion_add_block", R"({"page_id": "p-1"})", "blocks");
        // blocks must be an array of objects: a single object, or an array of strings in the next
        // row, is reported as missing.
        row("add block, one object", "notion_add_block", R"({"page_id": "p-1", "blocks": {"type": "paragraph"}})", "blocks");
        row("add block, texts", "notion_add_block", R"({"page_id": "p-1", "blocks": ["a"]})", "blocks");
        row("send, none", "resend_send_email", "{}", "to");
        // to must be a single string; a list counts as missing.
        row("send, to a list", "resend_send_email", R"({"to": ["a@b.c"], "subject": "s", "text": "t"})", "to");
        // With subject and text both missing, subject is named because it comes first among the
        // required parameters.
        row("send, subject before text", "resend_send_email", R"({"to": "a@b.c"})", "subject");
        row("send, no text", "resend_send_email", R"({"to": "a@b.c", "subject": "s"})", "text");
        // A number counts as missing even for the local templates tool.
        row("templates", "resend_email_templates", R"({"template_type": 3})", "template_type");
    }
    void missingArgument()
    {
        QFETCH(QString, tool);
        QFETCH(QVariantMap, parameters);
        QFETCH(QString, missing);
        ToolRig rig;
        const LocalToolResult result = rig.run(tool, parameters);
        QVERIFY(!result.success);
        // Every row shares this text, differing only in the quoted parameter name.
        QCOMPARE(result.output, QStringLiteral("Tool execution failed: Missing required parameter: '%1'").arg(missing));
        QCoreApplication::processEvents();
        // Checks every fake, so a request to any service would fail the row.
        for (const char *service : {"brave", "resend", "firecrawl", "notion"})
            QVERIFY(fakes->of(QString::fromLatin1(service)).requests().isEmpty());
    }

    // Every way a service can fail, for every tool that calls one: an error
    // status with the service's own error body, a body that is no JSON or cut
    // short, a connection that drops before or during the answer, and silence.
    void serviceFailure_data()
    {
        // Each tool in networkCalls gets rows for error statuses, a non-JSON and a cut-short body,
        // two kinds of dropped connection, and a timeout.
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("service");
        QTest::addColumn<QVariantMap>("parameters");
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("prefixOnly");

        // Each service's error body in its own shape, used to show how much of it each service's
        // tools report.
        const QString braveError =
            QStringLiteral(R"({"type":"ErrorResponse","error":{"id":"e1","status":401,"code":"SUBSCRIPTION_TOKEN_INVALID","detail":"The provided subscription token is invalid."},"time":1748786580})");
        const QString resendError =
            QStringLiteral(R"({"statusCode":422,"message":"Invalid `to` field. The email address needs to follow the `email@example.com` format.","name":"validation_error"})");
        const QString firecrawlError = QStringLiteral(R"({"success":false,"error":"Payment required to access this resource."})");
        const QString notionError =
            QStringLiteral(R"({"object":"error","status":404,"code":"object_not_found","message":"Could not find page with ID: p-1."})");

        for (const ToolCall &call : networkCalls) {
            const QString tool = QString::fromLatin1(call.tool);
            const QString service = QString::fromLatin1(call.service);
            const QVariantMap parameters = arguments(call.arguments);
            const QString path = QString::fromLatin1(call.path);
            // Binds the answer to the tool's first path, so the fake gives that answer to the call
            // under test.
            const auto row = [&](const char *failure, QJsonObject answer, const QString &expected, bool prefixOnly = false) {
                answer.insert("path", path);
                QTest::addRow("%s %s", call.tool, failure) << tool << service << parameters << answer << expected << prefixOnly;
            };

            // An error status with the service's error body.
            if (service == QLatin1String("brave")) {
                // Brave reports the status and the whole body, all wrapped once more as a network
                // error.
                row("4xx", {{"status", 401}, {"text", braveError}},
                    QStringLiteral("Tool execution failed: Network error: Tool execution failed: Brave API error 401: ")
                        + braveError);
                row("5xx", {{"status", 503}, {"text", "upstream unavailable"}},
                    QStringLiteral("Tool execution failed: Network error: Tool execution failed: Brave API error 503: "
                                   "upstream unavailable"));
            } else if (service == QLatin1String("resend")) {
                // Resend shows the body's message on a 4xx; on a 500 with plain text only the
                // status is shown.
                row("4xx", {{"status", 422}, {"text", resendError}},
                    QStringLiteral("Tool execution failed: Tool execution failed: Resend API error: Invalid `to` field. "
                                   "The email address needs to follow the `email@example.com` format."));
                row("5xx", {{"status", 500}, {"text", "Internal Server Error"}},
                    QStringLiteral("Tool execution failed: Tool execution failed: Resend API error: 500"));
            } else if (service == QLatin1String("firecrawl")) {
                // Only the scrape tool has its own rate-limit text; map and search show the plain
                // status like any other error.
                const QString rateLimit = tool == QLatin1String("firecrawl_scrape")
                    ? QStringLiteral("Firecrawl API rate limit exceeded")
                    : QStringLiteral("Firecrawl API error: 429");
                row("4xx", {{"status", 402}, {"text", firecrawlError}},
                    QStringLiteral("Tool execution failed: Tool execution failed: Firecrawl API error: 402"));
                row("429", {{"status", 429}, {"text", firecrawlError}},
                    QStringLiteral("Tool execution failed: Tool execution failed: ") + rateLimit);
                row("5xx", {{"status", 502}, {"text", "Bad Gateway"}},
                    QStringLiteral("Tool execution failed: Tool execution failed: Firecrawl API error: 502"));
            } else {
                // Notion shows only the status, whatever the body holds.
                row("4xx", {{"status", 404}, {"text", notionError}},
                    QStringLiteral("Tool execution failed: Tool execution failed: Notion API error: 404"));
                row("429", {{"status", 429}, {"text", R"({"object":"error","status":429,"code":"rate_limited","message":"Slow down."})"}},
                    QStringLiteral("Tool execution failed: Tool execution failed: Notion API error: 429"));
                row("5xx", {{"status", 502}, {"text", "Bad Gateway"}},
                    QStringLiteral("Tool execution failed: Tool execution failed: Notion API error: 502"));
            }

            // A body that is not JSON, and one cut short inside a complete answer.
            const QString parseFailure = service != QLatin1String("brave")
                ? QStringLiteral("Tool execution failed: dataCorrupted at the top level: The given data was not valid JSON")
                : tool == QLatin1String("brave_web_search")
                ? QStringLiteral("Tool execution failed: Network error: Tool execution failed: Failed to parse response: ")
                : QStringLiteral("Tool execution failed: Network error: Tool execution failed: Failed to parse location IDs: ");
            // Non-Brave services fail in JSON decoding; the two Brave tools name what they were
            // parsing, results or location IDs. Only the start is compared, as the rest carries
            // the parser's detail.
            row("not JSON", {{"text", "<html><body>Service temporarily down</body></html>"}}, parseFailure, true);
            // The cut ends inside a string, so the body is invalid JSON even though the answer
            // itself is delivered whole.
            row("truncated", {{"text", "{\"object\":\"list\",\"results\":[{\"object\":\"page\",\"id\":\"p-"}}, parseFailure, true);

            // The transfer itself fails.
            row("dropped before answering", {{"drop", "before"}, {"once", false}},
                transportFailure(service, QStringLiteral("The network connection was lost.")));
            // once false applies the drop to every request; gzip false sends the 4000 bytes
            // uncompressed so the drop falls in plain body bytes.
            row("dropped in the body",
                {{"drop", "body"}, {"once", false}, {"text", QString(4000, QLatin1Char('x'))}, {"gzip", false}},
                transportFailure(service, QStringLiteral("The network connection was lost.")));
            // Same drop with compression left on, so the connection is lost in the middle of a
            // gzip stream.
            row("dropped in a compressed body",
                {{"drop", "body"}, {"once", false}, {"text", QString(4000, QLatin1Char('y'))}},
                transportFailure(service, QStringLiteral("The network connection was lost.")));
            // A delay of 4000 ms outlasts the 1200 ms timeout the rig gets in serviceFailure, so
            // the run times out.
            row("timeout", {{"delayMs", 4000}, {"once", false}},
                transportFailure(service, QStringLiteral("The request timed out.")));
        }
    }
    void serviceFailure()
    {
        QFETCH(QString, tool);
        QFETCH(QString, service);
        QFETCH(QVariantMap, parameters);
        QFETCH(QJsonObject, answer);
        QFETCH(QString, expected);
        QFETCH(bool, prefixOnly);
        // A 1200 ms timeout keeps the timeout rows short while staying below the fake's 4000 ms
        // delay.
        ToolRig rig(std::chrono::milliseconds(1200));
        ServiceFake &fake = fakes->of(service);
        QVERIFY(fake.answer(answer));

        const LocalToolResult result = rig.run(tool, parameters);
        QVERIFY(!result.success);
        if (prefixOnly)
            QVERIFY2(result.output.startsWith(expected), qPrintable(result.output));
        else
            QCOMPARE(result.output, expected);
        // A failed run carries no metadata.
        QVERIFY(!result.metadata.has_value());
        // The first request the fake recorded went to the row's path, showing the failure came
        // from the tool's first call.
        QCOMPARE(fake.request().value("path").toString(), answer.value("path").toString());
    }

    // The answer of the service, gzipped when asked for, reaches the tool.
    void gzipAnswers_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("service");
        QTest::addColumn<QVariantMap>("parameters");
        // One row for each tool in networkCalls, with its smallest valid call.
        for (const ToolCall &call : networkCalls)
            QTest::newRow(call.tool) << QString::fromLatin1(call.tool) << QString::fromLatin1(call.service)
                                     << arguments(call.arguments);
    }
    void gzipAnswers()
    {
        QFETCH(QString, tool);
        QFETCH(QString, service);
        QFETCH(QVariantMap, parameters);
        ToolRig rig;
        const LocalToolResult result = rig.run(tool, parameters);
        // Each call must succeed against the fake's default answer, gzipped where asked for.
        QVERIFY2(result.success, qPrintable(result.output));
        QVERIFY(!result.output.isEmpty());
        // Brave asks by name; Qt asks for the others.
        const QJsonObject headers = headersOf(fakes->of(service).request());
        // Any accepted list is fine as long as gzip is in it.
        QVERIFY(headers.value("accept-encoding").toString().contains(QLatin1String("gzip")));
        // Brave must ask for gzip alone.
        if (service == QLatin1String("brave"))
            QCOMPARE(headers.value("accept-encoding").toString(), QStringLiteral("gzip"));
    }

    // An agent-given id or cursor never changes which endpoint is called.
    void valuesStayInsideTheirPart_data()
    {
        // url is the path and query exactly as the fake received them, with the encoding intact.
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("service");
        QTest::addColumn<QVariantMap>("parameters");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("url");
        // Builds one row from a tag, the tool, the service, the JSON arguments, the expected
        // method, and the expected URL.
        const auto row = [](const char *tag, const char *tool, const char *service, const char *json, const char *method,
                            const char *url) {
            QTest::newRow(tag) << QString::fromLatin1(tool) << QString::fromLatin1(service) << arguments(json)
                               << QString::fromLatin1(method) << QString::fromLatin1(url);
        };
        // A slash inside an ID is encoded, so "a/b" stays one segment: /v1/pages/a%2Fb.
        row("page id with slash", "notion_get_page", "notion", R"({"page_id": "a/b"})", "GET", "/v1/pages/a%2Fb");
        // ? and # would start a query or fragment, and % itself becomes %25, so "x?y#z%" stays
        // literal.
        row("page id with query and fragment", "notion_get_page", "notion", R"({"page_id": "x?y#z%"})", "GET",
            "/v1/pages/x%3Fy%23z%25");
        // In a query value &, = and space are encoded, space as %20, so "title&x=1 y" cannot add a
        // second parameter.
        row("filter properties", "notion_get_page", "notion", R"({"page_id": "p-1", "filter_properties": "title&x=1 y"})",
            "GET", "/v1/pages/p-1?filter_properties=title%26x%3D1%20y");
        // Dots stay as they are, but with its slashes encoded "../users/me" is one segment and
        // cannot reach /v1/users/me.
        row("database id", "notion_get_database", "notion", R"({"database_id": "../users/me"})", "GET",
            "/v1/databases/..%2Fusers%2Fme");
        row("query database id", "notion_query_database", "notion", R"({"database_id": "db/1?x"})", "POST",
            "/v1/databases/db%2F1%3Fx/query");
        row("user id", "notion_get_user", "notion", R"({"user_id": "u/../me"})", "GET", "/v1/users/u%2F..%2Fme");
        row("update page id", "notion_update_page", "notion", R"({"page_id": "a/b", "archived": true})", "PATCH",
            "/v1/pages/a%2Fb");
        row("block id", "notion_add_block", "notion", R"({"page_id": "a/b?c", "blocks": []})", "PATCH",
            "/v1/blocks/a%2Fb%3Fc/children");
        // A cursor carrying its own "&page_size=1" stays one value, and the real page_size follows
        // it.
        row("users cursor", "notion_list_users", "notion", R"({"start_cursor": "a&page_size=1", "page_size": 3})", "GET",
            "/v1/users?start_cursor=a%26page_size%3D1&page_size=3");
        row("comments block and cursor", "notion_get_comments", "notion",
            R"({"block_id": "b&x=1", "start_cursor": "c#d", "page_size": 2})", "GET",
            "/v1/comments?block_id=b%26x%3D1&start_cursor=c%23d&page_size=2");
        // + becomes %2B so it is not read as a space, and the defaults count=10 and offset=0 are
        // appended.
        row("web query", "brave_web_search", "brave", R"({"query": "c++ & co/?#"})", "GET",
            "/res/v1/web/search?q=c%2B%2B%20%26%20co%2F%3F%23&count=10&offset=0");
    }
    void valuesStayInsideTheirPart()
    {
        QFETCH(QString, tool);
        QFETCH(QString, service);
        QFETCH(QVariantMap, parameters);
        QFETCH(QString, method);
        QFETCH(QString, url);
        ToolRig rig;
        // The result is not checked; only the request that reached the fake matters here.
        rig.run(tool, parameters);
        const QJsonObject request = fakes->of(service).request();
        QCOMPARE(request.value("method").toString(), method);
        QCOMPARE(request.value("url").toString(), url);
    }

    // An empty segment leaves the bare collection path, and one of dots is
    // resolved on the way: either way another endpoint would be called.
    void segmentsThatChangeTheEndpointAreRefused_data()
    {
        // expected is the refusal text, quoting the parameter and its value as given.
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QVariantMap>("parameters");
        QTest::addColumn<QString>("expected");
        // Builds one row from a tag, the tool, the JSON arguments, and the quoted parameter and
        // value that end the expected text.
        const auto row = [](const char *tag, const char *tool, const char *json, const char *expected) {
            QTest::newRow(tag) << QString::fromLatin1(tool) << arguments(json)
                               << QStringLiteral("Tool execution failed: Invalid parameter ") + QString::fromLatin1(expected);
        };
        // A page_id of ".." would give /v1/pages/.., which resolves to /v1/, so it is refused
        // before sending.
        row("get page", "notion_get_page", R"({"page_id": ".."})", "'page_id': ..");
        row("get database", "notion_get_database", R"({"database_id": "."})", "'database_id': .");
        row("query database", "notion_query_database", R"({"database_id": ".."})", "'database_id': ..");
        row("get user", "notion_get_user", R"({"user_id": ".."})", "'user_id': ..");
        row("update page", "notion_update_page", R"({"page_id": "..", "archived": true})", "'page_id': ..");
        row("add block", "notion_add_block", R"({"page_id": ".", "blocks": []})", "'page_id': .");
        // Empty IDs get the same text, ending right after the colon and space.
        row("get page, empty", "notion_get_page", R"({"page_id": ""})", "'page_id': ");
        row("get database, empty", "notion_get_database", R"({"database_id": ""})", "'database_id': ");
        row("query database, empty", "notion_query_database", R"({"database_id": ""})", "'database_id': ");
        row("get user, empty", "notion_get_user", R"({"user_id": ""})", "'user_id': ");
        row("update page, empty", "notion_update_page", R"({"page_id": "", "archived": true})", "'page_id': ");
        row("add block, empty", "notion_add_block", R"({"page_id": "", "blocks": []})", "'page_id': ");
    }
    void segmentsThatChangeTheEndpointAreRefused()
    {
        QFETCH(QString, tool);
        QFETCH(QVariantMap, parameters);
        QFETCH(QString, expected);
        ToolRig rig;
        QCOMPARE(rig.run(tool, parameters).output, expected);
        // Only the Notion fake is checked, as every row is a Notion tool.
        QVERIFY(fakes->notion.requestsSoFar().isEmpty());
    }

    // The key (and a body) goes only to the service's own origin: a redirect
    // anywhere else, another port or another name for the same port included,
    // is not followed, whatever its kind.
    void redirectToAnotherOriginIsNotFollowed_data()
    {
        // samePort selects a redirect to localhost on the fake's own port instead of to a second
        // server.
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("service");
        QTest::addColumn<QVariantMap>("parameters");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("samePort");
        for (const ToolCall &call : oneCallPerService) {
            // Tags name the service, status and target, e.g. "notion 307 to another port".
            const auto row = [&](int status, bool samePort) {
                QTest::addRow("%s %d to %s", call.service, status, samePort ? "localhost, same port" : "another port")
                    << QString::fromLatin1(call.tool) << QString::fromLatin1(call.service) << arguments(call.arguments)
                    << QString::fromLatin1(call.path) << status << samePort;
            };
            // All four redirect kinds go to another port; only 307 is also tried on the same port
            // under the name localhost.
            for (const int status : {301, 302, 307, 308})
                row(status, false);
            row(307, true);
        }
    }
    void redirectToAnotherOriginIsNotFollowed()
    {
        QFETCH(QString, tool);
        QFETCH(QString, service);
        QFETCH(QVariantMap, parameters);
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(bool, samePort);
        // A second server that must receive nothing: a followed redirect would bring the key, and
        // a body, here.
        HttpFake elsewhere;
        QVERIFY(elsewhere.listen());
        ServiceFake &fake = fakes->of(service);
        // Same port, different host name: the fake's own address is not written as localhost, so
        // this counts as another origin.
        const QString origin = samePort ? QStringLiteral("http://localhost:%1").arg(fake.peer().port())
                                        : elsewhere.url().toString();
        // Every request to the path is answered with the redirect.
        QVERIFY(fake.answer({{"path", path}, {"redirectTo", origin}, {"status", status}}));
        ToolRig rig;

        const LocalToolResult result = rig.run(tool, parameters);
        // The tool fails with the client's refusal text, wrapped the way the service's tools wrap
        // transport failures.
        QCOMPARE(result.output, transportFailure(service, redirectRefused));
        // Only the first request, the one before the redirect, reached the fake.
        QCOMPARE(fake.requestsSoFar().size(), 1);
        QVERIFY(elsewhere.requests().isEmpty());
    }

    // Within the service's origin a redirect is followed with the key, and a
    // 307 or 308 keeps the method and the body.
    void redirectWithinTheOriginIsFollowed_data()
    {
        // One row for each service and redirect status that keeps a request's method.
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("service");
        QTest::addColumn<QVariantMap>("parameters");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        for (const ToolCall &call : oneCallPerService) {
            // Brave's call is a GET, so it gets all four statuses; the other three post, so only
            // 307 and 308 are kept for them.
            const bool posts = QLatin1String(call.service) != QLatin1String("brave");
            for (const int status : {301, 302, 307, 308}) {
                // A 301 or 302 turns a POST into a GET, as every client does.
                if (posts && status < 307)
                    continue;
                QTest::addRow("%s %d", call.service, status)
                    << QString::fromLatin1(call.tool) << QString::fromLatin1(call.service) << arguments(call.arguments)
                    << QString::fromLatin1(call.path) << status;
            }
        }
    }
    void redirectWithinTheOriginIsFollowed()
    {
        QFETCH(QString, tool);
        QFETCH(QString, service);
        QFETCH(QVariantMap, parameters);
        QFETCH(QString, path);
        QFETCH(int, status);
        ServiceFake &fake = fakes->of(service);
        // "self" sends the redirect back to the fake itself; once limits the redirect to the first
        // request, so the followed one gets the normal answer.
        QVERIFY(fake.answer({{"path", path}, {"redirectTo", "self"}, {"status", status}, {"once", true}}));
        ToolRig rig;

        const LocalToolResult result = rig.run(tool, parameters);
        QVERIFY2(result.success, qPrintable(result.output));
        const QList<QJsonObject> seen = fake.requestsSoFar();
        // Two requests: the first and the one the redirect led to.
        QCOMPARE(seen.size(), 2);
        // method, url and body of the followed request equal the first; for Brave's GET the body
        // is the same absent value in both.
        for (const char *part : {"method", "url", "body"})
            QCOMPARE(seen.at(1).value(part), seen.at(0).value(part));
        // The key header is present, not empty, and equal to the one sent first.
        QVERIFY(!headersOf(seen.at(1)).value(keyHeader(service)).toString().isEmpty());
        QCOMPARE(headersOf(seen.at(1)).value(keyHeader(service)), headersOf(seen.at(0)).value(keyHeader(service)));
    }

    // A key stored with a line break (before keys were checked on saving)
    // would end its header and start another: nothing is sent, and the tool
    // says why.
    void storedKeyWithControlCharactersIsNotSent_data()
    {
        // key is what is stored; expected names the service in its display form.
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("service");
        QTest::addColumn<QVariantMap>("parameters");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        const auto row = [](const ToolCall &call, const char *what, const QString &key) {
            // The display names the refusal text uses, chosen by the row's service.
            const QString name = QString::fromLatin1(call.service) == QLatin1String("brave") ? QStringLiteral("Brave Search")
                : QString::fromLatin1(call.service) == QLatin1String("resend")               ? QStringLiteral("Resend")
                : QString::fromLatin1(call.service) == QLatin1String("firecrawl")            ? QStringLiteral("Firecrawl")
                                                                                             : QStringLiteral("Notion");
            // Tags name the service and which secret is stored.
            QTest::addRow("%s, %s", call.service, what)
                << QString::fromLatin1(call.tool) << QString::fromLatin1(call.service) << arguments(call.arguments) << key
                << QStringLiteral("Tool execution failed: The stored API key for %1 contains a line break or another "
                                  "control character, so it was not sent. Enter the key again in Integrations.")
                       .arg(name);
        };
        // The same secrets as a remote server's token is refused for.
        const QList<QPair<const char *, QString>> secrets = unusableSecrets();
        // The first secret from unusableSecrets is tried on every service, the rest only on
        // Brave's web search.
        for (const ToolCall &call : oneCallPerService)
            row(call, secrets.first().first, secrets.first().second);
        // The first entry of oneCallPerService is Brave's web search.
        const ToolCall &brave = oneCallPerService[0];
        for (const auto &[what, key] : secrets.mid(1))
            row(brave, what, key);
        // The local search's first request is the one refused.
        row({"brave_local_search", "brave", R"({"query": "coffee"})", ""}, "local search", QStringLiteral("key-1\r\nx: y"));
    }
    // Each row stores its unusable key, then checks the tool refuses it before any request.
    void storedKeyWithControlCharactersIsNotSent()
    {
        QFETCH(QString, tool);
        QFETCH(QString, service);
        QFETCH(QVariantMap, parameters);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        ToolRig rig;
        // Brave's key is stored under brave-search; the other services under their own names.
        const QString integration = service == QLatin1String("brave") ? QStringLiteral("brave-search") : service;
        QVERIFY(rig.keychain->saveAPIKey(key, integration));
        // The key reads back unchanged, so the refusal happens at sending time, not when saving.
        QCOMPARE(rig.keychain->getAPIKey(integration), std::optional<QString>(key));

        const LocalToolResult result = rig.run(tool, parameters);
        QCOMPARE(result.output, expected);
        // Nothing reached the fake, so the key never left the process.
        QVERIFY(fakes->of(service).requestsSoFar().isEmpty());
    }

    // What an answer may hold is bounded as it arrives and as it inflates:
    // up to the limit it is read, one byte past it the tool fails, and a
    // large answer is cut off rather than read to its end.
    void answerSizeIsBounded_data()
    {
        // read tells whether the answer must be read successfully or refused as too large.
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("service");
        QTest::addColumn<QVariantMap>("parameters");
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<bool>("read");
        // Rows follow ServiceClient's own limit, so they keep testing the edge if it changes.
        constexpr qint64 limit = ServiceClient::answerLimit;
        // 64 MiB, eight times the 8 MB limit named in answerTooLarge.
        constexpr qint64 large = 64 * 1024 * 1024;
        for (const ToolCall &call : oneCallPerService) {
            // Binds each answer to the call's first path and tags the row with service and case.
            const auto row = [&](const char *what, QJsonObject answer, bool read) {
                answer.insert("path", QString::fromLatin1(call.path));
                QTest::addRow("%s, %s", call.service, what) << QString::fromLatin1(call.tool) << QString::fromLatin1(call.service)
                                                            << arguments(call.arguments) << answer << read;
            };
            // padTo sets the answer's size; gzip false sends it plain, while rows that leave
            // compression on test the size after inflating.
            row("at the limit", {{"padTo", limit}, {"gzip", false}}, true);
            row("inflating to the limit", {{"padTo", limit}}, true);
            row("one byte over", {{"padTo", limit + 1}, {"gzip", false}}, false);
            // chunked sends no length up front, so the bound must hold while the body is still
            // arriving.
            row("one byte over, no length given", {{"padTo", limit + 1}, {"gzip", false}, {"chunked", true}}, false);
            row("inflating to one byte over", {{"padTo", limit + 1}}, false);
            // A 64 MiB answer must be cut off rather than read to its end.
            row("64 MiB", {{"padTo", large}, {"gzip", false}}, false);
            row("64 MiB, no length given", {{"padTo", large}, {"gzip", false}, {"chunked", true}}, false);
            row("inflating to 64 MiB", {{"padTo", large}}, false);
        }
    }
    void answerSizeIsBounded()
    {
        QFETCH(QString, tool);
        QFETCH(QString, service);
        QFETCH(QVariantMap, parameters);
        QFETCH(QJsonObject, answer);
        QFETCH(bool, read);
        // Binds the row's padded answer to the call's path before the rig runs the tool.
        QVERIFY(fakes->of(service).answer(answer));
        ToolRig rig;

        const LocalToolResult result = rig.run(tool, parameters);
        // Only the first 300 characters are shown on failure, since a readable answer may be close
        // to the limit in size.
        if (read)
            QVERIFY2(result.success, qPrintable(result.output.left(300)));
        else
            QCOMPARE(result.output, transportFailure(service, answerTooLarge));
    }

    // Half a megabyte of gzip that inflates to 512 MiB: refused without the
    // process ever holding much more than the limit.
    void compressionBombStaysSmallInMemory()
    {
        // Uses Brave's web search as the one call through the client.
        ToolRig rig;
        // 512 MiB inflated, sent gzipped as about half a megabyte.
        constexpr qint64 inflated = 512 * 1024 * 1024;
        QVERIFY(fakes->brave.answer({{"path", "/res/v1/web/search"}, {"padTo", inflated}}));
        // Peak before the run; the difference after it is how far the run raised the peak.
        const qint64 before = peakMemoryBytes();

        const LocalToolResult result = rig.run("brave_web_search", arguments(R"({"query": "acme"})"));
        const qint64 rise = peakMemoryBytes() - before;
        // With the 8 MB limit, eight times it is 64 MB, so the peak must rise by less than that;
        // the message gives the rise in MiB.
        QVERIFY2(rise < 8 * ServiceClient::answerLimit, qPrintable(QStringLiteral("peak rose by %1 MiB").arg(rise >> 20)));
        // The answer is refused with the same too-large text as the plain rows.
        QCOMPARE(result.output, transportFailure("brave", answerTooLarge));
    }

    // Each service's own text when its address cannot be formed; nothing is sent.
    void invalidServiceAddress_data()
    {
        // expected holds each service's own wording for an address it cannot form.
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("service");
        QTest::addColumn<QVariantMap>("parameters");
        QTest::addColumn<QString>("expected");
        for (const ToolCall &call : networkCalls) {
            const QString service = QString::fromLatin1(call.service);
            // Brave's text is the plain "Invalid URL"; the others name their service.
            const QString text = service == QLatin1String("brave") ? QStringLiteral("Invalid URL")
                : service == QLatin1String("firecrawl")             ? QStringLiteral("Invalid Firecrawl API URL")
                : service == QLatin1String("resend")                ? QStringLiteral("Invalid Resend API URL")
                                                                    : QStringLiteral("Invalid Notion API URL");
            // One row for each tool in networkCalls, named after the tool.
            QTest::newRow(call.tool) << QString::fromLatin1(call.tool) << service << arguments(call.arguments)
                                     << QStringLiteral("Tool execution failed: Tool execution failed: ") + text;
        }
    }
    void invalidServiceAddress()
    {
        QFETCH(QString, tool);
        QFETCH(QString, service);
        QFETCH(QVariantMap, parameters);
        QFETCH(QString, expected);
        ToolRig rig;
        ServiceFake &fake = fakes->of(service);
        // The fake gives the tool this string as its service address.
        fake.pointAt("not a url");
        const LocalToolResult result = rig.run(tool, parameters);
        // Pointed back before comparing, since a failing QCOMPARE returns at once and would leave
        // the address broken for later tests.
        fake.pointAtFake();
        QCOMPARE(result.output, expected);
        // Nothing reached the fake, so the tool stopped before sending.
        QVERIFY(fake.requestsSoFar().isEmpty());
    }

    void damagedCompression_data()
    {
        // One Brave and one Notion call, each to the path its answer is bound to.
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("service");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QVariantMap>("parameters");
        QTest::newRow("brave") << "brave_web_search" << "brave" << "/res/v1/web/search" << arguments(R"({"query": "a"})");
        QTest::newRow("notion") << "notion_get_user" << "notion" << "/v1/users/me" << QVariantMap();
    }
    void damagedCompression()
    {
        QFETCH(QString, tool);
        QFETCH(QString, service);
        QFETCH(QString, path);
        QFETCH(QVariantMap, parameters);
        ToolRig rig;
        // Plain text labelled as gzip: inflating it fails, and the client reports a damaged answer
        // rather than passing the raw bytes on.
        QVERIFY(fakes->of(service).answer({{"path", path},
                                           {"text", "{\"said\": \"gzip\"}"},
                                           {"gzip", false},
                                           {"headers", QJsonObject{{"content-encoding", "gzip"}}}}));
        // Brave wraps it as a network error; Notion passes it on with a single prefix.
        QCOMPARE(rig.run(tool, parameters).output,
                 transportFailure(service, QStringLiteral("The server's compressed answer is damaged.")));
    }

    // Two failures outside the services: a name the registry lacks, and an address where nothing
    // listens.
    void unknownToolAndUnreachableHost()
    {
        ToolRig rig;
        const LocalToolResult unknown = rig.run("weather_lookup", {});
        // An unknown name gives the registry's own text with no "Tool execution failed" prefix.
        QCOMPARE(unknown.output, QStringLiteral("Tool 'weather_lookup' not found"));

        // Nobody listens on the discard port of loopback.
        qputenv("LUMENQUAY_NOTION_URL", "http://127.0.0.1:9");
        // The environment variable is read when the tool runs, so setting it just before changes
        // where this call goes.
        const LocalToolResult refused = rig.run("notion_get_user", {});
        // Restored before comparing, so a failed comparison cannot leave later tests pointed at
        // the closed port.
        qputenv("LUMENQUAY_NOTION_URL", fakes->notion.peer().url().toString().toUtf8());
        // A refused connection gets its own text with a single prefix.
        QCOMPARE(refused.output, QStringLiteral("Tool execution failed: Could not connect to the server."));
    }
};

// Runs the tests under a QCoreApplication; nothing here needs a GUI.
QTEST_GUILESS_MAIN(ServiceToolsTest)
#include "tst_servicetools.moc"
