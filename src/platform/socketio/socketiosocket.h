#pragma once

#include <QHash>
#include <QJsonArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

class QTimer;
class SocketIoManager;
class SocketIoSocket;
struct SocketPacket;

// The answer a handler owes when the server asked for an acknowledgement.
// Copies share one answer: the first send() goes out, later ones do nothing,
// and so does an answer after the connection it belongs to has ended.
class SocketIoAck
{
public:
    SocketIoAck() = default;

    bool isRequested() const { return m_id >= 0; }
    void send(const QJsonArray &items = {}) const;

private:
    friend class SocketIoSocket;
    SocketIoAck(SocketIoSocket *socket, qint64 id, quint64 connection);

    QPointer<SocketIoSocket> m_socket;
    qint64 m_id = -1;
    quint64 m_connection = 0;
    std::shared_ptr<std::atomic_bool> m_sent; // shared by the copies, which may sit on other threads
};

// A Socket.IO client socket for one namespace, made by SocketIoManager::socket().
//
// Handlers are registered by event name and run on the thread the manager
// lives on (the main thread), in the order of registration. The client's own
// events use the same table:
//  - "connect": the namespace accepted us (items: the namespace);
//  - "disconnect": we left the namespace, by disconnectFromServer() ("io client
//    disconnect") or because the server ended it ("io server disconnect"); no
//    reconnection follows;
//  - "reconnect": the connection was lost while connected; the socket is
//    connecting again and "connect" follows once the server is back (items:
//    the reason);
//  - "error": the server refused the namespace (items: its message, then its
//    data when it sent some), an attempt to reach the server failed (items:
//    why), or an event was emitted while not connected.
// Events emitted while not connected are not queued: they are dropped with an
// "error" ("Tried emitting <event> when not connected").
class SocketIoSocket : public QObject
{
    Q_OBJECT
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
public:
    enum class Status { NotConnected, Disconnected, Connecting, Connected };
    Q_ENUM(Status)

    using Handler = std::function<void(const QJsonArray &items, const SocketIoAck &ack)>;
    using ItemsHandler = std::function<void(const QJsonArray &items)>;
    using AckCallback = std::function<void(const QJsonArray &items)>;

    // What an acknowledgement callback receives when no answer can come: the
    // time ran out, the connection ended, or the socket was not connected.
    static QString noAck() { return QStringLiteral("NO ACK"); }

    ~SocketIoSocket() override;

    SocketIoManager *manager() const { return m_manager; }
    QString nsp() const { return m_nsp; }
    // Safe to read from any thread.
    Status status() const { return m_status.load(); }

    void on(const QString &event, Handler handler);
    void on(const QString &event, ItemsHandler handler);

    // Join the namespace, opening the manager's connection if needed. Without
    // a payload: the connect parameters travel in the handshake query.
    void connectToServer();
    // Leave the namespace at once; the manager closes its connection when no
    // socket uses it any more.
    void disconnectFromServer();

    // Safe to call from any thread: the work moves to the socket's thread.
    void emitEvent(const QString &event, const QJsonArray &items = {});
    // A zero timeout waits as long as the connection lasts.
    void emitWithAck(const QString &event, const QJsonArray &items, std::chrono::milliseconds timeout,
                     AckCallback callback);

Q_SIGNALS:
    void statusChanged(SocketIoSocket::Status status);
    // The server refused the namespace (its middleware said no), with the
    // items the "error" handlers get next. The socket does not try again.
    void refused(const QJsonArray &items);

private:
    friend class SocketIoManager;
    friend class SocketIoAck;

    struct PendingAck
    {
        AckCallback callback;
        QTimer *timer = nullptr;
    };

    SocketIoSocket(SocketIoManager *manager, const QString &nsp);

    bool moveToOwnThread(std::function<void()> work);
    void setStatus(Status status);
    // Ends our part in the namespace, answers the pending acknowledgements
    // with noAck() and reports "disconnect" with the reason.
    void leaveNamespace(bool tellServer, const QString &reason);
    void dispatch(const QString &event, const QJsonArray &items, qint64 ackId = -1);
    bool sendEvent(const QString &event, const QJsonArray &items, qint64 ackId);
    void sendAck(qint64 id, quint64 connection, const QJsonArray &items);
    void failPendingAcks();
    void takeAck(qint64 id, const QJsonArray &items);

    // Called by the manager.
    void handlePacket(const SocketPacket &packet);
    void handleAttemptFailed(const QString &reason, bool willRetry);
    void handleConnectionLost(const QString &reason, bool willReconnect);
    void handleGaveUp();

    SocketIoManager *m_manager;
    QString m_nsp;
    std::atomic<Status> m_status{Status::NotConnected};
    QHash<QString, QList<Handler>> m_handlers;
    QHash<qint64, PendingAck> m_pendingAcks;
    qint64 m_nextAckId = 0;
    quint64 m_connection = 0; // counts namespace connections, to refuse stale answers
};
