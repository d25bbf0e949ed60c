#pragma once

#include <QByteArray>
#include <QFuture>
#include <QObject>
#include <QString>

// How long any one request to a remote server may take unless its caller
// allows it less: the connect of the event stream until its first bytes, each
// JSON-RPC request until its answer, each POST until its answer has ended, and
// a client's whole connect. A deadline bounds the whole exchange, not a
// silence: bytes that trickle in do not extend it. The service passes its own
// (configurable) value down; this is the default everywhere.
namespace MCPDeadline {
constexpr int defaultMs = 60 * 1000;
// "60 s", or "300 ms" for a deadline of no whole seconds.
inline QString text(int milliseconds)
{
    return milliseconds % 1000 == 0 ? QStringLiteral("%1 s").arg(milliseconds / 1000)
                                    : QStringLiteral("%1 ms").arg(milliseconds);
}
} // namespace MCPDeadline

// What the MCP client drives: a connection that carries whole JSON-RPC
// messages both ways. Incoming messages are signalled in order; once the
// incoming side has ended, closed() is signalled once and nothing follows.
class MCPTransport : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Finishes once messages can flow, or fails with an MCPError; within
    // timeoutMs (0: the transport's own request time-out).
    virtual QFuture<void> connect(int timeoutMs = 0) = 0;
    // Ends the connection, and the messages still being sent; a pending
    // connect() fails.
    virtual void disconnect() = 0;
    // One message out; fails with an MCPError (or the HTTP layer's failure),
    // as a time-out when it has not ended within timeoutMs (0: the
    // transport's own request time-out).
    virtual QFuture<void> send(const QByteArray &message, int timeoutMs = 0) = 0;
    virtual bool isConnected() const = 0;
    // The client takes the incoming messages (messageReceived) from here on;
    // a transport may note it.
    virtual void receive() {}

Q_SIGNALS:
    void messageReceived(const QByteArray &message);
    // The incoming side ended: reason says why, and is empty when this side
    // closed it.
    void closed(const QString &reason);
};
