#pragma once

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <chrono>
#include <memory>
#include <optional>

class QNetworkAccessManager;

// The four outside services the agent's tools call.
enum class ToolService { braveSearch, resend, firecrawl, notion };

// One request of a tool. The path is already percent-encoded (see
// ServiceClient::pathSegment); query values are given as they are and encoded
// here.
struct ServiceRequest
{
    ToolService service = ToolService::braveSearch;
    QByteArray method = "GET";
    QString path;
    QList<QPair<QString, QString>> query;
    std::optional<QByteArray> body; // JSON
    QString apiKey;
};

// What came back. Exactly one of: the address could not be formed (nothing
// was sent), the transfer failed (no usable answer), or an HTTP answer.
struct ServiceReply
{
    bool invalidUrl = false;
    std::optional<QString> transportError;
    int status = 0;
    QByteArray body; // decompressed
};

// The one place the service tools' requests are built and sent: the base
// address of each service (with its environment override), its headers, the
// time-out, the bound on an answer's size, the redirect rule and the mapping
// of transport failures. Lives on the thread that runs the tools; answers
// arrive there.
//
// The key goes only to the service's own origin: a redirect is followed only
// to the same scheme, host and port, since Qt would copy the key's header
// (and a body, such as an e-mail) onto a redirect to anywhere. A key with a
// line break or another control character is never put into a header.
class ServiceClient
{
public:
    // The most an answer may hold, as received and once inflated: far beyond
    // any real answer of these APIs, far below what a compressed answer can
    // inflate to.
    static constexpr qint64 answerLimit = 8 * 1024 * 1024;

    explicit ServiceClient(std::chrono::milliseconds timeout = std::chrono::seconds(60));
    ~ServiceClient();
    ServiceClient(const ServiceClient &) = delete;
    ServiceClient &operator=(const ServiceClient &) = delete;

    // The full address, or nothing when it cannot be formed.
    std::optional<QUrl> url(const ServiceRequest &request) const;

    // Sends once, without retry. Cancelling the future aborts the transfer.
    // A key that cannot go into a header fails the future with a ServiceError
    // and nothing is sent.
    QFuture<ServiceReply> send(const ServiceRequest &request);

    // An agent-given value as one path segment: "/", "?", "#" and "%" cannot
    // leave it.
    static QString pathSegment(const QString &value);

    static QString serviceName(ToolService service);

private:
    std::unique_ptr<QNetworkAccessManager> m_network;
    std::chrono::milliseconds m_timeout;
};
