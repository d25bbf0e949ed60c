/*
 * Four Notion write tools (create a page, update a page, add a comment, append blocks) each turn
 * the tool's parameters into a JSON request body, send it with notionCall, decode the answer with
 * the record readers, and format a Markdown-style text report. Each execute gives runNotion the
 * name of its first required parameter and a lambda that receives that parameter's text and a key.
 * The lambda checks any further arguments and then starts the request. The helpers in the
 * anonymous namespace build the JSON fragments and report rows that these tools share.
 */
#include "tools/notionwritetools.h"

#include "account/keychainmanager.h"
#include "agent/localtoolerror.h"
#include "platform/console.h"

#include <QJsonArray>

namespace {
// Shown in a report in place of a page URL when the answer carries none.
const QString na = QStringLiteral("N/A");

// Builds one report line as label, then value, then a newline; for example, row("ID: ", "abc")
// gives "ID: abc\n".
QString row(const QString &label, const QString &value) { return label + value + QLatin1Char('\n'); }

// The one rich-text run Notion takes for a title or a comment.
QJsonArray richText(const QString &text)
{
    // Gives a one-element array [{"text":{"content":text}}] with no "type" key, so the whole text
    // becomes a single run.
    return QJsonArray{QJsonObject{{QStringLiteral("text"), QJsonObject{{QStringLiteral("content"), text}}}}};
}

// Gives {"title": [run]}, the value that goes under a page's title property key.
QJsonObject titleProperty(const QString &title) { return QJsonObject{{QStringLiteral("title"), richText(title)}}; }

// Gives {"type":"external","external":{"url":url}}, which is used for the page cover on both
// create and update.
QJsonObject externalCover(const QString &url)
{
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("external")},
                       {QStringLiteral("external"), QJsonObject{{QStringLiteral("url"), url}}}};
}

// The position is zero-based but is printed one-based, and a missing has_children counts as false;
// for example, position 0 with id "b1" and type "paragraph" gives "1. **Block ID: b1**\n   Type:
// paragraph\n   Has Children: " followed by the flag text and a newline.
QString blockRow(const NotionBlock &block, int position)
{
    QString text = QString::number(position + 1) + QStringLiteral(". **Block ID: ") + block.id + QStringLiteral("**\n");
    text += row(QStringLiteral("   Type: "), block.type);
    text += row(QStringLiteral("   Has Children: "), ToolText::flag(block.hasChildren.value_or(false)));
    return text;
}

// Throws a missing-parameter error when objectList yields nothing for the key, so the request
// never starts without the list.
QVariantList requiredObjectList(const QVariantMap &parameters, const QString &key)
{
    const std::optional<QVariantList> list = ToolArguments::objectList(parameters, key);
    if (!list)
        throw LocalToolError::missingParameter(key);
    return *list;
}
} // namespace

// Only "title" is required. The keychain is held by reference for the default-database lookup in
// execute, so it must outlive the tool.
NotionCreatePageTool::NotionCreatePageTool(std::shared_ptr<ServiceClient> client, KeychainManager &keychain)
    : NotionTool(std::move(client), QStringLiteral("notion_create_page"), QStringLiteral("Notion Create Page"),
                 QStringLiteral("Create a new page in Notion under a specified parent page or in a database.\n\n"
                                "**Best for:** Creating new pages, documents, or records for sales activities, meeting "
                                "notes, or project documentation.\n"
                                "**Returns:** Details of the newly created page including its ID and URL."),
                 {QStringLiteral("title")},
                 {QStringLiteral("parent_page_id"), QStringLiteral("database_id"), QStringLiteral("content_blocks"),
                  QStringLiteral("icon_emoji"), QStringLiteral("cover_url")}),
      m_keychain(keychain)
{
}

QFuture<LocalToolResult> NotionCreatePageTool::execute(const QVariantMap &parameters,
                                                       const std::optional<QString> &apiKey)
{
    return runNotion(apiKey, QStringLiteral("title"), parameters, [&](const QString &title, const QString &key) {
        const std::optional<QString> parentPageId = ToolArguments::text(parameters, QStringLiteral("parent_page_id"));
        std::optional<QString> databaseId = ToolArguments::text(parameters, QStringLiteral("database_id"));
        // The keychain is read only when neither parent id was given. If a parent_page_id was
        // given, any database_id from the parameters is still passed on unchanged.
        if (!parentPageId && !databaseId) {
            // The stored default is read under the name "notion-database-id" through getAPIKey.
            // When nothing is stored, the call fails with a message naming all three ways to
            // supply a parent.
            databaseId = m_keychain.getAPIKey(QStringLiteral("notion-database-id"));
            if (!databaseId)
                throw LocalToolError::executionFailed(
                    QStringLiteral("Either 'parent_page_id' or 'database_id' must be provided, or configure a default "
                                   "database ID in Notion settings"));
            Console::print(QStringLiteral("🔧 Using stored database ID: ") + *databaseId);
        }
        // From here on, at least one of parentPageId and databaseId is set, and createPage relies
        // on that when it dereferences databaseId.
        return createPage(title, parentPageId, databaseId, parameters, key);
    });
}

QFuture<QString> NotionCreatePageTool::createPage(const QString &title, const std::optional<QString> &parentPageId,
                                                  const std::optional<QString> &databaseId,
                                                  const QVariantMap &parameters, const QString &apiKey)
{
    QJsonObject body;
    // The parent prefers the page id, while the title key below depends only on whether a database
    // id is set. So if both ids are given, the parent is the page but the title goes under "Name".
    body.insert(QStringLiteral("parent"), parentPageId ? QJsonObject{{QStringLiteral("page_id"), *parentPageId}}
                                                       : QJsonObject{{QStringLiteral("database_id"), *databaseId}});
    // A database names its title column "Name"; a plain page calls it "title".
    body.insert(QStringLiteral("properties"),
                QJsonObject{{databaseId ? QStringLiteral("Name") : QStringLiteral("title"), titleProperty(title)}});
    // Icon, cover and children are added only when their parameters are present. content_blocks is
    // passed through unchanged as JSON objects.
    if (const auto emoji = ToolArguments::text(parameters, QStringLiteral("icon_emoji")))
        body.insert(QStringLiteral("icon"),
                    QJsonObject{{QStringLiteral("type"), QStringLiteral("emoji")}, {QStringLiteral("emoji"), *emoji}});
    if (const auto cover = ToolArguments::text(parameters, QStringLiteral("cover_url")))
        body.insert(QStringLiteral("cover"), externalCover(*cover));
    if (const auto blocks = ToolArguments::objectList(parameters, QStringLiteral("content_blocks")))
        body.insert(QStringLiteral("children"), QJsonArray::fromVariantList(*blocks));

    // The continuation captures copies of the title and the ids, because the report uses these
    // values as they were given, not as Notion returned them.
    return notionCall("POST", QStringLiteral("/v1/pages"), {}, body, apiKey)
        .then([title, parentPageId, databaseId](const QByteArray &answer) {
            const NotionPage page = decode(answer, &NotionPage::read);
            QString text = QStringLiteral("**Successfully Created Notion Page:**\n");
            text += row(QStringLiteral("ID: "), page.id);
            text += row(QStringLiteral("URL: "), page.url.value_or(na));
            text += row(QStringLiteral("Title: "), title);
            text += row(QStringLiteral("Created: "), page.createdTime);
            // The parent row follows the same preference as the request body: the page id if
            // present, otherwise the database id.
            text += parentPageId ? row(QStringLiteral("Parent Page ID: "), *parentPageId)
                                 : row(QStringLiteral("Database ID: "), *databaseId);
            return text;
        });
}

NotionUpdatePageTool::NotionUpdatePageTool(std::shared_ptr<ServiceClient> client)
    : NotionTool(std::move(client), QStringLiteral("notion_update_page"), QStringLiteral("Notion Update Page"),
                 QStringLiteral("Update properties of an existing Notion page.\n\n"
                                "**Best for:** Updating page titles, properties, or metadata for sales records, project "
                                "status, or task completion.\n"
                                "**Returns:** Confirmation of the page update with details of what was changed."),
                 {QStringLiteral("page_id")},
                 {QStringLiteral("title"), QStringLiteral("archived"), QStringLiteral("icon_emoji"),
                  QStringLiteral("cover_url"), QStringLiteral("properties")})
{
}

QFuture<LocalToolResult> NotionUpdatePageTool::execute(const QVariantMap &parameters,
                                                       const std::optional<QString> &apiKey)
{
    return runNotion(apiKey, QStringLiteral("page_id"), parameters, [&](const QString &pageId, const QString &key) {
        return updatePage(pageId, parameters, key);
    });
}

QFuture<QString> NotionUpdatePageTool::updatePage(const QString &pageId, const QVariantMap &parameters,
                                                  const QString &apiKey)
{
    // updates collects a label for each field set, in the order of the checks below, and only the
    // report reads it.
    QJsonObject body;
    QStringList updates;
    if (const auto title = ToolArguments::text(parameters, QStringLiteral("title"))) {
        body.insert(QStringLiteral("properties"), QJsonObject{{QStringLiteral("title"), titleProperty(*title)}});
        updates.append(QStringLiteral("title"));
    }
    if (const auto archived = ToolArguments::boolean(parameters, QStringLiteral("archived"))) {
        body.insert(QStringLiteral("archived"), *archived);
        // An archived value of false is still sent and is reported as "unarchived".
        updates.append(*archived ? QStringLiteral("archived") : QStringLiteral("unarchived"));
    }
    if (const auto emoji = ToolArguments::text(parameters, QStringLiteral("icon_emoji"))) {
        // Unlike create, the icon here is sent without a "type" member.
        body.insert(QStringLiteral("icon"), QJsonObject{{QStringLiteral("emoji"), *emoji}});
        updates.append(QStringLiteral("icon"));
    }
    if (const auto cover = ToolArguments::text(parameters, QStringLiteral("cover_url"))) {
        body.insert(QStringLiteral("cover"), externalCover(*cover));
        updates.append(QStringLiteral("cover"));
    }
    // The merge starts from the properties that may already hold the title, and the given entries
    // are inserted afterwards. For example, title "Q3" with properties {"title": X, "Status": Y}
    // sends {"title": X, "Status": Y}, so an explicit "title" property wins over the title
    // parameter.
    if (const auto properties = ToolArguments::object(parameters, QStringLiteral("properties"))) {
        QJsonObject merged = body.value(QStringLiteral("properties")).toObject();
        const QJsonObject given = QJsonObject::fromVariantMap(*properties);
        for (auto it = given.constBegin(); it != given.constEnd(); ++it)
            merged.insert(it.key(), it.value());
        body.insert(QStringLiteral("properties"), merged);
        updates.append(QStringLiteral("properties"));
    }
    // When no field was given, a ready future holds the message and no request is sent.
    if (body.isEmpty())
        return QtFuture::makeReadyFuture(
            QStringLiteral("No updates specified. Please provide at least one field to update."));

    // The page id goes through pathSegment, with its parameter name, before it is joined into the
    // URL path.
    return notionCall("PATCH", QStringLiteral("/v1/pages/") + pathSegment(QStringLiteral("page_id"), pageId), {}, body, apiKey)
        .then([updates](const QByteArray &answer) {
            const NotionPage page = decode(answer, &NotionPage::read);
            QString text = QStringLiteral("**Successfully Updated Notion Page:**\n");
            text += row(QStringLiteral("ID: "), page.id);
            text += row(QStringLiteral("URL: "), page.url.value_or(na));
            text += row(QStringLiteral("Last Edited: "), page.lastEditedTime);
            text += row(QStringLiteral("Updates Applied: "), updates.join(QStringLiteral(", ")));
            return text;
        });
}

NotionCreateCommentTool::NotionCreateCommentTool(std::shared_ptr<ServiceClient> client)
    : NotionTool(std::move(client), QStringLiteral("notion_create_comment"), QStringLiteral("Notion Create Comment"),
                 QStringLiteral("Add a comment to a Notion page for collaboration and feedback.\n\n"
                                "**Best for:** Adding feedback, notes, or follow-up actions to sales pages, project "
                                "documents, or meeting notes.\n"
                                "**Returns:** Details of the newly created comment including its ID and content."),
                 {QStringLiteral("page_id"), QStringLiteral("comment_text")}, {})
{
}

QFuture<LocalToolResult> NotionCreateCommentTool::execute(const QVariantMap &parameters,
                                                          const std::optional<QString> &apiKey)
{
    return runNotion(apiKey, QStringLiteral("page_id"), parameters, [&](const QString &pageId, const QString &key) {
        // comment_text is checked inside the lambda, after runNotion has supplied page_id and the
        // key.
        const QString commentText = ToolArguments::requiredText(parameters, QStringLiteral("comment_text"));
        return createComment(pageId, commentText, key);
    });
}

QFuture<QString> NotionCreateCommentTool::createComment(const QString &pageId, const QString &commentText,
                                                        const QString &apiKey)
{
    // A comment always goes on a page parent, and its text is sent as a single rich-text run.
    const QJsonObject body{{QStringLiteral("parent"), QJsonObject{{QStringLiteral("page_id"), pageId}}},
                           {QStringLiteral("rich_text"), richText(commentText)}};
    return notionCall("POST", QStringLiteral("/v1/comments"), {}, body, apiKey)
        .then([pageId, commentText](const QByteArray &answer) {
            const NotionComment comment = decode(answer, &NotionComment::read);
            QString text = QStringLiteral("**Successfully Created Comment:**\n");
            text += row(QStringLiteral("ID: "), comment.id);
            text += row(QStringLiteral("Page ID: "), pageId);
            text += row(QStringLiteral("Discussion ID: "), comment.discussionId);
            text += row(QStringLiteral("Created: "), comment.createdTime);
            text += row(QStringLiteral("Content: "), commentText);
            return text;
        });
}

NotionAddBlockTool::NotionAddBlockTool(std::shared_ptr<ServiceClient> client)
    : NotionTool(std::move(client), QStringLiteral("notion_add_block"), QStringLiteral("Notion Add Block"),
                 QStringLiteral("Add content blocks (paragraphs, lists, etc.) to a Notion page.\n\n"
                                "**Best for:** Adding new content sections, meeting notes, task lists, or follow-up "
                                "items to existing pages.\n"
                                "**Returns:** Confirmation of blocks added with their IDs and content."),
                 {QStringLiteral("page_id"), QStringLiteral("blocks")}, {QStringLiteral("after_block_id")})
{
}

QFuture<LocalToolResult> NotionAddBlockTool::execute(const QVariantMap &parameters, const std::optional<QString> &apiKey)
{
    return runNotion(apiKey, QStringLiteral("page_id"), parameters, [&](const QString &pageId, const QString &key) {
        const QVariantList blocks = requiredObjectList(parameters, QStringLiteral("blocks"));
        return addBlocks(pageId, blocks, parameters, key);
    });
}

QFuture<QString> NotionAddBlockTool::addBlocks(const QString &pageId, const QVariantList &blocks,
                                               const QVariantMap &parameters, const QString &apiKey)
{
    QJsonObject body{{QStringLiteral("children"), QJsonArray::fromVariantList(blocks)}};
    // The "after" member is included only when after_block_id is given.
    if (const auto after = ToolArguments::text(parameters, QStringLiteral("after_block_id")))
        body.insert(QStringLiteral("after"), *after);

    const QString path =
        QStringLiteral("/v1/blocks/") + pathSegment(QStringLiteral("page_id"), pageId) + QStringLiteral("/children");
    return notionCall("PATCH", path, {}, body, apiKey).then([pageId](const QByteArray &answer) {
        // The answer is read as a list envelope of blocks. A missing "results" gives the "No
        // blocks" message, while an empty list still produces a "0 Blocks" header.
        const auto response = decode(answer, &NotionResponse<NotionBlock>::read);
        if (!response.results)
            return QStringLiteral("No blocks were added to page: ") + pageId;
        // Each blockRow ends with a newline and the rows are joined with another newline, so
        // blocks are separated by a blank line. For two blocks, the header reads "**Successfully
        // Added 2 Blocks to Page:**", followed by the page row, a blank line and the two entries.
        return QStringLiteral("**Successfully Added ") + QString::number(response.results->size())
            + QStringLiteral(" Blocks to Page:**\n") + row(QStringLiteral("Page ID: "), pageId) + QLatin1Char('\n')
            + NotionText::numberedRows<NotionBlock>(*response.results, blockRow).join(QLatin1Char('\n'));
    });
}
