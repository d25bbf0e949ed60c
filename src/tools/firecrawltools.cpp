/*
 * Implements three Firecrawl tools: scrape one page, map a site's URLs, and search the web. Each
 * execute checks the key and one required argument inside run, then builds a JSON body from
 * whichever optional parameters are present. The body is posted through the shared ServiceClient,
 * and the reply is decoded with the matching read function and turned into labelled text. The
 * helper post turns an invalid URL, a transport error or an error status into an exception before
 * any decoding. throwUnlessSucceeded then rejects replies whose success flag is false.
 */
#include "tools/firecrawltools.h"

#include "agent/localtoolerror.h"
#include "tools/serviceerror.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
// The default format when the caller gives no formats, and the single format requested for each
// hit when search asks for content.
const QString markdownFormat = QStringLiteral("markdown");

// One POST to the Firecrawl API; the body when the status lets it through.
QFuture<QByteArray> post(ServiceClient &client, const QString &path, const QJsonObject &body, const QString &apiKey,
                         bool rateLimitHasItsOwnText)
{
    // The URL is resolved by client.url before the body is serialised. A failure throws right
    // away, before any request is sent, instead of failing the returned future.
    ServiceRequest request;
    request.service = ToolService::firecrawl;
    request.method = "POST";
    request.path = path;
    request.apiKey = apiKey;
    if (!client.url(request))
        throw LocalToolError::executionFailed(QStringLiteral("Invalid Firecrawl API URL"));
    request.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    // The checks run in a fixed order: invalid URL, then transport error, then HTTP status. Any
    // status below 400, including redirects, passes the raw body on to the caller's decoder.
    return client.send(request).then([rateLimitHasItsOwnText](const ServiceReply &reply) {
        if (reply.invalidUrl)
            throw LocalToolError::executionFailed(QStringLiteral("Invalid Firecrawl API URL"));
        if (reply.transportError)
            throw ServiceError(*reply.transportError);
        // Only scrape passes true. So a 429 from scrape reads "Firecrawl API rate limit exceeded",
        // while map and search report "Firecrawl API error: 429" through the next check.
        if (rateLimitHasItsOwnText && reply.status == 429)
            throw LocalToolError::executionFailed(QStringLiteral("Firecrawl API rate limit exceeded"));
        if (reply.status >= 400)
            throw LocalToolError::executionFailed(QStringLiteral("Firecrawl API error: ")
                                                  + QString::number(reply.status));
        return reply.body;
    });
}

// Works on any response type with a success flag and an optional error text. If success is false
// and no error was sent, the message is "Unknown error".
template <typename Response>
void throwUnlessSucceeded(const Response &response)
{
    if (!response.success)
        throw LocalToolError::executionFailed(response.error.value_or(QStringLiteral("Unknown error")));
}

// The same list is sent in the request body and later drives scrapeText, so the sections come out
// in the order the caller asked for them.
QStringList formatsOf(const QVariantMap &parameters)
{
    return ToolArguments::textList(parameters, QStringLiteral("formats")).value_or(QStringList{markdownFormat});
}

// Walks the requested formats in order. It adds a labelled section only when the document holds
// that field; unknown format names and absent fields are skipped without notice. A format listed
// twice yields its section twice. For example, formats html then markdown, both present, gives the
// HTML section, a blank line, then the Markdown section.
QString scrapeText(const FirecrawlScrapeResponse &response, const QStringList &formats)
{
    // A reply with no data object gets its own text, different from the "No content available"
    // used when data exists but nothing printable was found.
    if (!response.data)
        return QStringLiteral("No content retrieved");
    const FirecrawlDocument &document = *response.data;
    QStringList sections;
    for (const QString &format : formats) {
        if (format == QLatin1String("markdown") && document.markdown)
            sections.append(QStringLiteral("**Markdown Content:**\n") + *document.markdown);
        else if (format == QLatin1String("html") && document.html)
            sections.append(QStringLiteral("**HTML Content:**\n") + *document.html);
        else if (format == QLatin1String("rawHtml") && document.rawHtml)
            sections.append(QStringLiteral("**Raw HTML Content:**\n") + *document.rawHtml);
        else if (format == QLatin1String("links") && document.links)
            sections.append(QStringLiteral("**Links:**\n") + document.links->join(QLatin1Char('\n')));
        else if (format == QLatin1String("screenshot") && document.screenshot)
            sections.append(QStringLiteral("**Screenshot:** ") + *document.screenshot);
    }
    QString text = sections.join(QStringLiteral("\n\n"));

    // The metadata block is prepended only if at least one of title, description or statusCode is
    // present. language and sourceURL are parsed but never printed. With metadata but no sections,
    // the text ends in the two separator newlines.
    if (document.metadata) {
        QStringList lines;
        if (document.metadata->title)
            lines.append(QStringLiteral("Title: ") + *document.metadata->title);
        if (document.metadata->description)
            lines.append(QStringLiteral("Description: ") + *document.metadata->description);
        if (document.metadata->statusCode)
            lines.append(QStringLiteral("Status Code: ") + QString::number(*document.metadata->statusCode));
        if (!lines.isEmpty())
            text = QStringLiteral("**Metadata:**\n") + lines.join(QLatin1Char('\n')) + QStringLiteral("\n\n") + text;
    }
    // text is empty only when no requested format matched and no metadata line was written.
    return text.isEmpty() ? QStringLiteral("No content available") : text;
}
} // namespace

// Each field is read as optional, so a missing key leaves that member empty instead of failing the
// decode.
FirecrawlMetadata FirecrawlMetadata::read(JsonReader &reader)
{
    FirecrawlMetadata metadata;
    metadata.title = reader.optionalString(QStringLiteral("title"));
    metadata.description = reader.optionalString(QStringLiteral("description"));
    metadata.language = reader.optionalString(QStringLiteral("language"));
    metadata.sourceURL = reader.optionalString(QStringLiteral("sourceURL"));
    metadata.statusCode = reader.optionalInt64(QStringLiteral("statusCode"));
    return metadata;
}

FirecrawlDocument FirecrawlDocument::read(JsonReader &reader)
{
    FirecrawlDocument document;
    document.url = reader.optionalString(QStringLiteral("url"));
    document.markdown = reader.optionalString(QStringLiteral("markdown"));
    document.html = reader.optionalString(QStringLiteral("html"));
    document.rawHtml = reader.optionalString(QStringLiteral("rawHtml"));
    document.links = reader.optionalStringList(QStringLiteral("links"));
    document.screenshot = reader.optionalString(QStringLiteral("screenshot"));
    // The nested metadata object is decoded only when the key is present, so document.metadata
    // stays empty otherwise.
    if (std::optional<JsonReader> metadata = reader.optionalObject(QStringLiteral("metadata")))
        document.metadata = FirecrawlMetadata::read(*metadata);
    return document;
}

FirecrawlScrapeResponse FirecrawlScrapeResponse::read(JsonReader &reader)
{
    FirecrawlScrapeResponse response;
    // success is read as required, unlike every other field here. The data object is decoded only
    // when present.
    response.success = reader.requiredBool(QStringLiteral("success"));
    if (std::optional<JsonReader> data = reader.optionalObject(QStringLiteral("data")))
        response.data = FirecrawlDocument::read(*data);
    response.error = reader.optionalString(QStringLiteral("error"));
    response.warning = reader.optionalString(QStringLiteral("warning"));
    return response;
}

FirecrawlMapResponse FirecrawlMapResponse::read(JsonReader &reader)
{
    FirecrawlMapResponse response;
    response.success = reader.requiredBool(QStringLiteral("success"));
    response.links = reader.optionalStringList(QStringLiteral("links"));
    response.error = reader.optionalString(QStringLiteral("error"));
    return response;
}

FirecrawlSearchResult FirecrawlSearchResult::read(JsonReader &reader)
{
    FirecrawlSearchResult result;
    result.url = reader.requiredString(QStringLiteral("url"));
    result.title = reader.optionalString(QStringLiteral("title"));
    result.description = reader.optionalString(QStringLiteral("description"));
    result.markdown = reader.optionalString(QStringLiteral("markdown"));
    return result;
}

FirecrawlSearchResponse FirecrawlSearchResponse::read(JsonReader &reader)
{
    FirecrawlSearchResponse response;
    response.success = reader.requiredBool(QStringLiteral("success"));
    // Every element of data is decoded as a search hit. Because each hit requires url, a single
    // hit without one affects the whole decode.
    if (std::optional<QList<JsonReader>> data = reader.optionalObjectList(QStringLiteral("data"))) {
        QList<FirecrawlSearchResult> results;
        for (JsonReader &hit : *data)
            results.append(FirecrawlSearchResult::read(hit));
        response.data = results;
    }
    response.error = reader.optionalString(QStringLiteral("error"));
    return response;
}

// The first list holds url, which execute reads as required. The second holds formats,
// onlyMainContent, waitFor and timeout, which performScrape reads only when they are present.
FirecrawlScrapeTool::FirecrawlScrapeTool(std::shared_ptr<ServiceClient> client)
    : ServiceTool(std::move(client), QStringLiteral("firecrawl_scrape"), QStringLiteral("Firecrawl Scrape"),
                  QStringLiteral("Scrape content from a single URL with advanced options.\n\n"
                                 "**Best for:** Single page content extraction, when you know exactly which page "
                                 "contains the information.\n"
                                 "**Not recommended for:** Multiple pages (use batch_scrape), unknown page (use "
                                 "search), structured data (use extract).\n"
                                 "**Returns:** Markdown, HTML, or other formats as specified."),
                  {QStringLiteral("url")},
                  {QStringLiteral("formats"), QStringLiteral("onlyMainContent"), QStringLiteral("waitFor"),
                   QStringLiteral("timeout")})
{
}

QFuture<LocalToolResult> FirecrawlScrapeTool::execute(const QVariantMap &parameters,
                                                      const std::optional<QString> &apiKey)
{
    // The key is checked before url is read. Both checks run inside run, so their failures go
    // through the same path as errors raised while the request is being built.
    return run([&] {
        const QString key = requireKey(apiKey);
        const QString url = ToolArguments::requiredText(parameters, QStringLiteral("url"));
        return performScrape(url, parameters, key);
    });
}

QFuture<QString> FirecrawlScrapeTool::performScrape(const QString &url, const QVariantMap &parameters,
                                                    const QString &apiKey)
{
    // formats is worked out once and captured by value in the continuation. This keeps the
    // sections that are printed matched to the formats that were requested.
    const QStringList formats = formatsOf(parameters);
    QJsonObject body{{QStringLiteral("url"), url}, {QStringLiteral("formats"), QJsonArray::fromStringList(formats)}};
    // Optional settings are added to the body only when given, so absent ones are left out of the
    // request entirely.
    if (const auto onlyMainContent = ToolArguments::boolean(parameters, QStringLiteral("onlyMainContent")))
        body.insert(QStringLiteral("onlyMainContent"), *onlyMainContent);
    if (const auto waitFor = ToolArguments::integer(parameters, QStringLiteral("waitFor")))
        body.insert(QStringLiteral("waitFor"), *waitFor);
    if (const auto timeout = ToolArguments::integer(parameters, QStringLiteral("timeout")))
        body.insert(QStringLiteral("timeout"), *timeout);

    // This is the only caller that asks post for the separate rate-limit message.
    return post(client(), QStringLiteral("/v1/scrape"), body, apiKey, true).then([formats](const QByteArray &answer) {
        // Decoding comes before the success check, so a body that cannot be decoded fails here
        // first.
        const FirecrawlScrapeResponse response = decode(answer, &FirecrawlScrapeResponse::read);
        throwUnlessSucceeded(response);
        return scrapeText(response, formats);
    });
}

// The first list holds url; the second holds search and limit, which performMap sends only when
// present.
FirecrawlMapTool::FirecrawlMapTool(std::shared_ptr<ServiceClient> client)
    : ServiceTool(std::move(client), QStringLiteral("firecrawl_map"), QStringLiteral("Firecrawl Map"),
                  QStringLiteral("Map a website to discover all indexed URLs on the site.\n\n"
                                 "**Best for:** Discovering URLs on a website before deciding what to scrape; finding "
                                 "specific sections of a website.\n"
                                 "**Returns:** Array of URLs found on the site."),
                  {QStringLiteral("url")}, {QStringLiteral("search"), QStringLiteral("limit")})
{
}

QFuture<LocalToolResult> FirecrawlMapTool::execute(const QVariantMap &parameters, const std::optional<QString> &apiKey)
{
    return run([&] {
        const QString key = requireKey(apiKey);
        const QString url = ToolArguments::requiredText(parameters, QStringLiteral("url"));
        return performMap(url, parameters, key);
    });
}

QFuture<QString> FirecrawlMapTool::performMap(const QString &url, const QVariantMap &parameters,
                                              const QString &apiKey)
{
    // Only url is always sent; search and limit are added when the caller supplies them.
    QJsonObject body{{QStringLiteral("url"), url}};
    if (const auto search = ToolArguments::text(parameters, QStringLiteral("search")))
        body.insert(QStringLiteral("search"), *search);
    if (const auto limit = ToolArguments::integer(parameters, QStringLiteral("limit")))
        body.insert(QStringLiteral("limit"), *limit);

    return post(client(), QStringLiteral("/v1/map"), body, apiKey, false).then([](const QByteArray &answer) {
        const FirecrawlMapResponse response = decode(answer, &FirecrawlMapResponse::read);
        throwUnlessSucceeded(response);
        // A reply without links gives "No links found". An empty list instead prints the header
        // with a count of 0 and nothing after it.
        if (!response.links)
            return QStringLiteral("No links found");
        return QStringLiteral("**Discovered URLs (") + QString::number(response.links->size())
            + QStringLiteral("):**\n") + response.links->join(QLatin1Char('\n'));
    });
}

// The first list holds query; the second holds limit, lang, country and includeContent, which
// performSearch reads when present.
FirecrawlSearchTool::FirecrawlSearchTool(std::shared_ptr<ServiceClient> client)
    : ServiceTool(std::move(client), QStringLiteral("firecrawl_search"), QStringLiteral("Firecrawl Search"),
                  QStringLiteral("Search the web and optionally extract content from search results.\n\n"
                                 "**Best for:** Finding specific information across multiple websites, when you "
                                 "don't know which website has the information.\n"
                                 "**Returns:** Array of search results with optional scraped content."),
                  {QStringLiteral("query")},
                  {QStringLiteral("limit"), QStringLiteral("lang"), QStringLiteral("country"),
                   QStringLiteral("includeContent")})
{
}

QFuture<LocalToolResult> FirecrawlSearchTool::execute(const QVariantMap &parameters,
                                                      const std::optional<QString> &apiKey)
{
    return run([&] {
        const QString key = requireKey(apiKey);
        const QString query = ToolArguments::requiredText(parameters, QStringLiteral("query"));
        return performSearch(query, parameters, key);
    });
}

QFuture<QString> FirecrawlSearchTool::performSearch(const QString &query, const QVariantMap &parameters,
                                                    const QString &apiKey)
{
    QJsonObject body{{QStringLiteral("query"), query}};
    if (const auto limit = ToolArguments::integer(parameters, QStringLiteral("limit")))
        body.insert(QStringLiteral("limit"), *limit);
    if (const auto lang = ToolArguments::text(parameters, QStringLiteral("lang")))
        body.insert(QStringLiteral("lang"), *lang);
    if (const auto country = ToolArguments::text(parameters, QStringLiteral("country")))
        body.insert(QStringLiteral("country"), *country);
    // This compares an optional bool with true, so both an absent flag and false leave out
    // scrapeOptions. Only an explicit true asks for main-content markdown for each hit.
    if (ToolArguments::boolean(parameters, QStringLiteral("includeContent")) == true)
        body.insert(QStringLiteral("scrapeOptions"),
                    QJsonObject{{QStringLiteral("formats"), QJsonArray{markdownFormat}},
                                {QStringLiteral("onlyMainContent"), true}});

    // query is captured by value so the result header can repeat it after the request finishes.
    return post(client(), QStringLiteral("/v1/search"), body, apiKey, false).then([query](const QByteArray &answer) {
        const FirecrawlSearchResponse response = decode(answer, &FirecrawlSearchResponse::read);
        throwUnlessSucceeded(response);
        // A missing data list gives this text. An empty list still prints a header reading "(0
        // results)".
        if (!response.data)
            return QStringLiteral("No search results found");
        QStringList blocks;
        // Hits are numbered from 1 in reply order. Each block ends in a newline, and joining with
        // a further newline leaves a blank line between hits.
        for (qsizetype i = 0; i < response.data->size(); ++i) {
            const FirecrawlSearchResult &hit = response.data->at(i);
            // A hit without a title is shown as "No title"; its URL is always printed because read
            // requires it.
            QString block = QString::number(i + 1) + QStringLiteral(". **") + hit.title.value_or(QStringLiteral("No title"))
                + QStringLiteral("**\n");
            block += QStringLiteral("   URL: ") + hit.url + QLatin1Char('\n');
            if (hit.description)
                block += QStringLiteral("   Description: ") + *hit.description + QLatin1Char('\n');
            if (hit.markdown) {
                bool cut = false;
                // The content is cut to 200 with ToolText::graphemePrefix, and "..." is added only
                // when cut comes back true.
                const QString content = ToolText::graphemePrefix(*hit.markdown, 200, &cut);
                block += QStringLiteral("   Content: ") + content + (cut ? QStringLiteral("...") : QString())
                    + QLatin1Char('\n');
            }
            blocks.append(block);
        }
        // For example, query rust with two hits gives "**Search Results for 'rust' (2
        // results):**", a blank line, then both numbered blocks.
        return QStringLiteral("**Search Results for '") + query + QStringLiteral("' (")
            + QString::number(response.data->size()) + QStringLiteral(" results):**\n\n") + blocks.join(QLatin1Char('\n'));
    });
}
