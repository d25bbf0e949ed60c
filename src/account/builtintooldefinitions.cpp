// The agent's whole knowledge of the built-in tools: name, description and a
// JSON Schema of the parameters, as the backend receives them.
#include "account/integrationsconfig.h"

#include "platform/console.h"

#include <QJsonArray>
#include <initializer_list>
#include <utility>

namespace {
using Parameter = std::pair<const char *, QJsonObject>;

// Builds one property schema: type and description first, then each extra pair inserted in order,
// so an extra named "type" or "description" would replace those. E.g. parameter("integer", "n",
// {{"minimum", 1}}) gives {"type":"integer","description":"n","minimum":1}.
QJsonObject parameter(const char *type, const QString &description, std::initializer_list<std::pair<const char *, QJsonValue>> extra = {})
{
    QJsonObject schema{{QStringLiteral("type"), QString::fromLatin1(type)}, {QStringLiteral("description"), description}};
    for (const auto &[key, value] : extra)
        schema.insert(QString::fromLatin1(key), value);
    return schema;
}

// Overload for literal descriptions, decoded as UTF-8; names and keys elsewhere go through
// Latin-1, so only description texts may hold non-ASCII characters such as the emoji examples.
QJsonObject parameter(const char *type, const char *description, std::initializer_list<std::pair<const char *, QJsonValue>> extra = {})
{
    return parameter(type, QString::fromUtf8(description), extra);
}

// Turns names or enum values into a JSON array of strings in the given order; an empty list gives
// [].
QJsonArray strings(std::initializer_list<const char *> texts)
{
    QJsonArray array;
    for (const char *text : texts)
        array.append(QString::fromUtf8(text));
    return array;
}

// Only the first four tools close their schema to other arguments.
enum class Extra { allowed, forbidden };

// Wraps the parameters into {name, description, parameters}, where parameters is an object schema
// with properties, required and, only for Extra::forbidden, additionalProperties false. A repeated
// parameter key would keep the last schema, since QJsonObject::insert replaces.
QJsonObject definition(const char *name, const char *description, std::initializer_list<Parameter> parameters,
                       std::initializer_list<const char *> required, Extra extra = Extra::allowed)
{
    QJsonObject properties;
    for (const auto &[key, schema] : parameters)
        properties.insert(QString::fromLatin1(key), schema);
    // "required" is always present, as [] for tools that need no argument.
    QJsonObject schema{
        {QStringLiteral("type"), QStringLiteral("object")},
        {QStringLiteral("properties"), properties},
        {QStringLiteral("required"), strings(required)},
    };
    if (extra == Extra::forbidden)
        schema.insert(QStringLiteral("additionalProperties"), false);
    return QJsonObject{
        {QStringLiteral("name"), QString::fromLatin1(name)},
        {QStringLiteral("description"), QString::fromUtf8(description)},
        {QStringLiteral("parameters"), schema},
    };
}

// Shared item schemas for arrays of strings and of objects, built once and reused by several
// definitions.
const QJsonObject stringItems{{QStringLiteral("type"), QStringLiteral("string")}};
const QJsonObject objectItems{{QStringLiteral("type"), QStringLiteral("object")}};

// A chain of exact, case-sensitive name comparisons. Each branch rebuilds its definition on every
// call, so nothing is cached, and an identifier matching no branch falls through to nullopt.
std::optional<QJsonObject> builtInDefinition(const QString &identifier)
{
    // Only query is required; count is bounded from 1 to 20 with default 10, offset is at least 0,
    // and arguments not listed are rejected.
    if (identifier == QLatin1String("brave_web_search"))
        return definition(
            "brave_web_search",
            "Search the web for current information, news, and general knowledge. Use this when you need up-to-date information from the internet.",
            {
                {"query", parameter("string", "The search query to look for on the web")},
                {"count", parameter("integer", "Number of results to return (1-20, default: 10)",
                                    {{"minimum", 1}, {"maximum", 20}, {"default", 10}})},
                {"offset", parameter("integer", "Number of results to skip for pagination (default: 0)",
                                     {{"minimum", 0}, {"default", 0}})},
            },
            {"query"}, Extra::forbidden);
    // Same shape as the web search minus offset, with a default of 5 results.
    if (identifier == QLatin1String("brave_local_search"))
        return definition(
            "brave_local_search",
            "Search for local businesses, places, restaurants, and services with details like address, phone, hours, and ratings.",
            {
                {"query", parameter("string", "Local search query (e.g., 'coffee shops near me', 'restaurants in San Francisco')")},
                {"count", parameter("integer", "Number of local results to return (1-20, default: 5)",
                                    {{"minimum", 1}, {"maximum", 20}, {"default", 5}})},
            },
            {"query"}, Extra::forbidden);
    // formats is an array whose items are limited to five string values by an inline item schema
    // with an enum; the millisecond fields carry no bounds or defaults.
    if (identifier == QLatin1String("firecrawl_scrape"))
        return definition(
            "firecrawl_scrape",
            "Scrape content from a single URL with advanced options. Best for single page content extraction when you know exactly which page contains the information.",
            {
                {"url", parameter("string", "The URL to scrape")},
                {"formats", parameter("array", "Content formats to extract (default: ['markdown'])",
                                      {{"items", QJsonObject{{QStringLiteral("type"), QStringLiteral("string")},
                                                             {QStringLiteral("enum"),
                                                              strings({"markdown", "html", "rawHtml", "screenshot", "links"})}}}})},
                {"onlyMainContent", parameter("boolean", "Extract only the main content, filtering out navigation, footers, etc.")},
                {"waitFor", parameter("integer", "Time in milliseconds to wait for dynamic content to load")},
                {"timeout", parameter("integer", "Maximum time in milliseconds to wait for the page to load")},
            },
            {"url"}, Extra::forbidden);
    // Only url is required; search and limit are optional and have no bounds. This is the last
    // definition that forbids extra arguments.
    if (identifier == QLatin1String("firecrawl_map"))
        return definition(
            "firecrawl_map",
            "Map a website to discover all indexed URLs on the site. Best for discovering URLs on a website before deciding what to scrape.",
            {
                {"url", parameter("string", "Starting URL for URL discovery")},
                {"search", parameter("string", "Optional search term to filter URLs")},
                {"limit", parameter("integer", "Maximum number of URLs to return")},
            },
            {"url"}, Extra::forbidden);
    // The first definition without Extra::forbidden, so from here on arguments not listed still
    // pass the schema.
    if (identifier == QLatin1String("firecrawl_search"))
        return definition(
            "firecrawl_search",
            "Search the web and return clean, formatted content with Firecrawl's advanced search capabilities.",
            {
                {"query", parameter("string", "The search query to find relevant content")},
                {"limit", parameter("integer", "Maximum number of results to return", {{"default", 10}})},
            },
            {"query"});
    // The filter description is a raw string literal, so the quotes of its JSON example need no
    // escaping; "max 100" appears only in text, with no maximum keyword.
    if (identifier == QLatin1String("notion_search"))
        return definition(
            "notion_search", "Search for pages and databases in Notion by title.",
            {
                {"query", parameter("string", "Search query to find pages and databases")},
                {"filter", parameter("object", R"(Filter criteria (e.g., {"value": "page", "property": "object"}))")},
                {"sort", parameter("object", "Sort criteria")},
                {"page_size", parameter("integer", "Number of results to return (max 100)", {{"default", 10}})},
            },
            {"query"});
    // filter_properties is one comma-separated string, not an array.
    if (identifier == QLatin1String("notion_get_page"))
        return definition(
            "notion_get_page", "Retrieve detailed information about a specific Notion page by its ID.",
            {
                {"page_id", parameter("string", "The ID of the Notion page to retrieve")},
                {"filter_properties", parameter("string", "Comma-separated list of property IDs to filter")},
            },
            {"page_id"});
    // The single property database_id is also the single required argument.
    if (identifier == QLatin1String("notion_get_database"))
        return definition(
            "notion_get_database", "Retrieve schema and metadata for a specific Notion database by its ID.",
            {
                {"database_id", parameter("string", "The ID of the Notion database to retrieve")},
            },
            {"database_id"});
    // sorts is an array with no item schema, unlike content_blocks and blocks, which use
    // objectItems.
    if (identifier == QLatin1String("notion_query_database"))
        return definition(
            "notion_query_database", "Query a Notion database to retrieve pages that match specified criteria.",
            {
                {"database_id", parameter("string", "The ID of the Notion database to query")},
                {"filter", parameter("object", "Filter criteria to apply to the query")},
                {"sorts", parameter("array", "Array of sort criteria objects")},
                {"page_size", parameter("integer", "Number of results to return (max 100)", {{"default", 10}})},
                {"start_cursor", parameter("string", "Cursor for pagination")},
            },
            {"database_id"});
    // The empty required list lets a call with no arguments pass the schema.
    if (identifier == QLatin1String("notion_get_user"))
        return definition(
            "notion_get_user", "Retrieve information about the current bot user or a specific user.",
            {
                {"user_id", parameter("string", "Optional: ID of specific user to retrieve (omit for current bot user)")},
            },
            {});
    // Only title is required; parent_page_id and database_id are both optional, and the schema
    // holds no rule linking the two.
    if (identifier == QLatin1String("notion_create_page"))
        return definition(
            "notion_create_page", "Create a new page in Notion under a specified parent page or in a database.",
            {
                {"parent_page_id", parameter("string", "Optional: The ID of the parent page where this new page will be created")},
                {"database_id", parameter("string", "Optional: The ID of the database where this new page will be created (alternative to parent_page_id)")},
                {"title", parameter("string", "The title of the new page")},
                {"content_blocks", parameter("array", "Optional: Array of block objects to add as page content",
                                             {{"items", objectItems}})},
                {"icon_emoji", parameter("string", "Optional: Emoji to use as page icon (e.g., '📄', '💼')")},
                {"cover_url", parameter("string", "Optional: URL for page cover image")},
            },
            {"title"});
    // page_id is required and every other field is optional; properties is a free-form object.
    if (identifier == QLatin1String("notion_update_page"))
        return definition(
            "notion_update_page", "Update properties of an existing Notion page.",
            {
                {"page_id", parameter("string", "The ID of the page to update")},
                {"title", parameter("string", "Optional: New title for the page")},
                {"archived", parameter("boolean", "Optional: Set to true to archive, false to unarchive")},
                {"icon_emoji", parameter("string", "Optional: New emoji icon for the page")},
                {"cover_url", parameter("string", "Optional: New cover image URL")},
                {"properties", parameter("object", "Optional: Custom properties to update")},
            },
            {"page_id"});
    // Both arguments, page_id and comment_text, are required.
    if (identifier == QLatin1String("notion_create_comment"))
        return definition(
            "notion_create_comment", "Add a comment to a Notion page for collaboration and feedback.",
            {
                {"page_id", parameter("string", "The ID of the page to comment on")},
                {"comment_text", parameter("string", "The text content of the comment")},
            },
            {"page_id", "comment_text"});
    // The target here is block_id, which may name a page or a block, rather than page_id.
    if (identifier == QLatin1String("notion_get_comments"))
        return definition(
            "notion_get_comments", "Retrieve all comments from a Notion page or block.",
            {
                {"block_id", parameter("string", "The ID of the page or block to get comments from")},
                {"start_cursor", parameter("string", "Cursor for pagination")},
                {"page_size", parameter("integer", "Number of comments to return (max 100)", {{"default", 10}})},
            },
            {"block_id"});
    // blocks is required alongside page_id, and its items use objectItems.
    if (identifier == QLatin1String("notion_add_block"))
        return definition(
            "notion_add_block", "Add content blocks (paragraphs, lists, etc.) to a Notion page.",
            {
                {"page_id", parameter("string", "The ID of the page to add blocks to")},
                {"blocks", parameter("array", "Array of block objects to add", {{"items", objectItems}})},
                {"after_block_id", parameter("string", "Optional: ID of block to insert new blocks after")},
            },
            {"page_id", "blocks"});
    // Both arguments are optional, and page_size has no default, unlike the other listing tools.
    if (identifier == QLatin1String("notion_list_users"))
        return definition(
            "notion_list_users", "List all users in the Notion workspace.",
            {
                {"start_cursor", parameter("string", "Optional: Cursor for pagination")},
                {"page_size", parameter("integer", "Optional: Number of users to return (max 100)")},
            },
            {});
    // to is a single string, while cc, bcc and reply_to are arrays of strings; to, subject and
    // text are required.
    if (identifier == QLatin1String("resend_send_email"))
        return definition(
            "resend_send_email",
            "Send professional emails using Resend with support for HTML content, scheduling, and advanced delivery options.",
            {
                {"to", parameter("string", "Recipient email address")},
                {"subject", parameter("string", "Email subject line")},
                {"text", parameter("string", "Plain text email content")},
                {"from", parameter("string", "Optional: Sender email address (uses configured default if not provided)")},
                {"html", parameter("string", "Optional: HTML email content")},
                {"cc", parameter("array", "Optional: CC email addresses", {{"items", stringItems}})},
                {"bcc", parameter("array", "Optional: BCC email addresses", {{"items", stringItems}})},
                {"reply_to", parameter("array", "Optional: Reply-to email addresses", {{"items", stringItems}})},
                {"scheduled_at", parameter("string", "Optional: Schedule email delivery (natural language format like 'tomorrow at 10am')")},
            },
            {"to", "subject", "text"});
    // template_type is limited to five values by an enum passed through parameter's extra pairs.
    if (identifier == QLatin1String("resend_email_templates"))
        return definition(
            "resend_email_templates", "Get pre-built email templates for common sales and business scenarios.",
            {
                {"template_type", parameter("string", "Type of email template to retrieve",
                                            {{"enum", strings({"follow_up", "meeting", "proposal", "thank_you", "introduction"})}})},
            },
            {"template_type"});
    // No branch matched, so there is no definition.
    return std::nullopt;
}
} // namespace

// Performs the same lookup and prints a console warning naming the identifier when nothing
// matches; the caller still receives nullopt and must handle it.
std::optional<QJsonObject> IntegrationsConfig::toolDefinition(const QString &identifier)
{
    std::optional<QJsonObject> found = builtInDefinition(identifier);
    if (!found)
        Console::print(QStringLiteral("⚠️ Unknown tool identifier: ") + identifier);
    return found;
}
