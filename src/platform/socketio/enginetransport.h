#pragma once

#include "platform/socketio/enginepacket.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

// One way of carrying Engine.IO packets: long-polling or WebSocket.
//
// The Engine.IO client owns the transport and talks to it only through this
// interface. Once stop() has run the transport reports nothing more, even
// from inside one of its own signals.
class EngineTransport : public QObject
{
    Q_OBJECT
public:
    enum class Kind { Polling, WebSocket };

    // Engine.IO's error code for "Transport unknown": the server does not
    // allow this transport at all.
    static constexpr int transportUnknownCode = 0;

    using QObject::QObject;

    virtual Kind kind() const = 0;
    QString name() const { return kind() == Kind::Polling ? QStringLiteral("polling") : QStringLiteral("websocket"); }

    // The handshake (polling) or the connection (WebSocket) starts here.
    virtual void open() = 0;
    // Set once the server has given the session id; later requests carry it.
    virtual void setSid(const QString &sid) = 0;

    virtual bool isWritable() const = 0;
    virtual void send(const QList<EnginePacket> &packets) = 0;

    // Finishes what is in flight and starts nothing new, then reports paused().
    virtual void pause() = 0;

    // Stops at once: nothing more is received, sent or reported.
    virtual void stop() = 0;
    // Hands the last packets to the server, ends the transport and deletes
    // it afterwards; it reports nothing from here on.
    virtual void closeGracefully(const QList<EnginePacket> &last) = 0;

    // The address without its query, for messages: the query carries the
    // connect parameters, which may be secrets.
    static QString redacted(const QUrl &url);
    // An error text with every mention of the address redacted: Qt's texts
    // can quote the full address, query and all.
    static QString redactedError(QString text, const QUrl &url);

Q_SIGNALS:
    void opened();
    void packetReceived(const EnginePacket &packet);
    void drained();
    void paused();
    // `engineCode` is the Engine.IO error code when the server answered with
    // one, else -1.
    void failed(const QString &reason, int engineCode);
};
