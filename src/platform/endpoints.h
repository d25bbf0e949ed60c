#pragma once

#include <QUrl>

// Every outside address the application talks to, in one place. Each has a
// built-in default and an environment variable that overrides it, so that a
// test or a local run can point the app at loopback peers.
namespace Endpoints {
QUrl backend();    // LUMENQUAY_BACKEND_URL: REST API and the Socket.IO origin
QUrl webSite();    // LUMENQUAY_WEB_URL: sign-in, pricing, terms and privacy pages
QUrl models();     // LUMENQUAY_MODELS_URL: speech-model hosting ("resolve/main/<file>" below it)
QUrl updateFeed(); // LUMENQUAY_UPDATE_FEED_URL: the software-update feed
// POSTHOG_HOST: the analytics ingestion host. Unlike the others, a variable that
// is set is used unchanged even when empty.
QUrl analyticsHost();
QUrl braveSearch();   // LUMENQUAY_BRAVE_URL
QUrl firecrawl();     // LUMENQUAY_FIRECRAWL_URL
QUrl resend();        // LUMENQUAY_RESEND_URL
QUrl notion();        // LUMENQUAY_NOTION_URL
// The event streams of the preset remote MCP servers.
QUrl mcpLinear();   // LUMENQUAY_MCP_LINEAR_URL
QUrl mcpAsana();    // LUMENQUAY_MCP_ASANA_URL
QUrl mcpIntercom(); // LUMENQUAY_MCP_INTERCOM_URL
QUrl mcpPayPal();   // LUMENQUAY_MCP_PAYPAL_URL
QUrl mcpSentry();   // LUMENQUAY_MCP_SENTRY_URL
QUrl mcpSquare();   // LUMENQUAY_MCP_SQUARE_URL
// Atlassian's MCP server: no preset, but its sign-in page is known by name.
QUrl mcpAtlassian(); // LUMENQUAY_MCP_ATLASSIAN_URL

// A base URL with the path appended ("https://host/api" + "/auth/user").
QUrl join(const QUrl &base, const QString &path);
} // namespace Endpoints
