/*
 * Strips the query, user info and fragment from transport addresses, and puts that form in place
 * of the address's mentions inside error texts.
 */
#include "platform/socketio/enginetransport.h"

QString EngineTransport::redacted(const QUrl &url)
{
    return url.adjusted(QUrl::RemoveQuery | QUrl::RemoveUserInfo | QUrl::RemoveFragment).toString();
}

QString EngineTransport::redactedError(QString text, const QUrl &url)
{
    const QString safe = redacted(url);
    text.replace(url.toString(QUrl::FullyEncoded), safe);
    text.replace(url.toString(), safe);
    return text;
}
