/*
 * Declares the decoded forms of Firecrawl replies and the three tools that produce text from them.
 * Each struct has a static read that fills it from a JsonReader, and the nested ones are read by
 * their parents: a scrape response holds a document, which holds metadata. Optional members stand
 * for keys the reply may leave out.
 */
#pragma once

#include "tools/servicetool.h"

#include <QList>

struct FirecrawlMetadata
{
    std::optional<QString> title;
    std::optional<QString> description;
    std::optional<QString> language;
    std::optional<QString> sourceURL;
    std::optional<qint64> statusCode;

    // Reads only keys of the metadata object itself; FirecrawlDocument::read calls it when that
    // object is present.
    static FirecrawlMetadata read(JsonReader &reader);
};

struct FirecrawlDocument
{
    std::optional<QString> url;
    std::optional<QString> markdown;
    std::optional<QString> html;
    std::optional<QString> rawHtml;
    std::optional<QStringList> links;
    std::optional<QString> screenshot;
    std::optional<FirecrawlMetadata> metadata;

    static FirecrawlDocument read(JsonReader &reader);
};

struct FirecrawlScrapeResponse
{
    // Defaults to false, but read always sets it from a required field.
    bool success = false;
    std::optional<FirecrawlDocument> data;
    std::optional<QString> error;
    std::optional<QString> warning;

    static FirecrawlScrapeResponse read(JsonReader &reader);
};

struct FirecrawlMapResponse
{
    bool success = false;
    // Empty when the reply has no links key, which performMap reports as "No links found".
    std::optional<QStringList> links;
    std::optional<QString> error;

    static FirecrawlMapResponse read(JsonReader &reader);
};

struct FirecrawlSearchResult
{
    // The only member that is not optional, because read requires url for each hit.
    QString url;
    std::optional<QString> title;
    std::optional<QString> description;
    std::optional<QString> markdown;

    static FirecrawlSearchResult read(JsonReader &reader);
};

struct FirecrawlSearchResponse
{
    bool success = false;
    // Stays empty when the reply has no data key; an empty list is kept as a distinct case.
    std::optional<QList<FirecrawlSearchResult>> data;
    std::optional<QString> error;

    static FirecrawlSearchResponse read(JsonReader &reader);
};

// The content of one page.
class FirecrawlScrapeTool : public ServiceTool
{
public:
    explicit FirecrawlScrapeTool(std::shared_ptr<ServiceClient> client);
    QFuture<LocalToolResult> execute(const QVariantMap &parameters, const std::optional<QString> &apiKey) override;

private:
    // Takes a key that execute has already checked and yields the formatted scrape text, or fails
    // the future with the error raised by post or by the success check.
    QFuture<QString> performScrape(const QString &url, const QVariantMap &parameters, const QString &apiKey);
};

// The URLs of a site.
class FirecrawlMapTool : public ServiceTool
{
public:
    explicit FirecrawlMapTool(std::shared_ptr<ServiceClient> client);
    QFuture<LocalToolResult> execute(const QVariantMap &parameters, const std::optional<QString> &apiKey) override;

private:
    // Takes a key that execute has already checked and yields the count header followed by one URL
    // per line.
    QFuture<QString> performMap(const QString &url, const QVariantMap &parameters, const QString &apiKey);
};

// A web search, optionally with each hit's page content.
class FirecrawlSearchTool : public ServiceTool
{
public:
    explicit FirecrawlSearchTool(std::shared_ptr<ServiceClient> client);
    QFuture<LocalToolResult> execute(const QVariantMap &parameters, const std::optional<QString> &apiKey) override;

private:
    // Takes a key that execute has already checked and yields the numbered hit blocks under a
    // header that repeats the query.
    QFuture<QString> performSearch(const QString &query, const QVariantMap &parameters, const QString &apiKey);
};
