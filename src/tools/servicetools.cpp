/*
 * Builds the service tools, all holding the same ServiceClient, so they share its network manager,
 * time-out and answer limits. Only the Notion page-creating tool and the Resend sending tool also
 * get the keychain.
 */
#include "tools/servicetools.h"

#include "tools/bravesearchtools.h"
#include "tools/firecrawltools.h"
#include "tools/notionreadtools.h"
#include "tools/notionwritetools.h"
#include "tools/resendtools.h"

// Each call makes new tool objects. The list order is Brave, then Firecrawl, then Notion, then
// Resend, and a tool added elsewhere in that order must be placed here too.
QList<std::shared_ptr<LocalTool>> serviceTools(KeychainManager &keychain, std::shared_ptr<ServiceClient> client)
{
    return {
        std::make_shared<BraveWebSearchTool>(client),
        std::make_shared<BraveLocalSearchTool>(client),
        std::make_shared<FirecrawlScrapeTool>(client),
        std::make_shared<FirecrawlMapTool>(client),
        std::make_shared<FirecrawlSearchTool>(client),
        std::make_shared<NotionSearchTool>(client),
        std::make_shared<NotionGetPageTool>(client),
        std::make_shared<NotionGetDatabaseTool>(client),
        std::make_shared<NotionQueryDatabaseTool>(client),
        std::make_shared<NotionGetUserTool>(client),
        std::make_shared<NotionCreatePageTool>(client, keychain),
        std::make_shared<NotionUpdatePageTool>(client),
        std::make_shared<NotionCreateCommentTool>(client),
        std::make_shared<NotionGetCommentsTool>(client),
        std::make_shared<NotionAddBlockTool>(client),
        std::make_shared<NotionListAllUsersTool>(client),
        std::make_shared<ResendSendEmailTool>(client, keychain),
        std::make_shared<ResendEmailTemplatesTool>(client),
    };
}
