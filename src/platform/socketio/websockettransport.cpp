#include "platform/socketio/websockettransport.h"

#include <QTimer>
#include <QWebSocket>

namespace {
constexpr int closingTimeoutMs = 5000;
} // namespace

WebSocketTransport::WebSocketTransport(const QUrl &url, QObject *parent)
    : EngineTransport(parent), m_socket(new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this)), m_url(url)
{
    connect(m_socket, &QWebSocket::connected, this, [this] {
        if (!m_stopped)
            Q_EMIT opened();
    });
    connect(m_socket, &QWebSocket::textMessageReceived, this, [this](const QString &message) {
        if (m_stopped)
            return;
        const auto packet = EnginePacket::decodeText(message.toUtf8());
        if (!packet) {
            fail(QStringLiteral("parse error"));
            return;
        }
        Q_EMIT packetReceived(*packet);
    });
    connect(m_socket, &QWebSocket::binaryMessageReceived, this, [this](const QByteArray &message) {
        if (!m_stopped)
            Q_EMIT packetReceived(EnginePacket::binaryMessage(message));
    });
    connect(m_socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, [this](QAbstractSocket::SocketError) {
        fail(redactedError(m_socket->errorString(), m_socket->requestUrl()));
    });
    connect(m_socket, &QWebSocket::disconnected, this, [this] { fail(QStringLiteral("transport close")); });
}

WebSocketTransport::~WebSocketTransport()
{
    m_socket->disconnect(this);
    m_socket->abort();
}

void WebSocketTransport::open()
{
    QUrl url = m_url;
    if (!m_sid.isEmpty()) {
        url.setQuery(url.query(QUrl::FullyEncoded) + QLatin1String("&sid=") + QString::fromLatin1(QUrl::toPercentEncoding(m_sid)),
                     QUrl::StrictMode);
    }
    m_socket->open(url);
}

bool WebSocketTransport::isWritable() const
{
    return !m_stopped && m_socket->state() == QAbstractSocket::ConnectedState;
}

void WebSocketTransport::send(const QList<EnginePacket> &packets)
{
    for (const EnginePacket &packet : packets) {
        if (packet.binary)
            m_socket->sendBinaryMessage(packet.data);
        else
            m_socket->sendTextMessage(QString::fromUtf8(packet.encodeText()));
    }
}

void WebSocketTransport::pause()
{
    // Frames are handed over whole and at once: there is never anything in flight.
    Q_EMIT paused();
}

void WebSocketTransport::fail(const QString &reason)
{
    if (m_stopped)
        return;
    m_stopped = true;
    Q_EMIT failed(reason, -1);
}

void WebSocketTransport::stop()
{
    m_stopped = true;
    m_socket->disconnect(this);
    m_socket->abort();
}

void WebSocketTransport::closeGracefully(const QList<EnginePacket> &last)
{
    m_stopped = true;
    m_socket->disconnect(this);
    if (m_socket->state() != QAbstractSocket::ConnectedState) {
        m_socket->abort();
        deleteLater();
        return;
    }
    // The close frame ends the connection, with no close packet ahead of it:
    // the server would handle that with the last packets in one turn, and a
    // namespace packet among them only on the next, after the connection is
    // gone. Its closing handshake comes after they are handled.
    send(last);
    connect(m_socket, &QWebSocket::disconnected, this, &QObject::deleteLater);
    QTimer::singleShot(closingTimeoutMs, this, &QObject::deleteLater);
    m_socket->close();
}
