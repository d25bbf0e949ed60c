/*
 * Implements one namespace socket on top of its manager. Public calls made on another thread are
 * re-posted to the socket's own thread, then status changes and packets go through the manager.
 * Packets that the manager routes here update the status, run the registered handlers through
 * dispatch() and settle acknowledgements. Our own acknowledgement requests wait in m_pendingAcks
 * until an answer comes, the timeout runs out or the connection ends, and takeAck() resolves each
 * at most once.
 */
#include "platform/socketio/socketiosocket.h"

#include "platform/socketio/socketiolog.h"
#include "platform/socketio/socketiomanager.h"
#include "platform/socketio/socketpacket.h"

#include <QJsonObject>
#include <QThread>
#include <QTimer>

void SocketIoAck::send(const QJsonArray &items) const
{
    // A default ack, or one already sent by any of its copies, does nothing. exchange() lets only
    // the first of several threads through.
    if (m_id < 0 || !m_sent || m_sent->exchange(true))
        return;
    // The socket is only touched on its own thread (sendAck moves there).
    if (SocketIoSocket *socket = m_socket.data())
        socket->sendAck(m_id, m_connection, items);
}

SocketIoAck::SocketIoAck(SocketIoSocket *socket, qint64 id, quint64 connection)
    : m_socket(socket), m_id(id), m_connection(connection), m_sent(std::make_shared<std::atomic_bool>(false))
{
}

SocketIoSocket::SocketIoSocket(SocketIoManager *manager, const QString &nsp)
    : QObject(manager), m_manager(manager), m_nsp(nsp)
{
}

SocketIoSocket::~SocketIoSocket()
{
    // Callbacks are not run from here: whatever they would touch may be
    // going away too.
    for (const PendingAck &pending : std::as_const(m_pendingAcks))
        delete pending.timer;
}

bool SocketIoSocket::moveToOwnThread(std::function<void()> work)
{
    // Returns true when the call was queued to the socket's thread; the caller must then return
    // and let the queued call do the work.
    if (QThread::currentThread() == thread())
        return false;
    QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
    return true;
}

void SocketIoSocket::setStatus(Status status)
{
    // statusChanged is emitted only when the value actually changes.
    if (m_status.exchange(status) != status)
        Q_EMIT statusChanged(status);
}

void SocketIoSocket::on(const QString &event, Handler handler)
{
    if (moveToOwnThread([this, event, handler] { on(event, handler); }))
        return;
    if (handler)
        m_handlers[event].append(std::move(handler));
}

void SocketIoSocket::on(const QString &event, ItemsHandler handler)
{
    if (!handler)
        return;
    on(event, Handler([handler = std::move(handler)](const QJsonArray &items, const SocketIoAck &) { handler(items); }));
}

void SocketIoSocket::dispatch(const QString &event, const QJsonArray &items, qint64 ackId)
{
    // A copy: handlers may register more handlers, or end the socket.
    const QList<Handler> handlers = m_handlers.value(event);
    // All handlers of one delivery share one ack, so only the first of them to answer is sent.
    const SocketIoAck ack = ackId >= 0 ? SocketIoAck(this, ackId, m_connection) : SocketIoAck();
    QPointer<SocketIoSocket> self(this);
    for (const Handler &handler : handlers) {
        handler(items, ack);
        if (!self)
            return;
    }
}

void SocketIoSocket::connectToServer()
{
    if (moveToOwnThread([this] { connectToServer(); }))
        return;
    const Status status = m_status.load();
    // Repeated calls while connecting or connected send no second Connect.
    if (status == Status::Connecting || status == Status::Connected)
        return;
    setStatus(Status::Connecting);
    m_manager->joinNamespace(this);
}

void SocketIoSocket::disconnectFromServer()
{
    if (moveToOwnThread([this] { disconnectFromServer(); }))
        return;
    const Status status = m_status.load();
    if (status != Status::Connecting && status != Status::Connected)
        return;
    if (m_manager->isLogging())
        qCInfo(lcSocketIo) << "leaving" << m_nsp;
    leaveNamespace(true, QStringLiteral("io client disconnect"));
}

void SocketIoSocket::leaveNamespace(bool tellServer, const QString &reason)
{
    QPointer<SocketIoSocket> self(this);
    // The status falls first, so the manager no longer counts this socket and can close the
    // connection if it was the last. Pending acks then get noAck() before the "disconnect"
    // handlers run.
    setStatus(Status::Disconnected);
    m_manager->leaveNamespace(this, tellServer);
    failPendingAcks();
    if (self)
        dispatch(QStringLiteral("disconnect"), QJsonArray{reason});
}

void SocketIoSocket::emitEvent(const QString &event, const QJsonArray &items)
{
    if (moveToOwnThread([this, event, items] { emitEvent(event, items); }))
        return;
    sendEvent(event, items, -1);
}

void SocketIoSocket::emitWithAck(const QString &event, const QJsonArray &items, std::chrono::milliseconds timeout,
                                 AckCallback callback)
{
    if (moveToOwnThread([this, event, items, timeout, callback] { emitWithAck(event, items, timeout, callback); }))
        return;
    // When not connected, the event is refused with an "error" dispatch and the callback gets
    // noAck() at once, with no id used.
    if (m_status.load() != Status::Connected) {
        QPointer<SocketIoSocket> self(this);
        sendEvent(event, items, -1); // reports the refusal
        if (self && callback)
            callback(QJsonArray{noAck()});
        return;
    }
    const qint64 id = m_nextAckId;
    // Ids wrap: after SocketPacket::maxId the next one is 0.
    m_nextAckId = m_nextAckId >= SocketPacket::maxId ? 0 : m_nextAckId + 1;
    PendingAck pending{std::move(callback), nullptr};
    if (timeout.count() > 0) {
        pending.timer = new QTimer(this);
        pending.timer->setSingleShot(true);
        // On timeout, takeAck() answers noAck() and forgets the id, so an answer from the server
        // that comes later is ignored.
        connect(pending.timer, &QTimer::timeout, this, [this, id] { takeAck(id, QJsonArray{noAck()}); });
        pending.timer->start(timeout);
    }
    m_pendingAcks.insert(id, std::move(pending));
    sendEvent(event, items, id);
}

bool SocketIoSocket::sendEvent(const QString &event, const QJsonArray &items, qint64 ackId)
{
    if (m_status.load() != Status::Connected) {
        dispatch(QStringLiteral("error"), QJsonArray{QStringLiteral("Tried emitting %1 when not connected").arg(event)});
        return false;
    }
    QJsonArray data = items;
    // The payload is the event name followed by the items: emitEvent("chat", ["hi"]) sends
    // ["chat", "hi"].
    data.prepend(event);
    SocketPacket packet{SocketPacket::Type::Event, m_nsp, ackId};
    packet.data = data;
    return m_manager->sendPacket(packet);
}

void SocketIoSocket::sendAck(qint64 id, quint64 connection, const QJsonArray &items)
{
    if (moveToOwnThread([this, id, connection, items] { sendAck(id, connection, items); }))
        return;
    // The server forgot the question when the connection it came on ended.
    if (m_status.load() != Status::Connected || connection != m_connection)
        return;
    SocketPacket packet{SocketPacket::Type::Ack, m_nsp, id};
    packet.data = items;
    m_manager->sendPacket(packet);
}

void SocketIoSocket::takeAck(qint64 id, const QJsonArray &items)
{
    auto it = m_pendingAcks.find(id);
    if (it == m_pendingAcks.end())
        return;
    // The entry is removed before the callback runs, so a callback that emits again or ends the
    // socket cannot reach it twice. Unknown ids, such as a second or late answer, are ignored.
    PendingAck pending = std::move(it.value());
    m_pendingAcks.erase(it);
    if (pending.timer)
        pending.timer->deleteLater();
    if (pending.callback)
        pending.callback(items);
}

void SocketIoSocket::failPendingAcks()
{
    QPointer<SocketIoSocket> self(this);
    // A copy of the ids, since each callback may change the table or delete the socket.
    const QList<qint64> ids = m_pendingAcks.keys();
    for (qint64 id : ids) {
        takeAck(id, QJsonArray{noAck()});
        if (!self)
            return;
    }
}

void SocketIoSocket::handlePacket(const SocketPacket &packet)
{
    switch (packet.type) {
    case SocketPacket::Type::Connect:
        if (m_status.load() != Status::Connecting)
            return;
        // A new connection number makes acks owed by handlers from earlier connections go nowhere.
        ++m_connection;
        if (m_manager->isLogging())
            qCInfo(lcSocketIo) << "joined" << m_nsp;
        setStatus(Status::Connected);
        dispatch(QStringLiteral("connect"), QJsonArray{m_nsp});
        return;

    case SocketPacket::Type::Disconnect: {
        const Status status = m_status.load();
        if (status != Status::Connected && status != Status::Connecting)
            return;
        if (m_manager->isLogging())
            qCInfo(lcSocketIo) << "the server ended" << m_nsp;
        leaveNamespace(false, QStringLiteral("io server disconnect"));
        return;
    }

    case SocketPacket::Type::Event:
        if (m_status.load() != Status::Connected)
            return;
        {
            QJsonArray items = packet.data.toArray();
            // The first item is the event name and the rest are its arguments. The packet id, when
            // present, asks for an acknowledgement.
            const QString event = items.takeAt(0).toString();
            dispatch(event, items, packet.id);
        }
        return;

    case SocketPacket::Type::Ack:
        takeAck(packet.id, packet.data.toArray());
        return;

    case SocketPacket::Type::ConnectError: {
        if (m_status.load() != Status::Connecting)
            return;
        QJsonArray items;
        // Example: {"message": "not allowed", "data": "x"} gives ["not allowed", "x"]. A plain
        // string becomes the only item, and an object without a string message gets a default
        // text.
        if (packet.data.isString()) {
            items.append(packet.data);
        } else {
            const QJsonObject error = packet.data.toObject();
            const QJsonValue message = error.value(QLatin1String("message"));
            items.append(message.isString() ? message.toString() : QStringLiteral("Connection refused by the server"));
            if (error.contains(QLatin1String("data")))
                items.append(error.value(QLatin1String("data")));
        }
        if (m_manager->isLogging())
            qCInfo(lcSocketIo) << "the server refused" << m_nsp;
        QPointer<SocketIoSocket> self(this);
        // The status falls before the manager is told, so it may close a connection that no socket
        // uses. refused and then "error" follow only while the socket still exists.
        setStatus(Status::Disconnected);
        m_manager->leaveNamespace(this, false);
        if (self)
            Q_EMIT refused(items);
        if (self)
            dispatch(QStringLiteral("error"), items);
        return;
    }

    case SocketPacket::Type::BinaryEvent:
    case SocketPacket::Type::BinaryAck:
        return; // the manager drops these before they get here
    }
}

void SocketIoSocket::handleAttemptFailed(const QString &reason, bool willRetry)
{
    // When a retry follows, the socket stays Connecting and only reports the "error".
    if (!willRetry)
        setStatus(Status::Disconnected);
    dispatch(QStringLiteral("error"), QJsonArray{reason});
}

void SocketIoSocket::handleConnectionLost(const QString &reason, bool willReconnect)
{
    QPointer<SocketIoSocket> self(this);
    // With reconnection the socket goes back to Connecting, so the next open sends its Connect
    // again. Pending acks fail either way, since the server forgets them along with the
    // connection.
    setStatus(willReconnect ? Status::Connecting : Status::Disconnected);
    failPendingAcks();
    if (self)
        dispatch(willReconnect ? QStringLiteral("reconnect") : QStringLiteral("disconnect"), QJsonArray{reason});
}

void SocketIoSocket::handleGaveUp()
{
    // Reached when the manager's attempt limit runs out. No further attempt is made for this
    // socket until connectToServer() is called again.
    setStatus(Status::Disconnected);
    dispatch(QStringLiteral("disconnect"), QJsonArray{QStringLiteral("reconnect failed")});
}
