/*
 * Resolves each outside address from its environment variable, falling back to a built-in text.
 * Also joins a base URL and a path as plain text.
 */
#include "platform/endpoints.h"

namespace {
// An unset variable and an empty one both give the built-in default; whatever text is used is
// parsed as a URL as it stands.
QUrl fromEnvironment(const char *variable, const char *builtIn)
{
    const QString value = qEnvironmentVariable(variable);
    return QUrl(value.isEmpty() ? QString::fromLatin1(builtIn) : value);
}
} // namespace

namespace Endpoints {
QUrl backend() { return fromEnvironment("LUMENQUAY_BACKEND_URL", "https://api.lumenquay.com"); }
QUrl webSite() { return fromEnvironment("LUMENQUAY_WEB_URL", "https://lumenquay.com"); }
QUrl models() { return fromEnvironment("LUMENQUAY_MODELS_URL", "https://huggingface.co/ggerganov/whisper.cpp/"); }
QUrl updateFeed() { return fromEnvironment("LUMENQUAY_UPDATE_FEED_URL", "https://lumenquay.com/updates/appcast.xml"); }
QUrl analyticsHost()
{
    // Checks whether the variable is set, not whether it is empty, so POSTHOG_HOST="" yields an
    // empty URL rather than the default.
    if (qEnvironmentVariableIsSet("POSTHOG_HOST"))
        return QUrl(qEnvironmentVariable("POSTHOG_HOST"));
    return QUrl(QStringLiteral("https://eu.i.posthog.com"));
}
QUrl braveSearch() { return fromEnvironment("LUMENQUAY_BRAVE_URL", "https://api.search.brave.com"); }
QUrl firecrawl() { return fromEnvironment("LUMENQUAY_FIRECRAWL_URL", "https://api.firecrawl.dev"); }
QUrl resend() { return fromEnvironment("LUMENQUAY_RESEND_URL", "https://api.resend.com"); }
QUrl notion() { return fromEnvironment("LUMENQUAY_NOTION_URL", "https://api.notion.com"); }
QUrl mcpLinear() { return fromEnvironment("LUMENQUAY_MCP_LINEAR_URL", "https://mcp.linear.app/sse"); }
QUrl mcpAsana() { return fromEnvironment("LUMENQUAY_MCP_ASANA_URL", "https://mcp.asana.com/sse"); }
QUrl mcpIntercom() { return fromEnvironment("LUMENQUAY_MCP_INTERCOM_URL", "https://mcp.intercom.com/sse"); }
QUrl mcpPayPal() { return fromEnvironment("LUMENQUAY_MCP_PAYPAL_URL", "https://mcp.paypal.com/sse"); }
QUrl mcpSentry() { return fromEnvironment("LUMENQUAY_MCP_SENTRY_URL", "https://mcp.sentry.dev/sse"); }
QUrl mcpAtlassian() { return fromEnvironment("LUMENQUAY_MCP_ATLASSIAN_URL", "https://mcp.atlassian.com/v1/sse"); }
QUrl mcpSquare() { return fromEnvironment("LUMENQUAY_MCP_SQUARE_URL", "https://mcp.squareup.com/sse"); }

// Trailing slashes of the base are dropped and one slash is added unless the path already starts
// with one. For example, a base ending "/api//" plus "auth/user" gives ".../api/auth/user", and
// plus "/auth/user" gives the same.
QUrl join(const QUrl &base, const QString &path)
{
    // Works on the fully encoded text, so the path is appended exactly as given and the whole
    // string is parsed again.
    QString text = base.toString(QUrl::FullyEncoded);
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    if (!path.startsWith(QLatin1Char('/')))
        text += QLatin1Char('/');
    return QUrl(text + path);
}
} // namespace Endpoints
