#pragma once

#include <QByteArray>
#include <QFuture>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QString>
#include <optional>

// A failed backend request as the account code sees it: one of the URL-loading
// cases it tells apart, or a transport failure of another kind.
struct BackendError
{
    enum class Code {
        CannotConnectToHost,
        NetworkConnectionLost,
        NotConnectedToInternet,
        TimedOut,
        BadServerResponse,
        UserAuthenticationRequired,
        SecureConnectionFailed, // TLS handshake failed, e.g. a captive portal answering plain HTTP
        Other, // another transport failure; detail says which
    };

    Code code = Code::Other;
    QString detail; // the transport's own text, for Other

    // No connection, a lost one or no answer in time: the texts that ask the
    // user to check the connection. (The account session keeps its tokens on
    // every transport failure, these and the others alike.)
    bool isConnectionFailure() const;

    QString localizedDescription() const;

    static BackendError fromNetworkError(QNetworkReply::NetworkError error, const QString &text);
};

// What came back: an HTTP status with its body, or a transport failure.
struct BackendReply
{
    int status = -1;
    QByteArray body;
    std::optional<BackendError> transportError;
};

// Builds and sends every backend REST request: the address is the backend base
// URL followed by the path, built fresh for each call, with a transfer time-out
// (60 s) and no retry.
class BackendClient : public QObject
{
    Q_OBJECT
public:
    explicit BackendClient(QObject *parent = nullptr);

    static BackendClient &shared();

    // The backend base URL followed by the path; invalid when no valid address results.
    static QUrl url(const QString &path);

    // A request for the path; with a token it carries "Authorization: Bearer <token>".
    QNetworkRequest request(const QString &path, const std::optional<QString> &accessToken = std::nullopt) const;
    static QNetworkRequest request(const QUrl &url, const std::optional<QString> &accessToken, int transferTimeoutMs);

    QFuture<BackendReply> get(const QNetworkRequest &request);
    QFuture<BackendReply> post(const QNetworkRequest &request, const QByteArray &body);

    int transferTimeoutMs() const { return m_transferTimeoutMs; }
    void setTransferTimeoutMs(int ms) { m_transferTimeoutMs = ms; }

private:
    QFuture<BackendReply> track(QNetworkReply *reply);

    QNetworkAccessManager m_network;
    int m_transferTimeoutMs = 60000;
};
