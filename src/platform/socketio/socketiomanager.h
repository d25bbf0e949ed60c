#pragma once

#include "platform/socketio/reconnectbackoff.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

class EngineIoClient;
class QNetworkAccessManager;
class SocketIoSocket;
struct SocketPacket;

// How a manager connects. The defaults suit the backend session: only the
// connect parameters usually change.
struct SocketIoOptions
{
    bool log = false;     // diagnostics on the "lumenquay.socketio" logging category
    bool compress = true; // compressed long-polling answers
    // Sent in the handshake query of every request of the connection.
    QMap<QString, QString> connectParams;
    bool reconnects = true;
    int reconnectAttempts = -1; // -1: no limit
    std::chrono::milliseconds reconnectWait{1000};
    std::chrono::milliseconds reconnectWaitMax{5000};
    double randomizationFactor = 0.5;
    // An attempt that has not opened by then is abandoned and counts as
    // failed, so that a silent network cannot stall reconnection.
    std::chrono::milliseconds connectTimeout{20000};
};

// A Socket.IO (protocol 5, Engine.IO 4) connection to one server, shared by
// the sockets of its namespaces.
//
// It has no thread of its own: it lives on the thread that made it (the
// main thread) and everything, handlers included, runs there from Qt's event
// loop. A connection that is lost, or cannot be made, is tried again after a
// growing delay for as long as some socket wants it.
class SocketIoManager : public QObject
{
    Q_OBJECT
public:
    using Options = SocketIoOptions;

    // `url` gives scheme (http, https, ws, wss), host and port; the path is
    // always "/socket.io/".
    explicit SocketIoManager(const QUrl &url, const Options &options = Options(), QObject *parent = nullptr);
    ~SocketIoManager() override;

    QUrl url() const { return m_url; }
    const Options &options() const { return m_options; }

    // Asked before every reconnection, so that credentials can be renewed:
    // the provider answers through the callback, at once or later, with the
    // connect parameters to use from then on, or with nothing to skip this
    // attempt (it counts as failed, and the next follows after the usual
    // delay). The first connection uses the options' parameters.
    using ConnectParams = QMap<QString, QString>;
    using ConnectParamsCallback = std::function<void(const std::optional<ConnectParams> &params)>;
    using ConnectParamsProvider = std::function<void(ConnectParamsCallback answer)>;
    void setReconnectParamsProvider(ConnectParamsProvider provider);

    // The socket for a namespace ("/calls"), made on first use and owned by
    // the manager; the same object on every call.
    SocketIoSocket *socket(const QString &nsp = QStringLiteral("/"));

private:
    friend class SocketIoSocket;

    // Called by the sockets.
    void joinNamespace(SocketIoSocket *socket);
    void leaveNamespace(SocketIoSocket *socket, bool tellServer);
    bool sendPacket(const SocketPacket &packet);
    bool isLogging() const { return m_options.log; }

    void reconnect();
    void openEngine();
    void dropEngine();
    void onEngineOpened();
    void onEngineMessage(const QByteArray &data);
    void onEngineBinary(const QByteArray &data);
    void onEngineClosed(const QString &reason, bool wasOpen);
    void scheduleReconnect();
    bool hasActiveSocket() const;
    QList<QPointer<SocketIoSocket>> socketsSnapshot() const;

    QUrl m_url;
    Options m_options;
    QNetworkAccessManager *m_nam;
    QPointer<EngineIoClient> m_engine;
    QList<SocketIoSocket *> m_sockets;
    QTimer m_reconnectTimer;
    QTimer m_openTimer;
    ReconnectBackoff m_backoff;
    int m_attachmentsToSkip = 0;
    ConnectParamsProvider m_paramsProvider;
    // Counts reconnections asked for; an answer to an older one is dropped.
    quint64 m_paramsRequest = 0;
    bool m_awaitingParams = false;
};
