/*
 * Sends backend requests and turns each finished reply into a future BackendReply. A request is
 * built from a path on the backend base address, with a transfer timeout and an optional bearer
 * token, then sent as a GET or POST through m_network. track resolves the future when the reply
 * finishes. Answers with an HTTP status keep that status and body; everything else becomes a
 * BackendError, whose codes the account code uses to word connection failures.
 */
#include "account/backendclient.h"

#include "platform/endpoints.h"

#include <QCoreApplication>
#include <QPromise>
#include <memory>

bool BackendError::isConnectionFailure() const
{
    // BadServerResponse, UserAuthenticationRequired and Other are not connection failures.
    switch (code) {
    case Code::CannotConnectToHost:
    case Code::NetworkConnectionLost:
    case Code::NotConnectedToInternet:
    case Code::TimedOut:
        return true;
    default:
        return false;
    }
}

QString BackendError::localizedDescription() const
{
    switch (code) {
    case Code::CannotConnectToHost: return QStringLiteral("Could not connect to the server.");
    case Code::NetworkConnectionLost: return QStringLiteral("The network connection was lost.");
    case Code::NotConnectedToInternet: return QStringLiteral("The Internet connection appears to be offline.");
    case Code::TimedOut: return QStringLiteral("The request timed out.");
    case Code::BadServerResponse: return QStringLiteral("The server returned a bad response.");
    case Code::UserAuthenticationRequired: return QStringLiteral("User authentication is required.");
    case Code::Other: break;
    }
    // For Other, Qt's error text is shown, or a generic sentence when that text is empty.
    return detail.isEmpty() ? QStringLiteral("An unknown network error occurred.") : detail;
}

// The one place where Qt's transport errors become the cases the account code
// reacts to.
BackendError BackendError::fromNetworkError(QNetworkReply::NetworkError error, const QString &text)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
        return {Code::CannotConnectToHost, text};
    case QNetworkReply::RemoteHostClosedError:
        return {Code::NetworkConnectionLost, text};
    case QNetworkReply::ProtocolFailure:
        return {Code::BadServerResponse, text};
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
        return {Code::NotConnectedToInternet, text};
    // Nothing here aborts a request but the transfer time-out, which Qt reports
    // as a cancellation.
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:
        return {Code::TimedOut, text};
    // Every unlisted Qt error keeps its text under Other.
    default:
        return {Code::Other, text};
    }
}

BackendClient::BackendClient(QObject *parent) : QObject(parent)
{
}

BackendClient &BackendClient::shared()
{
    // The instance is created on first use and parented to the application object.
    static BackendClient *instance = new BackendClient(QCoreApplication::instance());
    return *instance;
}

QUrl BackendClient::url(const QString &path)
{
    // An address without a scheme or host becomes an empty QUrl, and the request is still built
    // with it.
    const QUrl url = Endpoints::join(Endpoints::backend(), path);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        return QUrl();
    return url;
}

QNetworkRequest BackendClient::request(const QString &path, const std::optional<QString> &accessToken) const
{
    // The instance overload supplies this client's own transfer timeout.
    return request(url(path), accessToken, m_transferTimeoutMs);
}

QNetworkRequest BackendClient::request(const QUrl &url, const std::optional<QString> &accessToken, int transferTimeoutMs)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(transferTimeoutMs);
    if (accessToken)
        request.setRawHeader("Authorization", "Bearer " + accessToken->toUtf8());
    return request;
}

QFuture<BackendReply> BackendClient::get(const QNetworkRequest &request)
{
    return track(m_network.get(request));
}

QFuture<BackendReply> BackendClient::post(const QNetworkRequest &request, const QByteArray &body)
{
    return track(m_network.post(request, body));
}

namespace {
// Status errors still carry a full HTTP reply; everything else is the transport.
bool isHttpStatusError(QNetworkReply::NetworkError error)
{
    // NoError is included so that successful answers take the status path. The ranges are Qt's
    // content-error and server-error blocks, and ProtocolInvalidOperationError is the code Qt
    // gives an HTTP 400 answer.
    return error == QNetworkReply::NoError
        || (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError)
        || error == QNetworkReply::ProtocolInvalidOperationError
        || (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError);
}
} // namespace

QFuture<BackendReply> BackendClient::track(QNetworkReply *reply)
{
    // The promise is shared so that it outlives this call inside the finished handler.
    auto promise = std::make_shared<QPromise<BackendReply>>();
    promise->start();
    connect(reply, &QNetworkReply::finished, this, [reply, promise] {
        // deleteLater defers the reply's deletion until after this handler returns, so it can
        // still be read below.
        reply->deleteLater();
        BackendReply result;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // Both are needed: a status attribute and an error of the status kind. A 401 answer keeps
        // status 401 and its body; a reply cut off by a timeout becomes a transport error even if
        // headers had arrived.
        if (status.isValid() && isHttpStatusError(reply->error())) {
            result.status = status.toInt();
            result.body = reply->readAll();
        } else {
            result.transportError = BackendError::fromNetworkError(reply->error(), reply->errorString());
        }
        // Exactly one result is added before the future finishes.
        promise->addResult(result);
        promise->finish();
    });
    return promise->future();
}
