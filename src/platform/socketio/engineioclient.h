#pragma once

#include "platform/socketio/enginehandshake.h"
#include "platform/socketio/enginepacket.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

class EngineTransport;
class QNetworkAccessManager;

// One Engine.IO (protocol 4) connection.
//
// It opens with a long-polling handshake and moves to a WebSocket when the
// server offers one and answers the probe; a server that only takes
// WebSocket connections is reached directly. It answers the server's pings
// and declares the connection dead when no ping comes within pingInterval +
// pingTimeout. The owner sees messages and, once, why the connection ended.
class EngineIoClient : public QObject
{
    Q_OBJECT
public:
    enum class State { Closed, Opening, Open };

    // `serverUrl` gives scheme, host and port (http, https, ws or wss); the
    // endpoint is always "/socket.io/". `query` entries go into every request.
    EngineIoClient(QNetworkAccessManager *nam, const QUrl &serverUrl, const QMap<QString, QString> &query, bool compress,
                   QObject *parent = nullptr);
    ~EngineIoClient() override;

    void setLogging(bool on) { m_log = on; }
    State state() const { return m_state; }
    const EngineHandshake &handshake() const { return m_handshake; }
    QString transportName() const;

    void open();
    // Queues a text message; false when the connection is closed.
    bool send(const QByteArray &message);
    // Says goodbye to the server with what is still queued; reports nothing
    // afterwards.
    void close();

    // The Engine.IO endpoint for one transport, with the query in a fixed order.
    static QUrl endpoint(const QUrl &serverUrl, const QMap<QString, QString> &query, const QString &transport);

Q_SIGNALS:
    void opened();
    void messageReceived(const QByteArray &data);
    void binaryReceived(const QByteArray &data);
    void upgraded();
    // The connection ended without close() being called. `wasOpen` tells a
    // failed attempt from a lost connection.
    void closed(const QString &reason, bool wasOpen);

private:
    void attach(EngineTransport *transport);
    void onPacket(const EnginePacket &packet);
    void onTransportFailed(const QString &reason, int engineCode);
    void onHandshake(const QByteArray &data);
    void startProbe();
    void onProbePacket(const EnginePacket &packet);
    void dropProbe();
    void finishUpgrade();
    void flush();
    void lose(const QString &reason);
    void releaseTransports(bool sayGoodbye);
    // Silences and stops a transport that is no longer used.
    void discard(EngineTransport *transport);

    QNetworkAccessManager *m_nam;
    QUrl m_serverUrl;
    QMap<QString, QString> m_query;
    bool m_compress;
    bool m_log = false;
    State m_state = State::Closed;
    EngineHandshake m_handshake;
    QPointer<EngineTransport> m_transport;
    QPointer<EngineTransport> m_probe;
    bool m_upgrading = false;
    bool m_triedWebSocketOnly = false;
    QList<EnginePacket> m_writeBuffer;
    QTimer m_heartbeat;
};
