/*
 * Runs one Engine.IO session. open() attaches a polling transport whose first packet must be the
 * handshake. onHandshake arms the heartbeat, emits opened and may start a WebSocket probe; a
 * "probe" pong pauses polling, and finishUpgrade then swaps the probe in. Outgoing messages wait
 * in m_writeBuffer until flush() hands them to the current transport, and each drained signal
 * calls flush() again. lose() and close() both reach Closed and release the transports, but only
 * lose() emits closed. Signals are followed by QPointer checks because a handler may delete the
 * client.
 */
#include "platform/socketio/engineioclient.h"

#include "platform/socketio/pollingtransport.h"
#include "platform/socketio/websockettransport.h"

#include "platform/socketio/socketiolog.h"

namespace {

// Keys the protocol itself puts into the query; a connect parameter of the
// same name would be ambiguous to the server.
bool isReservedQueryKey(const QString &key)
{
    return key == QLatin1String("EIO") || key == QLatin1String("transport") || key == QLatin1String("sid")
        || key == QLatin1String("t");
}

} // namespace

EngineIoClient::EngineIoClient(QNetworkAccessManager *nam, const QUrl &serverUrl, const QMap<QString, QString> &query,
                               bool compress, QObject *parent)
    : QObject(parent), m_nam(nam), m_serverUrl(serverUrl), m_query(query), m_compress(compress)
{
    // Single-shot, restarted at the handshake and by every ping, so it fires only when
    // pingInterval + pingTimeout pass without a ping.
    m_heartbeat.setSingleShot(true);
    connect(&m_heartbeat, &QTimer::timeout, this, [this] { lose(QStringLiteral("ping timeout")); });
}

EngineIoClient::~EngineIoClient()
{
    releaseTransports(false);
}

QUrl EngineIoClient::endpoint(const QUrl &serverUrl, const QMap<QString, QString> &query, const QString &transport)
{
    const bool secure = serverUrl.scheme() == QLatin1String("https") || serverUrl.scheme() == QLatin1String("wss");
    const bool webSocket = transport == QLatin1String("websocket");
    QUrl url;
    url.setScheme(webSocket ? (secure ? QStringLiteral("wss") : QStringLiteral("ws"))
                            : (secure ? QStringLiteral("https") : QStringLiteral("http")));
    url.setHost(serverUrl.host());
    url.setPort(serverUrl.port());
    url.setPath(QStringLiteral("/socket.io/"));

    // Encoded by hand: QUrlQuery leaves "+" alone, which servers read as a space.
    QStringList parts;
    // QMap iterates in key order, so the query order is fixed. Reserved keys are dropped, and EIO
    // and transport always come last.
    for (auto it = query.begin(); it != query.end(); ++it) {
        if (isReservedQueryKey(it.key()))
            continue;
        // For example, key "a+b" with value "c d" becomes "a%2Bb=c%20d".
        parts.append(QString::fromLatin1(QUrl::toPercentEncoding(it.key()) + '=' + QUrl::toPercentEncoding(it.value())));
    }
    parts.append(QStringLiteral("EIO=4"));
    parts.append(QStringLiteral("transport=") + transport);
    url.setQuery(parts.join(QLatin1Char('&')), QUrl::StrictMode);
    return url;
}

QString EngineIoClient::transportName() const
{
    return m_transport ? m_transport->name() : QString();
}

void EngineIoClient::open()
{
    // Only an attempt from Closed starts. Each attempt may fall back to a bare WebSocket once.
    if (m_state != State::Closed)
        return;
    m_state = State::Opening;
    m_triedWebSocketOnly = false;
    attach(new PollingTransport(m_nam, endpoint(m_serverUrl, m_query, QStringLiteral("polling")), m_compress, this));
    m_transport->open();
}

void EngineIoClient::attach(EngineTransport *transport)
{
    m_transport = transport;
    connect(transport, &EngineTransport::packetReceived, this, &EngineIoClient::onPacket);
    connect(transport, &EngineTransport::failed, this, &EngineIoClient::onTransportFailed);
    connect(transport, &EngineTransport::drained, this, &EngineIoClient::flush);
}

void EngineIoClient::onTransportFailed(const QString &reason, int engineCode)
{
    // Falls back only while opening, only once per attempt, and only when polling was refused with
    // Engine.IO code 0. Every other failure ends the attempt.
    if (m_state == State::Opening && engineCode == EngineTransport::transportUnknownCode && !m_triedWebSocketOnly
        && m_transport && m_transport->kind() == EngineTransport::Kind::Polling) {
        // The server takes WebSocket connections only.
        if (m_log)
            qCInfo(lcSocketIo) << "polling refused, opening a WebSocket";
        m_triedWebSocketOnly = true;
        discard(m_transport);
        attach(new WebSocketTransport(endpoint(m_serverUrl, m_query, QStringLiteral("websocket")), this));
        m_transport->open();
        return;
    }
    lose(reason);
}

void EngineIoClient::onPacket(const EnginePacket &packet)
{
    // While opening, the first packet must be a text open packet; anything else ends the attempt.
    if (m_state == State::Opening) {
        if (packet.type == EnginePacket::Type::Open && !packet.binary)
            onHandshake(packet.data);
        else
            lose(QStringLiteral("invalid handshake"));
        return;
    }
    if (m_state != State::Open)
        return;

    switch (packet.type) {
    case EnginePacket::Type::Ping:
        // The pong echoes the ping's data.
        m_heartbeat.start();
        m_writeBuffer.append(EnginePacket::text(EnginePacket::Type::Pong, packet.data));
        flush();
        break;
    case EnginePacket::Type::Message:
        if (packet.binary)
            Q_EMIT binaryReceived(packet.data);
        else
            Q_EMIT messageReceived(packet.data);
        break;
    case EnginePacket::Type::Close:
        lose(QStringLiteral("transport close"));
        break;
    // These types mean nothing once the session is open and are ignored.
    case EnginePacket::Type::Open:
    case EnginePacket::Type::Pong:
    case EnginePacket::Type::Upgrade:
    case EnginePacket::Type::Noop:
        break;
    }
}

void EngineIoClient::onHandshake(const QByteArray &data)
{
    const auto handshake = EngineHandshake::fromJson(data);
    if (!handshake) {
        lose(QStringLiteral("invalid handshake"));
        return;
    }
    m_handshake = *handshake;
    // The transport's later requests carry the session id.
    m_transport->setSid(m_handshake.sid);
    m_state = State::Open;
    // For example, 25000 + 20000 gives 45000 ms. readInterval caps each value at a day, so the sum
    // fits in an int.
    m_heartbeat.setInterval(m_handshake.pingInterval + m_handshake.pingTimeout);
    m_heartbeat.start();
    if (m_log)
        qCInfo(lcSocketIo) << "open on" << m_transport->name() << "ping" << m_handshake.pingInterval << "+"
                           << m_handshake.pingTimeout << "ms";

    // An opened handler may delete or close the client, so members are touched only if it is still
    // open.
    QPointer<EngineIoClient> self(this);
    Q_EMIT opened();
    if (!self || m_state != State::Open)
        return;
    // Sends what send() queued while the handshake was pending.
    flush();
    // A probe is tried only from polling, and only when the server lists "websocket".
    if (m_transport->kind() == EngineTransport::Kind::Polling
        && m_handshake.upgrades.contains(QLatin1String("websocket")))
        startProbe();
}

void EngineIoClient::startProbe()
{
    // The probe shares the session id but stays in m_probe, so its packets go to onProbePacket and
    // not to onPacket.
    auto *probe = new WebSocketTransport(endpoint(m_serverUrl, m_query, QStringLiteral("websocket")), this);
    m_probe = probe;
    probe->setSid(m_handshake.sid);
    connect(probe, &EngineTransport::opened, this, [this, probe] {
        probe->send({EnginePacket::text(EnginePacket::Type::Ping, QByteArrayLiteral("probe"))});
    });
    connect(probe, &EngineTransport::packetReceived, this, &EngineIoClient::onProbePacket);
    connect(probe, &EngineTransport::failed, this, [this](const QString &reason) {
        // The server or a proxy refused the WebSocket: stay on polling.
        if (m_log)
            qCInfo(lcSocketIo) << "upgrade failed:" << reason;
        dropProbe();
    });
    probe->open();
}

void EngineIoClient::onProbePacket(const EnginePacket &packet)
{
    // Anything but a first "probe" pong drops the probe. If the probe was already accepted and
    // polling is pausing, dropProbe then ends the connection.
    if (m_upgrading || packet.type != EnginePacket::Type::Pong || packet.data != "probe") {
        dropProbe();
        return;
    }
    m_upgrading = true;
    // The single-shot connection makes finishUpgrade run once. m_upgrading keeps flush() from
    // feeding the pausing polling transport.
    connect(m_transport, &EngineTransport::paused, this, &EngineIoClient::finishUpgrade, Qt::SingleShotConnection);
    m_transport->pause();
}

void EngineIoClient::dropProbe()
{
    // releaseTransports clears m_upgrading before calling this, so a probe dropped there never
    // emits closed.
    if (!m_probe)
        return;
    discard(m_probe);
    m_probe = nullptr;
    if (m_upgrading) {
        // Polling was paused for nothing; it has to carry on.
        m_upgrading = false;
        lose(QStringLiteral("upgrade failed"));
    }
}

void EngineIoClient::finishUpgrade()
{
    // A paused signal that arrives after the connection closed or after the probe was dropped does
    // nothing.
    if (m_state != State::Open || !m_probe)
        return;
    discard(m_transport);

    EngineTransport *webSocket = m_probe;
    m_probe = nullptr;
    // Drops the probe-only handlers so that attach() installs the normal ones in their place.
    webSocket->disconnect(this);
    attach(webSocket);
    webSocket->send({EnginePacket::text(EnginePacket::Type::Upgrade)});
    m_upgrading = false;
    if (m_log)
        qCInfo(lcSocketIo) << "upgraded to websocket";

    // An upgraded handler may delete the client.
    QPointer<EngineIoClient> self(this);
    Q_EMIT upgraded();
    if (self)
        flush();
}

bool EngineIoClient::send(const QByteArray &message)
{
    // Accepted while Opening too; the message waits for the handshake.
    if (m_state == State::Closed)
        return false;
    m_writeBuffer.append(EnginePacket::text(EnginePacket::Type::Message, message));
    flush();
    return true;
}

void EngineIoClient::flush()
{
    if (m_state != State::Open || m_upgrading || !m_transport || !m_transport->isWritable() || m_writeBuffer.isEmpty())
        return;

    qsizetype count = m_writeBuffer.size();
    // For example, with maxPayload 10 and packets "4hello" (6 bytes) and "4abc" (4 bytes): the
    // first gives bytes 6 and count 1, and the second gives 6 + 4 + 1 separator = 11 > 10, so only
    // one packet goes. The first packet is always sent, even if it alone exceeds the limit.
    if (m_transport->kind() == EngineTransport::Kind::Polling && m_handshake.maxPayload > 0) {
        // A POST above the server's limit is refused and costs the session;
        // send what fits and the rest once this one is through.
        qint64 bytes = 0;
        count = 0;
        for (const EnginePacket &packet : std::as_const(m_writeBuffer)) {
            bytes += packet.encodeForPayload().size() + (count > 0 ? 1 : 0);
            if (count > 0 && bytes > m_handshake.maxPayload)
                break;
            ++count;
        }
    }
    const QList<EnginePacket> batch = m_writeBuffer.first(count);
    m_writeBuffer.remove(0, count);
    // The remaining packets wait for the next drained signal.
    m_transport->send(batch);
}

void EngineIoClient::lose(const QString &reason)
{
    if (m_state == State::Closed)
        return;
    // State and transports are settled before closed is emitted, so a handler finds the client
    // Closed and may call open() again.
    const bool wasOpen = m_state == State::Open;
    m_state = State::Closed;
    releaseTransports(false);
    if (m_log)
        qCInfo(lcSocketIo) << "closed:" << reason;
    Q_EMIT closed(reason, wasOpen);
}

void EngineIoClient::close()
{
    if (m_state == State::Closed)
        return;
    const bool wasOpen = m_state == State::Open;
    m_state = State::Closed;
    // Says goodbye only to a session that was open, and emits nothing.
    releaseTransports(wasOpen);
}

void EngineIoClient::releaseTransports(bool sayGoodbye)
{
    m_heartbeat.stop();
    m_upgrading = false;
    dropProbe();
    if (m_transport) {
        EngineTransport *transport = m_transport;
        m_transport = nullptr;
        // Handing the transport to the client's parent keeps it alive when the client is deleted.
        // Without a parent it is simply discarded.
        if (sayGoodbye && parent()) {
            // It outlives us until its last packets are out; the owner
            // deletes stragglers before the network access manager goes.
            transport->disconnect(this);
            transport->setParent(parent());
            transport->closeGracefully(m_writeBuffer);
        } else {
            discard(transport);
        }
    }
    // The queue has already been handed to closeGracefully when there was a goodbye.
    m_writeBuffer.clear();
}

void EngineIoClient::discard(EngineTransport *transport)
{
    transport->disconnect(this);
    transport->stop();
    // Never delete here: this may run inside one of the transport's own signals.
    transport->deleteLater();
}
