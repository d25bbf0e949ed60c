#pragma once

#include <QUrl>

// The event-stream addresses of the preset servers, each with an environment
// variable that overrides it.
namespace MCPPresetEndpoints {
QUrl linear();   // LUMENQUAY_MCP_LINEAR_URL
QUrl asana();    // LUMENQUAY_MCP_ASANA_URL
QUrl intercom(); // LUMENQUAY_MCP_INTERCOM_URL
QUrl payPal();   // LUMENQUAY_MCP_PAYPAL_URL
QUrl sentry();   // LUMENQUAY_MCP_SENTRY_URL
QUrl square();   // LUMENQUAY_MCP_SQUARE_URL
} // namespace MCPPresetEndpoints
