#pragma once

#include <QByteArray>
#include <QList>
#include <optional>

// One Engine.IO (protocol 4) packet: a type and its data.
//
// Text packets travel as the type digit followed by UTF-8 data. Binary
// packets travel as WebSocket binary frames, or inside a long-polling payload
// as "b" followed by base64. A polling payload joins packets with the record
// separator 0x1e, which never appears inside a text packet because JSON
// escapes control characters.
struct EnginePacket
{
    enum class Type : quint8 { Open = 0, Close, Ping, Pong, Message, Upgrade, Noop };

    Type type = Type::Noop;
    QByteArray data;
    bool binary = false; // only Message packets are ever binary

    static EnginePacket text(Type type, const QByteArray &data = {});
    static EnginePacket binaryMessage(const QByteArray &data);

    // A single text frame (WebSocket text message, or one record of a payload).
    static std::optional<EnginePacket> decodeText(const QByteArray &frame);
    QByteArray encodeText() const; // binary packets are not text frames: use encodeForPayload()

    // A long-polling body. Any malformed record invalidates the whole body:
    // the stream is out of sync and the connection must not trust it.
    static std::optional<QList<EnginePacket>> decodePayload(const QByteArray &payload);
    static QByteArray encodePayload(const QList<EnginePacket> &packets);
    QByteArray encodeForPayload() const;

    friend bool operator==(const EnginePacket &, const EnginePacket &) = default;
};
