/*
 * Gives each preset server's event-stream address, taking it from its environment variable when
 * that is set and non-empty, and from the built-in address otherwise.
 */
#include "mcp/mcppresetendpoints.h"

#include <QtGlobal>

namespace {
QUrl endpoint(const char *variable, const char *fallback)
{
    // A variable set to an empty value counts as unset; a non-empty one is used as written, with
    // no check that it forms a valid address.
    const QString value = qEnvironmentVariable(variable);
    return QUrl(value.isEmpty() ? QString::fromLatin1(fallback) : value);
}
} // namespace

QUrl MCPPresetEndpoints::linear() { return endpoint("LUMENQUAY_MCP_LINEAR_URL", "https://mcp.linear.app/sse"); }
QUrl MCPPresetEndpoints::asana() { return endpoint("LUMENQUAY_MCP_ASANA_URL", "https://mcp.asana.com/sse"); }
QUrl MCPPresetEndpoints::intercom() { return endpoint("LUMENQUAY_MCP_INTERCOM_URL", "https://mcp.intercom.com/sse"); }
QUrl MCPPresetEndpoints::payPal() { return endpoint("LUMENQUAY_MCP_PAYPAL_URL", "https://mcp.paypal.com/sse"); }
QUrl MCPPresetEndpoints::sentry() { return endpoint("LUMENQUAY_MCP_SENTRY_URL", "https://mcp.sentry.dev/sse"); }
QUrl MCPPresetEndpoints::square() { return endpoint("LUMENQUAY_MCP_SQUARE_URL", "https://mcp.squareup.com/sse"); }
