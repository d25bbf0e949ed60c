#pragma once

#include "mcp/mcpresults.h"
#include "mcp/mcptransport.h"

#include <QFuture>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>
#include <optional>

class QTimer;
template <typename T>
class QPromise;

// A small Model Context Protocol client: JSON-RPC 2.0 over a transport it
// owns. Connecting opens the transport, then initializes the session
// (protocol version "2024-11-05") and confirms it with
// "notifications/initialized". The server's own requests get an answer: "ping"
// an empty result, anything else "method not found".
//
// Every call finishes on the client's thread, with its result or with an
// MCPError, and within a deadline: the one the caller gives, else the
// client's request time-out (60 s unless set), after which it fails as a
// time-out. When the transport's incoming side ends, every pending call fails
// and closed() is signalled once.
class MCPClient : public QObject
{
    Q_OBJECT
public:
    static constexpr auto protocolVersion = "2024-11-05";

    MCPClient(const QString &name, const QString &version, MCPTransport *transport, QObject *parent = nullptr);
    ~MCPClient() override;

    MCPTransport *transport() const { return m_transport; }

    // The deadline of every request that is given none of its own.
    void setRequestTimeout(int milliseconds)
    {
        m_requestTimeoutMs = milliseconds > 0 ? milliseconds : MCPDeadline::defaultMs;
    }
    int requestTimeout() const { return m_requestTimeoutMs; }

    // Opens the transport and initializes the session, all within the
    // request time-out.
    QFuture<void> connect();
    // Closes the transport; pending calls fail.
    void disconnect();
    // Initialized, and the transport still open.
    bool isConnected() const;

    // The requests; a timeoutMs of 0 gives the client's request time-out.
    // listTools() asks for one page of the tool list.
    QFuture<MCPToolsPage> listTools(const std::optional<QString> &cursor = std::nullopt, int timeoutMs = 0);
    QFuture<MCPCallToolResult> callTool(const QString &name, const QJsonObject &arguments, int timeoutMs = 0);
    QFuture<void> ping(int timeoutMs = 0);

    // Any request; finishes with the reply's result.
    QFuture<QJsonValue> request(const QString &method, const QJsonObject &params, int timeoutMs = 0);

    // "The server did not answer <method> within <time>".
    static QString timeoutText(const QString &method, int milliseconds);

    const QJsonObject &serverInfo() const { return m_serverInfo; }

Q_SIGNALS:
    void closed(const QString &reason);

private:
    struct Pending;
    void handleMessage(const QByteArray &message);
    void handleClosed(const QString &reason);
    void answerServerRequest(const QJsonValue &id, const QString &method);
    void settle(qint64 id, const std::function<void(QPromise<QJsonValue> &)> &how);
    // A request that ends after deadline ms; a time-out names reportedMs.
    QFuture<QJsonValue> requestWithin(const QString &method, const QJsonObject &params, int deadline, int reportedMs);

    QString m_name;
    QString m_version;
    QPointer<MCPTransport> m_transport;
    QHash<qint64, std::shared_ptr<Pending>> m_pending;
    qint64 m_nextId = 1;
    int m_requestTimeoutMs = MCPDeadline::defaultMs;
    bool m_initialized = false;
    bool m_closed = false;
    QString m_closeReason;
    QJsonObject m_serverInfo;
};
