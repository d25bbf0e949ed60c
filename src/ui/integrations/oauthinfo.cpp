/*
 * Supplies the texts of the OAuth sign-in sheet and opens the provider's authorization page. The
 * two setters store the integration name and the last error, emitting changed only when the value
 * really differs, so bindings re-read summary, steps and hasAuthorizationPage. authorizationURL
 * looks for a page first in a fixed table of providers and then among the presets.
 * openAuthenticationPage uses that lookup and goes through the desktop opener when no opener was
 * set.
 */
#include "ui/integrations/oauthinfo.h"

#include "mcp/mcpremoteconfig.h"
#include "platform/endpoints.h"
#include "platform/urlopener.h"

#include <functional>

namespace {
// A provider's page lives on the host of its MCP server (which tests move to
// loopback through the same variables).
QUrl pageOn(const QUrl &server, const QString &path)
{
    QUrl page;
    page.setScheme(server.scheme());
    page.setHost(server.host());
    page.setPort(server.port());
    page.setPath(path);
    return page;
}
} // namespace

OAuthInfo::OAuthInfo(QObject *parent) : QObject(parent)
{
}

void OAuthInfo::setIntegrationName(const QString &name)
{
    // An equal value returns early, so a write that changes nothing emits no changed signal.
    if (m_integrationName == name)
        return;
    m_integrationName = name;
    Q_EMIT changed();
}

void OAuthInfo::setLastError(const QString &error)
{
    if (m_lastError == error)
        return;
    m_lastError = error;
    Q_EMIT changed();
}

QString OAuthInfo::summary() const
{
    return QStringLiteral("The %1 MCP server requires OAuth authentication to access your data securely.")
        .arg(m_integrationName);
}

QStringList OAuthInfo::steps() const
{
    return {
        QStringLiteral("Click 'Open Authentication Page' below to visit the %1 login page").arg(m_integrationName),
        QStringLiteral("Log in to your %1 account").arg(m_integrationName),
        QStringLiteral("Authorize Lumenquay to access your data"),
        QStringLiteral("Return here and try connecting again"),
    };
}

std::optional<QUrl> OAuthInfo::authorizationURL(const QString &integrationName)
{
    // Each entry holds a lowercase name, the endpoint function for its server and the page path.
    // The table is built once, but server() is called on every lookup, so the endpoint's current
    // value is always the one used.
    static const QList<std::tuple<QString, std::function<QUrl()>, QString>> fixedPages{
        {QStringLiteral("linear"), &Endpoints::mcpLinear, QStringLiteral("/authorize")},
        {QStringLiteral("asana"), &Endpoints::mcpAsana, QStringLiteral("/authorize")},
        {QStringLiteral("atlassian"), &Endpoints::mcpAtlassian, QStringLiteral("/v1/authorize")},
        {QStringLiteral("intercom"), &Endpoints::mcpIntercom, QStringLiteral("/authorize")},
        {QStringLiteral("paypal"), &Endpoints::mcpPayPal, QStringLiteral("/authorize")},
        {QStringLiteral("sentry"), &Endpoints::mcpSentry, QStringLiteral("/authorize")},
        {QStringLiteral("square"), &Endpoints::mcpSquare, QStringLiteral("/authorize")},
    };
    // Only the fixed table compares case-insensitively; the preset loop below compares the name
    // exactly.
    const QString lowered = integrationName.toLower();
    for (const auto &[provider, server, path] : fixedPages) {
        if (lowered == provider)
            return pageOn(server(), path);
    }
    for (const MCPRemoteConfig &preset : MCPRemoteConfig::prebuiltIntegrations()) {
        if (preset.name != integrationName)
            continue;
        QString address = preset.url;
        // replace swaps every "/sse" in the address, not only the last segment; an address without
        // "/sse" stays as it is.
        address.replace(QStringLiteral("/sse"), QStringLiteral("/authorize"));
        const QUrl url(address, QUrl::StrictMode);
        // The first preset with the matching name decides the result: if it does not parse
        // strictly as an absolute URL, the lookup returns nothing and does not try any later
        // entries.
        if (!url.isValid() || url.isRelative())
            return std::nullopt;
        return url;
    }
    return std::nullopt;
}

void OAuthInfo::openAuthenticationPage()
{
    const std::optional<QUrl> page = authorizationURL(m_integrationName);
    if (!page)
        return;
    (m_opener ? *m_opener : UrlOpener::desktop()).openUrl(*page);
}
