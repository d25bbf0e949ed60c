#include "mcp/mcplog.h"

#include <QUrl>

Q_LOGGING_CATEGORY(lcMcp, "com.lumenquay.mcp", QtInfoMsg)

QString MCPLog::url(const QUrl &url)
{
    if (url.isEmpty())
        return QStringLiteral("unknown URL");
    return url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
}
