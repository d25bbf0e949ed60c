/*
 * Defines the category, shown from info up unless its rules say otherwise, and strips user info,
 * query and fragment from an address before it goes into a log line or an error text.
 */
#include "mcp/mcplog.h"

#include <QUrl>

Q_LOGGING_CATEGORY(lcMcp, "com.lumenquay.mcp", QtInfoMsg)

QString MCPLog::url(const QUrl &url)
{
    if (url.isEmpty())
        return QStringLiteral("unknown URL");
    return url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
}

QString MCPLog::address(const QString &text)
{
    const QUrl parsed(text, QUrl::TolerantMode);
    if (parsed.isValid() && !parsed.host().isEmpty())
        return url(parsed);
    // Not an address the parser takes: cut the parts by hand.
    QString shown = text.section(QLatin1Char('#'), 0, 0).section(QLatin1Char('?'), 0, 0);
    const qsizetype authority = shown.indexOf(QLatin1String("//"));
    if (authority >= 0) {
        const qsizetype at = shown.indexOf(QLatin1Char('@'), authority + 2);
        const qsizetype slash = shown.indexOf(QLatin1Char('/'), authority + 2);
        // An "@" counts only before the first "/" after "//", so one in the path is kept.
        if (at >= 0 && (slash < 0 || at < slash))
            shown.remove(authority + 2, at - authority - 1);
    }
    return shown;
}
