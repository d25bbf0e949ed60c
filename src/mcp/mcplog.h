#pragma once

#include <QLoggingCategory>
#include <QString>

class QUrl;

// The remote-server service and its transports log here, at info and above
// unless the category rules say otherwise. Lines carry sizes and kinds, never
// tool arguments, results, event bodies or tokens.
Q_DECLARE_LOGGING_CATEGORY(lcMcp)

namespace MCPLog {
// The address without its query, fragment or user info: a query can carry a
// session id or a key, so logs and error texts use this form.
QString url(const QUrl &url);
// The same for an address as the user typed it, also one the parser refuses.
QString address(const QString &text);
} // namespace MCPLog
