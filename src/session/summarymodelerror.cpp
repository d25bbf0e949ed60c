/*
 * Maps each error kind to the text the screens show; serverError puts its status code into the
 * text, and requestError appends the cause's own description.
 */
#include "session/summarymodelerror.h"

QString SummaryModelError::description() const
{
    switch (kind) {
    case Kind::serverError:
        return QStringLiteral("Server error with status code: %1.").arg(statusCode);
    case Kind::requestError:
        return QStringLiteral("Request error: ") + underlyingError;
    case Kind::invalidURL:
        return QStringLiteral("Invalid URL.");
    case Kind::invalidResponse:
        return QStringLiteral("Invalid response from server.");
    case Kind::decodingError:
        return QStringLiteral("Failed to decode the response.");
    case Kind::websocketNotConnected:
        // The websocketNotConnected case and any value outside the enumeration share the final
        // return, so a text always comes back.
        break;
    }
    return QStringLiteral("Websocket is not connected.");
}
