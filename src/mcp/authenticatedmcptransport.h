#pragma once

#include "mcp/mcperror.h"
#include "mcp/mcptransport.h"
#include "mcp/sseeventparser.h"

#include <QPointer>
#include <QPromise>
#include <QStringList>
#include <QUrl>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;
class QTimer;

// The HTTP and server-sent-events transport of one remote server: the
// server's messages arrive on one long GET whose body is an event stream,
// each outgoing message is one POST to the address the stream announced. A
// token, when given, goes as a bearer token with both, and never over plain
// HTTP to a host other than this machine.
//
// Connected means the stream has delivered its first bytes, not just its
// headers. A transport serves one connection: once its stream has ended it
// stays ended, and a new attempt needs a new transport.
class AuthenticatedMCPTransport : public MCPTransport
{
    Q_OBJECT
public:
    static constexpr int defaultRequestTimeoutMs = MCPDeadline::defaultMs;

    AuthenticatedMCPTransport(const QUrl &sseURL, const std::optional<QString> &authToken,
                              QNetworkAccessManager *network, QObject *parent = nullptr);
    ~AuthenticatedMCPTransport() override;

    QFuture<void> connect(int timeoutMs = 0) override;
    void disconnect() override;
    QFuture<void> send(const QByteArray &message, int timeoutMs = 0) override;
    bool isConnected() const override { return m_connected; }
    void receive() override;

    const QUrl &sseConnectURL() const { return m_sseConnectURL; }
    const QUrl &messagePostURL() const { return m_messagePostURL; }
    bool hasAuthToken() const { return m_authToken.has_value(); }
    bool hasEnded() const { return m_ended; }
    // Tool names of the latest tool list the server sent unasked that named
    // at least one tool.
    const QStringList &discoveredTools() const { return m_discoveredTools; }

    // Without data for this long, a request gives up (the stream included);
    // unless given a time of its own, connecting gives up when the stream's
    // first bytes take longer, and a POST when its answer has not ended by
    // then, however it trickles in.
    void setRequestTimeout(int milliseconds) { m_requestTimeoutMs = milliseconds; }
    // An unfinished event larger than this ends the stream.
    void setMaxEventBytes(qsizetype bytes);

    // One chunk of the event stream, as the network delivers it.
    void appendToSseBufferAndProcessEvents(QByteArrayView chunk);

    // Whether a token may travel to this address: https, or a loopback host.
    static bool mayCarryToken(const QUrl &url);

private:
    void handleSseResponse();
    void handleSseData();
    void handleTaskCompletion();
    void handleEndpoint(const QString &data);
    void handleMessage(const QByteArray &message);
    void refuse(const MCPError &error);
    void finishStream(const QString &reason);
    void failPendingConnect(const MCPError &error);
    void abortPosts();
    QNetworkRequest baseRequest(const QUrl &url) const;
    QString authFlag() const;

    const QUrl m_sseConnectURL;
    QUrl m_messagePostURL;
    const std::optional<QString> m_authToken;
    QPointer<QNetworkAccessManager> m_network;
    QPointer<QNetworkReply> m_sseReply;
    // The POSTs still waiting for their answer.
    QList<QPointer<QNetworkReply>> m_posts;
    std::unique_ptr<QPromise<void>> m_connectPromise;
    QTimer *m_connectDeadline = nullptr;
    SseEventParser m_parser;
    QStringList m_discoveredTools;
    int m_requestTimeoutMs = defaultRequestTimeoutMs;
    int m_connectTimeoutMs = defaultRequestTimeoutMs;
    bool m_connected = false;
    bool m_responseChecked = false;
    bool m_ended = false;
};
