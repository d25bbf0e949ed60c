/*
 * Turns agent tool calls into read-only Notion API requests and renders each decoded reply as
 * Markdown-style text for the agent. Every execute method goes through runNotion, which checks the
 * key and the one required argument before handing them to a per-tool method. That method builds a
 * path, query pairs and an optional JSON body, sends them with notionCall, and in a continuation
 * decodes the bytes into the records of notionrecords. The anonymous-namespace helpers then lay
 * those records out as numbered rows. The tools share no state beyond the client the base class
 * holds, and every placeholder for a missing value comes from `na`.
 */
#include "tools/notionreadtools.h"

#include "agent/localtoolerror.h"
#include "tools/serviceerror.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {
// Placeholder printed wherever an optional field was absent from the reply, so a missing value and
// an empty one look different in the output.
const QString na = QStringLiteral("N/A");

// Every row ends in a newline and values are inserted as they are, with no escaping, so Markdown
// characters in a value reach the output.
QString row(const QString &label, const QString &value) { return label + value + QLatin1Char('\n'); }

// Gives an empty string unless hasMore holds exactly true. An absent flag and false both add
// nothing. With hasMore true and cursor "abc" the note reads "\n\n*More results available. Use
// start_cursor: abc for pagination.*", and without a cursor "N/A" is shown in its place.
QString paginationNote(const QString &what, const std::optional<bool> &hasMore, const std::optional<QString> &cursor)
{
    // Comparing an optional<bool> with true is false when the optional is empty, so a reply
    // without has_more never produces a note.
    if (hasMore != true)
        return {};
    return QStringLiteral("\n\n*More ") + what + QStringLiteral(" available. Use start_cursor: ") + cursor.value_or(na)
        + QStringLiteral(" for pagination.*");
}

// position is zero-based, as numberedRows supplies it, and is shown one-based: index 0 produces
// "1. **<id>**".
QString searchRow(const NotionSearchResult &result, int position)
{
    QString text = QString::number(position + 1) + QStringLiteral(". **") + result.id + QStringLiteral("**\n");
    text += row(QStringLiteral("   Type: "), result.object);
    text += row(QStringLiteral("   URL: "), result.url.value_or(na));
    text += row(QStringLiteral("   Created: "), result.createdTime);
    text += row(QStringLiteral("   Last Edited: "), result.lastEditedTime);
    // The Archived row appears only when the reply carried the field, unlike the page and database
    // details, which print false for an absent flag.
    if (result.archived)
        text += row(QStringLiteral("   Archived: "), ToolText::flag(*result.archived));
    return text;
}

// The first value a query row shows for a property, if any.
std::optional<QString> propertyValue(const NotionProperty &property)
{
    // Precedence is title, then rich text, then number, then checkbox, and the first one present
    // wins. An empty title list falls through to rich text. Select, date and multi-select values
    // are never shown in query rows.
    if (property.title && !property.title->isEmpty())
        return NotionText::joinedPlainText(*property.title);
    if (property.richText && !property.richText->isEmpty())
        return ToolText::graphemePrefix(NotionText::joinedPlainText(*property.richText), 50) + QStringLiteral("...");
    if (property.number)
        return ToolText::number(*property.number);
    if (property.checkbox)
        return ToolText::flag(*property.checkbox);
    return std::nullopt;
}

// Renders one page of a database query. The properties are taken in QMap order, which is sorted by
// property name rather than by the order in the reply.
QString queryRow(const NotionPage &page, int position)
{
    QString text = QString::number(position + 1) + QStringLiteral(". **Page ID: ") + page.id + QStringLiteral("**\n");
    text += row(QStringLiteral("   URL: "), page.url.value_or(na));
    text += row(QStringLiteral("   Created: "), page.createdTime);
    text += row(QStringLiteral("   Last Edited: "), page.lastEditedTime);
    // The "Properties:" heading is written whenever the map is present, even if no property yields
    // a value.
    if (page.properties) {
        text += QStringLiteral("   Properties:\n");
        int shown = 0;
        // shown counts every property visited, including those with no displayable value. The loop
        // therefore stops after the first five names, and fewer than five lines may appear under
        // the heading.
        for (auto it = page.properties->constBegin(); it != page.properties->constEnd() && shown < 5; ++it, ++shown) {
            if (const std::optional<QString> value = propertyValue(it.value()))
                text += QStringLiteral("     ") + it.key() + QStringLiteral(": ") + *value + QLatin1Char('\n');
        }
    }
    return text;
}

// A user without a name is listed as "Unnamed User". The email line appears only for records with
// a person object and falls back to N/A inside it.
QString userRow(const NotionUser &user, int position)
{
    QString text = QString::number(position + 1) + QStringLiteral(". **")
        + user.name.value_or(QStringLiteral("Unnamed User")) + QStringLiteral("**\n");
    text += row(QStringLiteral("   ID: "), user.id);
    text += row(QStringLiteral("   Type: "), user.type);
    text += row(QStringLiteral("   Avatar: "), user.avatarUrl.value_or(na));
    if (user.person)
        text += row(QStringLiteral("   Email: "), user.person->email.value_or(na));
    return text;
}

// Content is the plain text of all rich-text runs joined with no separator. Runs without
// plain_text add nothing, so a comment can show an empty Content line.
QString commentRow(const NotionComment &comment, int position)
{
    QString text = QString::number(position + 1) + QStringLiteral(". **Comment ID: ") + comment.id
        + QStringLiteral("**\n");
    text += row(QStringLiteral("   Created: "), comment.createdTime);
    text += row(QStringLiteral("   Last Edited: "), comment.lastEditedTime);
    text += row(QStringLiteral("   Discussion ID: "), comment.discussionId);
    text += row(QStringLiteral("   Created By: "), comment.createdById);
    text += row(QStringLiteral("   Content: "), NotionText::joinedPlainText(comment.richText));
    return text;
}

// Converts an agent-supplied variant map, such as a filter or sort, into the JSON object placed in
// a request body.
QJsonObject jsonObject(const QVariantMap &map) { return QJsonObject::fromVariantMap(map); }
} // namespace

// Fills a ServiceRequest and sends it through the shared client. Failures become exceptions at two
// points: before sending, when the URL cannot be built, and inside the continuation, where a
// thrown exception fails the returned future.
QFuture<QByteArray> NotionTool::notionCall(const QByteArray &method, const QString &path,
                                           const QList<QPair<QString, QString>> &query,
                                           const std::optional<QJsonObject> &body, const QString &apiKey) const
{
    ServiceRequest request;
    request.service = ToolService::notion;
    request.method = method;
    request.path = path;
    request.query = query;
    request.apiKey = apiKey;
    // The URL is checked before the body is serialized, and the throw happens synchronously, so
    // the caller sees it before any future exists and nothing is sent.
    if (!client().url(request))
        throw LocalToolError::executionFailed(QStringLiteral("Invalid Notion API URL"));
    // Only POST calls with options pass a body. Without one, request.body is left as it was built,
    // and GET calls always pass nullopt.
    if (body)
        request.body = QJsonDocument(*body).toJson(QJsonDocument::Compact);
    // The checks run in a fixed order: a rejected URL first, then a transport error rethrown as
    // ServiceError, then the HTTP status. Only a reply that passes all three yields its body.
    return client().send(request).then([](const ServiceReply &reply) {
        if (reply.invalidUrl)
            throw LocalToolError::executionFailed(QStringLiteral("Invalid Notion API URL"));
        if (reply.transportError)
            throw ServiceError(*reply.transportError);
        // Any status from 400 upwards discards the reply body and reports only the code. A 404
        // becomes "Notion API error: 404", while 399 or a redirect status passes its body through.
        if (reply.status >= 400)
            throw LocalToolError::executionFailed(QStringLiteral("Notion API error: ") + QString::number(reply.status));
        return reply.body;
    });
}

// argument names the parameter blamed in the invalidParameter error. The check is made on the raw
// value, before ServiceClient::pathSegment encodes it.
QString NotionTool::pathSegment(const QString &argument, const QString &value)
{
    if (value.isEmpty() || value == QLatin1String(".") || value == QLatin1String(".."))
        throw LocalToolError::invalidParameter(argument, value);
    return ServiceClient::pathSegment(value);
}

// The lambda given to run captures apiKey, parameters and operation by reference, so all three
// must outlive run's call of it.
QFuture<LocalToolResult> NotionTool::runNotion(
    const std::optional<QString> &apiKey, const QString &requiredArgument, const QVariantMap &parameters,
    const std::function<QFuture<QString>(const QString &argument, const QString &key)> &operation)
{
    return run([&] {
        // The key is checked first, so a call missing both the key and the argument reports the
        // key.
        const QString key = requireKey(apiKey);
        // Tools with no required argument pass an empty name. No parameter is read then, and
        // operation receives an empty string, which those tools ignore.
        const QString argument =
            requiredArgument.isEmpty() ? QString() : ToolArguments::requiredText(parameters, requiredArgument);
        return operation(argument, key);
    });
}

// Registers the tool as notion_search. The first list names query, and the second lists the
// filter, sort, page-size and cursor options that performSearch reads.
NotionSearchTool::NotionSearchTool(std::shared_ptr<ServiceClient> client)
    : NotionTool(std::move(client), QStringLiteral("notion_search"), QStringLiteral("Notion Search"),
                 QStringLiteral("Search for pages and databases in Notion by title.\n\n"
                                "**Best for:** Finding specific pages or databases when you know part of the title.\n"
                                "**Returns:** List of matching pages and databases with their basic information."),
                 {QStringLiteral("query")},
                 {QStringLiteral("filter"), QStringLiteral("sort"), QStringLiteral("page_size"),
                  QStringLiteral("start_cursor")})
{
}

QFuture<LocalToolResult> NotionSearchTool::execute(const QVariantMap &parameters, const std::optional<QString> &apiKey)
{
    // The validated query text arrives as the operation's first argument, and parameters is read
    // again inside performSearch for the optional fields.
    return runNotion(apiKey, QStringLiteral("query"), parameters, [&](const QString &query, const QString &key) {
        return performSearch(query, parameters, key);
    });
}

QFuture<QString> NotionSearchTool::performSearch(const QString &query, const QVariantMap &parameters,
                                                 const QString &apiKey)
{
    // query is always sent, and each optional field is inserted only when ToolArguments yields it,
    // so unset options never reach the request.
    QJsonObject body{{QStringLiteral("query"), query}};
    if (const auto filter = ToolArguments::object(parameters, QStringLiteral("filter")))
        body.insert(QStringLiteral("filter"), jsonObject(*filter));
    if (const auto sort = ToolArguments::object(parameters, QStringLiteral("sort")))
        body.insert(QStringLiteral("sort"), jsonObject(*sort));
    if (const auto pageSize = ToolArguments::integer(parameters, QStringLiteral("page_size")))
        body.insert(QStringLiteral("page_size"), *pageSize);
    if (const auto cursor = ToolArguments::text(parameters, QStringLiteral("start_cursor")))
        body.insert(QStringLiteral("start_cursor"), *cursor);

    // query is captured by value because the continuation runs after performSearch has returned.
    return notionCall("POST", QStringLiteral("/v1/search"), {}, body, apiKey).then([query](const QByteArray &answer) {
        const auto response = decode(answer, &NotionResponse<NotionSearchResult>::read);
        // Only an absent results field produces this text. An empty array instead gives a header
        // reading "(0 results)" with no rows under it. Search output carries no pagination note.
        if (!response.results)
            return QStringLiteral("No results found for query: '") + query + QLatin1Char('\'');
        return QStringLiteral("**Notion Search Results for '") + query + QStringLiteral("' (")
            + QString::number(response.results->size()) + QStringLiteral(" results):**\n\n")
            + NotionText::numberedRows<NotionSearchResult>(*response.results, searchRow).join(QLatin1Char('\n'));
    });
}

NotionGetPageTool::NotionGetPageTool(std::shared_ptr<ServiceClient> client)
    : NotionTool(std::move(client), QStringLiteral("notion_get_page"), QStringLiteral("Notion Get Page"),
                 QStringLiteral("Retrieve a specific page from Notion by its ID.\n\n"
                                "**Best for:** Getting detailed information about a specific page including its "
                                "properties and content.\n"
                                "**Returns:** Complete page information including properties and metadata."),
                 {QStringLiteral("page_id")}, {QStringLiteral("filter_properties")})
{
}

QFuture<LocalToolResult> NotionGetPageTool::execute(const QVariantMap &parameters, const std::optional<QString> &apiKey)
{
    return runNotion(apiKey, QStringLiteral("page_id"), parameters, [&](const QString &pageId, const QString &key) {
        return getPage(pageId, parameters, key);
    });
}

// Fetches one page by id. filter_properties is forwarded as a single query value exactly as given.
QFuture<QString> NotionGetPageTool::getPage(const QString &pageId, const QVariantMap &parameters,
                                            const QString &apiKey)
{
    QList<QPair<QString, QString>> query;
    if (const auto filter = ToolArguments::text(parameters, QStringLiteral("filter_properties")))
        query.append({QStringLiteral("filter_properties"), *filter});

    // pathSegment runs while the argument list is evaluated, so a bad page_id throws before
    // notionCall sends anything.
    return notionCall("GET", QStringLiteral("/v1/pages/") + pathSegment(QStringLiteral("page_id"), pageId), query, std::nullopt,
                      apiKey)
        .then([](const QByteArray &answer) {
            const NotionPage page = decode(answer, &NotionPage::read);
            QString text = QStringLiteral("**Notion Page Details:**\n");
            text += row(QStringLiteral("ID: "), page.id);
            text += row(QStringLiteral("Type: "), page.object);
            text += row(QStringLiteral("URL: "), page.url.value_or(na));
            text += row(QStringLiteral("Created: "), page.createdTime);
            text += row(QStringLiteral("Last Edited: "), page.lastEditedTime);
            // An absent archived flag is printed as false here.
            text += row(QStringLiteral("Archived: "), ToolText::flag(page.archived.value_or(false)));
            // The parent block shows its type always, and each of page_id and database_id only
            // when present.
            if (page.parent) {
                text += QStringLiteral("\n**Parent:**\n");
                text += row(QStringLiteral("Type: "), page.parent->type);
                if (page.parent->pageId)
                    text += row(QStringLiteral("Page ID: "), *page.parent->pageId);
                if (page.parent->databaseId)
                    text += row(QStringLiteral("Database ID: "), *page.parent->databaseId);
            }
            // Unlike query rows, every property is listed, in name order, with its type or
            // "unknown". Rich text appears untruncated, and any of the four value kinds present on
            // a property are all printed.
            if (page.properties) {
                text += QStringLiteral("\n**Properties (") + QString::number(page.properties->size())
                    + QStringLiteral("):**\n");
                for (auto it = page.properties->constBegin(); it != page.properties->constEnd(); ++it) {
                    const NotionProperty &property = it.value();
                    text += QStringLiteral("- ") + it.key() + QStringLiteral(": ")
                        + property.type.value_or(QStringLiteral("unknown")) + QLatin1Char('\n');
                    if (property.title && !property.title->isEmpty())
                        text += row(QStringLiteral("  Title: "), NotionText::joinedPlainText(*property.title));
                    if (property.richText && !property.richText->isEmpty())
                        text += row(QStringLiteral("  Text: "), NotionText::joinedPlainText(*property.richText));
                    if (property.number)
                        text += row(QStringLiteral("  Number: "), ToolText::number(*property.number));
                    if (property.checkbox)
                        text += row(QStringLiteral("  Checkbox: "), ToolText::flag(*property.checkbox));
                }
            }
            return text;
        });
}

NotionGetDatabaseTool::NotionGetDatabaseTool(std::shared_ptr<ServiceClient> client)
    : NotionTool(std::move(client), QStringLiteral("notion_get_database"), QStringLiteral("Notion Get Database"),
                 QStringLiteral("Retrieve a specific database from Notion by its ID.\n\n"
                                "**Best for:** Getting database schema and metadata information.\n"
                                "**Returns:** Database structure including properties schema and basic information."),
                 {QStringLiteral("database_id")}, {})
{
}

QFuture<LocalToolResult> NotionGetDatabaseTool::execute(const QVariantMap &parameters,
                                                        const std::optional<QString> &apiKey)
{
    return runNotion(apiKey, QStringLiteral("database_id"), parameters,
                     [&](const QString &databaseId, const QString &key) { return getDatabase(databaseId, key); });
}

// Fetches one database and lists its schema: each column's name and type, plus its id when given.
// Column values are not part of this reply.
QFuture<QString> NotionGetDatabaseTool::getDatabase(const QString &databaseId, const QString &apiKey)
{
    return notionCall("GET", QStringLiteral("/v1/databases/") + pathSegment(QStringLiteral("database_id"), databaseId), {},
                      std::nullopt, apiKey)
        .then([](const QByteArray &answer) {
            const NotionDatabase database = decode(answer, &NotionDatabase::read);
            QString text = QStringLiteral("**Notion Database Details:**\n");
            text += row(QStringLiteral("ID: "), database.id);
            text += row(QStringLiteral("Type: "), database.object);
            text += row(QStringLiteral("URL: "), database.url.value_or(na));
            text += row(QStringLiteral("Created: "), database.createdTime);
            text += row(QStringLiteral("Last Edited: "), database.lastEditedTime);
            text += row(QStringLiteral("Archived: "), ToolText::flag(database.archived.value_or(false)));
            // Title and description are printed only when they are present and not empty, as
            // joined plain text.
            if (database.title && !database.title->isEmpty())
                text += row(QStringLiteral("Title: "), NotionText::joinedPlainText(*database.title));
            if (database.description && !database.description->isEmpty())
                text += row(QStringLiteral("Description: "), NotionText::joinedPlainText(*database.description));
            if (database.properties) {
                text += QStringLiteral("\n**Properties Schema (") + QString::number(database.properties->size())
                    + QStringLiteral("):**\n");
                for (auto it = database.properties->constBegin(); it != database.properties->constEnd(); ++it) {
                    text += QStringLiteral("- ") + it.key() + QStringLiteral(" (")
                        + it->type.value_or(QStringLiteral("unknown")) + QStringLiteral(")\n");
                    if (it->id)
                        text += row(QStringLiteral("  ID: "), *it->id);
                }
            }
            return text;
        });
}

NotionQueryDatabaseTool::NotionQueryDatabaseTool(std::shared_ptr<ServiceClient> client)
    : NotionTool(std::move(client), QStringLiteral("notion_query_database"), QStringLiteral("Notion Query Database"),
                 QStringLiteral("Query a database to retrieve pages that match specified criteria.\n\n"
                                "**Best for:** Finding specific records in a database with filtering and sorting.\n"
                                "**Returns:** List of pages that match the query criteria with their properties."),
                 {QStringLiteral("database_id")},
                 {QStringLiteral("filter"), QStringLiteral("sorts"), QStringLiteral("start_cursor"),
                  QStringLiteral("page_size")})
{
}

QFuture<LocalToolResult> NotionQueryDatabaseTool::execute(const QVariantMap &parameters,
                                                          const std::optional<QString> &apiKey)
{
    return runNotion(apiKey, QStringLiteral("database_id"), parameters,
                     [&](const QString &databaseId, const QString &key) {
                         return queryDatabase(databaseId, parameters, key);
                     });
}

// Queries a database's pages. Options go in the POST body, and the path ends in /query after the
// encoded id.
QFuture<QString> NotionQueryDatabaseTool::queryDatabase(const QString &databaseId, const QVariantMap &parameters,
                                                        const QString &apiKey)
{
    QJsonObject body;
    if (const auto filter = ToolArguments::object(parameters, QStringLiteral("filter")))
        body.insert(QStringLiteral("filter"), jsonObject(*filter));
    // sorts is converted as a list of maps into a JSON array, unlike search's single sort object.
    if (const auto sorts = ToolArguments::objectList(parameters, QStringLiteral("sorts")))
        body.insert(QStringLiteral("sorts"), QJsonArray::fromVariantList(*sorts));
    if (const auto cursor = ToolArguments::text(parameters, QStringLiteral("start_cursor")))
        body.insert(QStringLiteral("start_cursor"), *cursor);
    if (const auto pageSize = ToolArguments::integer(parameters, QStringLiteral("page_size")))
        body.insert(QStringLiteral("page_size"), *pageSize);

    const QString path =
        QStringLiteral("/v1/databases/") + pathSegment(QStringLiteral("database_id"), databaseId) + QStringLiteral("/query");
    // With no options set the body stays empty and is replaced by nullopt, so the POST goes out
    // with no body rather than "{}".
    return notionCall("POST", path, {}, body.isEmpty() ? std::nullopt : std::optional<QJsonObject>(body), apiKey)
        .then([databaseId](const QByteArray &answer) {
            const auto response = decode(answer, &NotionResponse<NotionPage>::read);
            if (!response.results)
                return QStringLiteral("No results found in database: ") + databaseId;
            return QStringLiteral("**Database Query Results (") + QString::number(response.results->size())
                + QStringLiteral(" pages):**\n\n")
                + NotionText::numberedRows<NotionPage>(*response.results, queryRow).join(QLatin1Char('\n'))
                + paginationNote(QStringLiteral("results"), response.hasMore, response.nextCursor);
        });
}

NotionGetUserTool::NotionGetUserTool(std::shared_ptr<ServiceClient> client)
    : NotionTool(std::move(client), QStringLiteral("notion_get_user"), QStringLiteral("Notion Get User"),
                 QStringLiteral("Retrieve information about the current bot user or a specific user.\n\n"
                                "**Best for:** Getting user information and verifying API token permissions.\n"
                                "**Returns:** User details including name, type, and permissions."),
                 {}, {QStringLiteral("user_id")})
{
}

QFuture<LocalToolResult> NotionGetUserTool::execute(const QVariantMap &parameters, const std::optional<QString> &apiKey)
{
    return runNotion(apiKey, QString(), parameters,
                     [&](const QString &, const QString &key) { return getUser(parameters, key); });
}

// Fetches one user. The user_id parameter is optional, and without it the path becomes
// /v1/users/me. A given id goes through pathSegment like the other ids.
QFuture<QString> NotionGetUserTool::getUser(const QVariantMap &parameters, const QString &apiKey)
{
    const std::optional<QString> userId = ToolArguments::text(parameters, QStringLiteral("user_id"));
    const QString path = QStringLiteral("/v1/users/") + (userId ? pathSegment(QStringLiteral("user_id"), *userId) : QStringLiteral("me"));
    return notionCall("GET", path, {}, std::nullopt, apiKey).then([](const QByteArray &answer) {
        const NotionUser user = decode(answer, &NotionUser::read);
        QString text = QStringLiteral("**Notion User Details:**\n");
        text += row(QStringLiteral("ID: "), user.id);
        text += row(QStringLiteral("Name: "), user.name.value_or(na));
        text += row(QStringLiteral("Type: "), user.type);
        text += row(QStringLiteral("Avatar URL: "), user.avatarUrl.value_or(na));
        if (user.person) {
            text += QStringLiteral("\n**Person Details:**\n");
            text += row(QStringLiteral("Email: "), user.person->email.value_or(na));
        }
        return text;
    });
}

NotionListAllUsersTool::NotionListAllUsersTool(std::shared_ptr<ServiceClient> client)
    : NotionTool(std::move(client), QStringLiteral("notion_list_users"), QStringLiteral("Notion List All Users"),
                 QStringLiteral("List all users in the Notion workspace.\n\n"
                                "**Best for:** Getting team member information, finding user IDs for assignments, or "
                                "understanding workspace composition.\n"
                                "**Returns:** List of all workspace users with their details."),
                 {}, {QStringLiteral("start_cursor"), QStringLiteral("page_size")})
{
}

QFuture<LocalToolResult> NotionListAllUsersTool::execute(const QVariantMap &parameters,
                                                         const std::optional<QString> &apiKey)
{
    return runNotion(apiKey, QString(), parameters,
                     [&](const QString &, const QString &key) { return listUsers(parameters, key); });
}

// Lists workspace users. Both options travel as query pairs, with page_size written as decimal
// text, for example 25 becomes "25".
QFuture<QString> NotionListAllUsersTool::listUsers(const QVariantMap &parameters, const QString &apiKey)
{
    QList<QPair<QString, QString>> query;
    if (const auto cursor = ToolArguments::text(parameters, QStringLiteral("start_cursor")))
        query.append({QStringLiteral("start_cursor"), *cursor});
    if (const auto pageSize = ToolArguments::integer(parameters, QStringLiteral("page_size")))
        query.append({QStringLiteral("page_size"), QString::number(*pageSize)});

    return notionCall("GET", QStringLiteral("/v1/users"), query, std::nullopt, apiKey).then([](const QByteArray &answer) {
        const auto response = decode(answer, &NotionResponse<NotionUser>::read);
        // As with search, only a missing results field gives this text; an empty array gives "(0
        // users)" followed by at most the pagination note.
        if (!response.results)
            return QStringLiteral("No users found in workspace");
        return QStringLiteral("**Notion Workspace Users (") + QString::number(response.results->size())
            + QStringLiteral(" users):**\n\n")
            + NotionText::numberedRows<NotionUser>(*response.results, userRow).join(QLatin1Char('\n'))
            + paginationNote(QStringLiteral("users"), response.hasMore, response.nextCursor);
    });
}

NotionGetCommentsTool::NotionGetCommentsTool(std::shared_ptr<ServiceClient> client)
    : NotionTool(std::move(client), QStringLiteral("notion_get_comments"), QStringLiteral("Notion Get Comments"),
                 QStringLiteral("Retrieve all comments from a Notion page or block.\n\n"
                                "**Best for:** Getting feedback, discussion history, or collaborative notes from pages "
                                "or specific content blocks.\n"
                                "**Returns:** List of all comments with their content, authors, and timestamps."),
                 {QStringLiteral("block_id")}, {QStringLiteral("start_cursor"), QStringLiteral("page_size")})
{
}

QFuture<LocalToolResult> NotionGetCommentsTool::execute(const QVariantMap &parameters,
                                                        const std::optional<QString> &apiKey)
{
    return runNotion(apiKey, QStringLiteral("block_id"), parameters, [&](const QString &blockId, const QString &key) {
        return getComments(blockId, parameters, key);
    });
}

// block_id is sent as a query value, not a path segment, so it skips the pathSegment checks and is
// encoded with the other query values.
QFuture<QString> NotionGetCommentsTool::getComments(const QString &blockId, const QVariantMap &parameters,
                                                    const QString &apiKey)
{
    // block_id is always the first pair, and the cursor and page size follow only when given.
    QList<QPair<QString, QString>> query{{QStringLiteral("block_id"), blockId}};
    if (const auto cursor = ToolArguments::text(parameters, QStringLiteral("start_cursor")))
        query.append({QStringLiteral("start_cursor"), *cursor});
    if (const auto pageSize = ToolArguments::integer(parameters, QStringLiteral("page_size")))
        query.append({QStringLiteral("page_size"), QString::number(*pageSize)});

    return notionCall("GET", QStringLiteral("/v1/comments"), query, std::nullopt, apiKey)
        .then([blockId](const QByteArray &answer) {
            const auto response = decode(answer, &NotionResponse<NotionComment>::read);
            if (!response.results)
                return QStringLiteral("No comments found for block: ") + blockId;
            return QStringLiteral("**Comments for Block '") + blockId + QStringLiteral("' (")
                + QString::number(response.results->size()) + QStringLiteral(" comments):**\n\n")
                + NotionText::numberedRows<NotionComment>(*response.results, commentRow).join(QLatin1Char('\n'))
                + paginationNote(QStringLiteral("comments"), response.hasMore, response.nextCursor);
        });
}
