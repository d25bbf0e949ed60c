#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <optional>

// One Socket.IO (protocol 5) packet, carried as the data of an Engine.IO
// message: type digit, attachment count and "-" for binary packets, the
// namespace and "," unless it is "/", the acknowledgement id, then JSON.
struct SocketPacket
{
    enum class Type : quint8 { Connect = 0, Disconnect, Event, Ack, ConnectError, BinaryEvent, BinaryAck };

    Type type = Type::Event;
    QString nsp = QStringLiteral("/");
    qint64 id = -1;          // -1: no acknowledgement requested / carried
    int attachments = 0;     // binary packets only
    QJsonValue data = QJsonValue::Undefined; // Undefined: no payload at all

    static constexpr qint64 maxId = (qint64(1) << 53) - 1; // ids stay exact as JSON numbers

    // Checks the shape each type must have (an EVENT is an array starting with
    // its name, an ACK an array, CONNECT an object, ...). On failure `error`
    // says what is wrong, without echoing the input.
    static std::optional<SocketPacket> decode(const QByteArray &utf8, QString *error = nullptr);
    QByteArray encode() const;

    friend bool operator==(const SocketPacket &, const SocketPacket &) = default;
};
