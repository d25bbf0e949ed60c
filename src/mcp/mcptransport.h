#pragma once

#include <QByteArray>
#include <QFuture>
#include <QObject>
#include <QString>

// What the MCP client drives: a connection that carries whole JSON-RPC
// messages both ways. Incoming messages are signalled in order; once the
// incoming side has ended, closed() is signalled once and nothing follows.
class MCPTransport : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Finishes once messages can flow, or fails with an MCPError.
    virtual QFuture<void> connect() = 0;
    // Ends the connection; a pending connect() fails.
    virtual void disconnect() = 0;
    // One message out; fails with an MCPError (or the HTTP layer's failure).
    virtual QFuture<void> send(const QByteArray &message) = 0;
    virtual bool isConnected() const = 0;

Q_SIGNALS:
    void messageReceived(const QByteArray &message);
    // The incoming side ended: reason says why, and is empty when this side
    // closed it.
    void closed(const QString &reason);
};
