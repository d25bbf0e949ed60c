#pragma once

#include "platform/socketio/enginetransport.h"

class QWebSocket;

// Engine.IO over a WebSocket: one packet per frame, text or binary.
class WebSocketTransport : public EngineTransport
{
    Q_OBJECT
public:
    // `url` is the Engine.IO endpoint (ws or wss) with its query but without sid.
    explicit WebSocketTransport(const QUrl &url, QObject *parent = nullptr);
    ~WebSocketTransport() override;

    Kind kind() const override { return Kind::WebSocket; }
    void open() override;
    void setSid(const QString &sid) override { m_sid = sid; }
    bool isWritable() const override;
    void send(const QList<EnginePacket> &packets) override;
    void pause() override;
    void stop() override;
    void closeGracefully(const QList<EnginePacket> &last) override;

private:
    void fail(const QString &reason);

    QWebSocket *m_socket;
    QUrl m_url;
    QString m_sid;
    bool m_stopped = false;
};
