/*
 * Keeps one Engine.IO connection for all namespace sockets and carries Socket.IO packets between
 * the two. The first socket to join opens the engine, and the last to leave closes it and cancels
 * any pending reconnection. Decoded messages go to the socket of their namespace. When the engine
 * closes or fails to open in time, onEngineClosed() tells the sockets. While one still wants the
 * connection, scheduleReconnect() starts a backoff timer whose timeout asks the parameters
 * provider, if there is one, before opening a new engine.
 */
#include "platform/socketio/socketiomanager.h"

#include "platform/socketio/engineioclient.h"
#include "platform/socketio/enginetransport.h"
#include "platform/socketio/socketiolog.h"
#include "platform/socketio/socketiosocket.h"
#include "platform/socketio/socketpacket.h"

#include <QNetworkAccessManager>

Q_LOGGING_CATEGORY(lcSocketIo, "lumenquay.socketio", QtInfoMsg)

SocketIoManager::SocketIoManager(const QUrl &url, const Options &options, QObject *parent)
    : QObject(parent),
      m_url(url),
      m_options(options),
      m_nam(new QNetworkAccessManager(this)),
      m_backoff(options.reconnectWait, options.reconnectWaitMax, options.randomizationFactor)
{
    // Fires once per scheduled delay; if every socket has left by then, nothing is opened.
    m_reconnectTimer.setSingleShot(true);
    connect(&m_reconnectTimer, &QTimer::timeout, this, [this] {
        if (hasActiveSocket())
            reconnect();
    });
    m_openTimer.setSingleShot(true);
    // Only an attempt still opening is cut short. The engine is dropped before onEngineClosed() so
    // that it finds no engine and may schedule the next attempt, counted as one that never opened.
    connect(&m_openTimer, &QTimer::timeout, this, [this] {
        if (!m_engine || m_engine->state() != EngineIoClient::State::Opening)
            return;
        m_engine->close();
        dropEngine();
        onEngineClosed(QStringLiteral("connection timeout"), false);
    });
}

SocketIoManager::~SocketIoManager()
{
    m_reconnectTimer.stop();
    m_openTimer.stop();
    // Deleted at once rather than later, since the engine was built on the access manager deleted
    // below.
    delete m_engine.data();
    // Transports still saying goodbye hold replies of the access manager:
    // they must go before it does.
    qDeleteAll(findChildren<EngineTransport *>(Qt::FindDirectChildrenOnly));
    delete m_nam;
}

void SocketIoManager::setReconnectParamsProvider(ConnectParamsProvider provider)
{
    m_paramsProvider = std::move(provider);
}

void SocketIoManager::reconnect()
{
    if (!m_paramsProvider) {
        openEngine();
        return;
    }
    // Each request gets a new number. A callback holding an older number, or arriving after
    // leaveNamespace() cleared m_awaitingParams, is ignored, and the QPointer covers a manager
    // already deleted.
    const quint64 request = ++m_paramsRequest;
    m_awaitingParams = true;
    QPointer<SocketIoManager> self(this);
    m_paramsProvider([self, request](const std::optional<ConnectParams> &params) {
        if (!self || request != self->m_paramsRequest || !self->m_awaitingParams)
            return;
        self->m_awaitingParams = false;
        if (!self->hasActiveSocket() || self->m_engine)
            return;
        if (params) {
            self->m_options.connectParams = *params;
            self->openEngine();
            return;
        }
        if (self->isLogging())
            qCInfo(lcSocketIo) << "no connect parameters for this attempt";
        // A skipped attempt takes the same path as a connection that never opened, so connecting
        // sockets get "error" and the next delay is scheduled.
        self->onEngineClosed(QStringLiteral("no connect parameters"), false);
    });
}

SocketIoSocket *SocketIoManager::socket(const QString &nsp)
{
    // Names are normalized before lookup: "" becomes "/" and "calls" becomes "/calls", so both
    // spellings give the same socket.
    QString name = nsp.isEmpty() ? QStringLiteral("/") : nsp;
    if (!name.startsWith(QLatin1Char('/')))
        name.prepend(QLatin1Char('/'));
    for (SocketIoSocket *socket : std::as_const(m_sockets)) {
        if (socket->nsp() == name)
            return socket;
    }
    // Parented to the manager, so it is deleted with it.
    auto *socket = new SocketIoSocket(this, name);
    m_sockets.append(socket);
    return socket;
}

bool SocketIoManager::hasActiveSocket() const
{
    for (SocketIoSocket *socket : m_sockets) {
        const auto status = socket->status();
        if (status == SocketIoSocket::Status::Connecting || status == SocketIoSocket::Status::Connected)
            return true;
    }
    return false;
}

QList<QPointer<SocketIoSocket>> SocketIoManager::socketsSnapshot() const
{
    // Guarded pointers let callers skip a socket that a handler deleted during the loop.
    QList<QPointer<SocketIoSocket>> out;
    for (SocketIoSocket *socket : m_sockets)
        out.append(socket);
    return out;
}

void SocketIoManager::joinNamespace(SocketIoSocket *socket)
{
    if (m_engine && m_engine->state() == EngineIoClient::State::Open) {
        sendPacket(SocketPacket{SocketPacket::Type::Connect, socket->nsp()});
        return;
    }
    // Otherwise the engine's opening, or the reconnection already waiting,
    // brings this socket in.
    if (!m_engine && !m_reconnectTimer.isActive() && !m_awaitingParams)
        openEngine();
}

void SocketIoManager::leaveNamespace(SocketIoSocket *socket, bool tellServer)
{
    if (tellServer)
        sendPacket(SocketPacket{SocketPacket::Type::Disconnect, socket->nsp()});
    // Only the last socket to leave closes the connection; it also cancels a waiting reconnection
    // or parameters request and restarts the backoff from its first delay.
    if (hasActiveSocket())
        return;
    m_reconnectTimer.stop();
    m_awaitingParams = false;
    m_backoff.reset();
    if (m_engine) {
        if (isLogging())
            qCInfo(lcSocketIo) << "closing the connection to" << EngineTransport::redacted(m_url);
        m_engine->close();
        dropEngine();
    }
}

bool SocketIoManager::sendPacket(const SocketPacket &packet)
{
    // Packets are never queued: with no open engine they are dropped and false is returned.
    if (!m_engine || m_engine->state() != EngineIoClient::State::Open)
        return false;
    return m_engine->send(packet.encode());
}

void SocketIoManager::openEngine()
{
    dropEngine();
    if (isLogging())
        qCInfo(lcSocketIo) << "connecting to" << EngineTransport::redacted(m_url) << "attempt" << m_backoff.attempts() + 1;
    // Attachments still owed by the old stream will never arrive on the new one.
    m_attachmentsToSkip = 0;
    auto *engine = new EngineIoClient(m_nam, m_url, m_options.connectParams, m_options.compress, this);
    m_engine = engine;
    engine->setLogging(m_options.log);
    connect(engine, &EngineIoClient::opened, this, &SocketIoManager::onEngineOpened);
    connect(engine, &EngineIoClient::messageReceived, this, &SocketIoManager::onEngineMessage);
    connect(engine, &EngineIoClient::binaryReceived, this, &SocketIoManager::onEngineBinary);
    connect(engine, &EngineIoClient::closed, this, &SocketIoManager::onEngineClosed);
    if (m_options.connectTimeout.count() > 0)
        m_openTimer.start(m_options.connectTimeout);
    // Opened only after the signals are wired, so nothing it emits at once is lost.
    engine->open();
}

void SocketIoManager::dropEngine()
{
    m_openTimer.stop();
    if (!m_engine)
        return;
    m_engine->disconnect(this);
    // Later: this may run inside one of the engine's own signals.
    m_engine->deleteLater();
    m_engine = nullptr;
}

void SocketIoManager::onEngineOpened()
{
    // A successful open restarts the backoff. Every socket still waiting to join sends its
    // Connect, including those put back to Connecting by a lost connection.
    m_openTimer.stop();
    m_backoff.reset();
    if (isLogging())
        qCInfo(lcSocketIo) << "connected on" << m_engine->transportName();
    for (SocketIoSocket *socket : std::as_const(m_sockets)) {
        if (socket->status() == SocketIoSocket::Status::Connecting)
            sendPacket(SocketPacket{SocketPacket::Type::Connect, socket->nsp()});
    }
}

void SocketIoManager::onEngineMessage(const QByteArray &data)
{
    QString error;
    const auto packet = SocketPacket::decode(data, &error);
    if (!packet) {
        // The stream can no longer be trusted: start over on a new connection.
        if (isLogging())
            qCInfo(lcSocketIo) << "dropping the connection, unreadable packet:" << error;
        m_engine->close();
        dropEngine();
        onEngineClosed(QStringLiteral("parse error"), true);
        return;
    }
    // Binary packets are not handled. Their attachment count is added so that onEngineBinary()
    // swallows the binary frames that follow.
    if (packet->type == SocketPacket::Type::BinaryEvent || packet->type == SocketPacket::Type::BinaryAck) {
        qCWarning(lcSocketIo) << "ignoring a binary packet on" << packet->nsp << "with" << packet->attachments
                              << "attachments: binary data is not supported";
        m_attachmentsToSkip += packet->attachments;
        return;
    }
    // A packet for a namespace with no socket is dropped.
    for (SocketIoSocket *socket : std::as_const(m_sockets)) {
        if (socket->nsp() == packet->nsp) {
            socket->handlePacket(*packet);
            return;
        }
    }
}

void SocketIoManager::onEngineBinary(const QByteArray &)
{
    if (m_attachmentsToSkip > 0)
        --m_attachmentsToSkip;
}

void SocketIoManager::onEngineClosed(const QString &reason, bool wasOpen)
{
    dropEngine();
    const bool retry = m_options.reconnects;
    if (isLogging())
        qCInfo(lcSocketIo) << (wasOpen ? "connection lost:" : "could not connect:") << reason;

    QPointer<SocketIoManager> self(this);
    // Example with reconnection on: when an open connection is lost while "/a" is connected and
    // "/b" is still connecting, "/a" gets "reconnect" and "/b" stays Connecting with no event. If
    // the attempt never opened, "/b" gets "error".
    for (const QPointer<SocketIoSocket> &socket : socketsSnapshot()) {
        if (!socket)
            continue;
        if (socket->status() == SocketIoSocket::Status::Connected)
            socket->handleConnectionLost(reason, retry);
        else if (socket->status() == SocketIoSocket::Status::Connecting && (!wasOpen || !retry))
            socket->handleAttemptFailed(reason, retry);
        // A handler may have deleted the manager; nothing of it may be touched then.
        if (!self)
            return;
    }
    // A handler may have left its namespace, or joined one and so opened a
    // new connection already.
    if (retry && !m_engine && hasActiveSocket())
        scheduleReconnect();
}

void SocketIoManager::scheduleReconnect()
{
    if (m_reconnectTimer.isActive())
        return;
    // attempts() counts the delays handed out, so a limit of 3 allows the first connection plus
    // three retries, a limit of 0 allows no retry, and -1 never gives up.
    if (m_options.reconnectAttempts >= 0 && m_backoff.attempts() >= m_options.reconnectAttempts) {
        if (isLogging())
            qCInfo(lcSocketIo) << "giving up after" << m_backoff.attempts() << "attempts";
        // Restarted so that a later connectToServer() begins again from the first delay; sockets
        // still connecting are told that reconnection failed.
        m_backoff.reset();
        QPointer<SocketIoManager> self(this);
        for (const QPointer<SocketIoSocket> &socket : socketsSnapshot()) {
            if (socket && socket->status() == SocketIoSocket::Status::Connecting)
                socket->handleGaveUp();
            if (!self)
                return;
        }
        return;
    }
    const auto delay = m_backoff.next();
    if (isLogging())
        qCInfo(lcSocketIo) << "trying again in" << delay.count() << "ms";
    m_reconnectTimer.start(delay);
}
