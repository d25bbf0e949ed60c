/*
 * Decodes and encodes the text form of one Socket.IO packet. decode moves a single cursor through
 * the bytes in a fixed order: the type digit, an attachment count and '-' for the two binary
 * types, a namespace up to ',', an acknowledgement id, then the rest as one JSON value. It then
 * checks the payload against the type. encode writes the same fields in the same order. Every
 * failure returns nullopt with a fixed reason that never includes the input.
 */
#include "platform/socketio/socketpacket.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Highest type digit accepted. Connect is 0, so BinaryAck gives 6.
constexpr int lastType = static_cast<int>(SocketPacket::Type::BinaryAck);
// Checked after every digit, so the running count can never overflow qint64.
constexpr int maxAttachments = 100000;

// ASCII digits only, independent of locale.
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// QJsonDocument only takes an array or an object at the top level; wrapping
// the text in brackets parses any JSON value (a CONNECT_ERROR may be a string).
std::optional<QJsonValue> parseJsonValue(const QByteArray &text)
{
    // Example: the text "boom" (with quotes) becomes ["boom"], an array of one string.
    QByteArray wrapped;
    wrapped.reserve(text.size() + 2);
    wrapped.append('[').append(text).append(']');
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(wrapped, &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isArray())
        return std::nullopt;
    const QJsonArray array = doc.array();
    // Rejects text such as 1,2, which the brackets would otherwise turn into a valid two-element
    // array.
    if (array.size() != 1)
        return std::nullopt;
    return array.first();
}

// An EVENT needs an array whose first element is a string (its name). An ACK needs an array and an
// id of 0 or more. DISCONNECT must carry no payload at all.
bool isValidPayload(const SocketPacket &p)
{
    switch (p.type) {
    case SocketPacket::Type::Connect:
        return p.data.isUndefined() || p.data.isObject();
    case SocketPacket::Type::Disconnect:
        return p.data.isUndefined();
    case SocketPacket::Type::Event:
    case SocketPacket::Type::BinaryEvent: {
        if (!p.data.isArray())
            return false;
        const QJsonArray array = p.data.toArray();
        return !array.isEmpty() && array.first().isString();
    }
    case SocketPacket::Type::Ack:
    case SocketPacket::Type::BinaryAck:
        return p.data.isArray() && p.id >= 0;
    case SocketPacket::Type::ConnectError:
        return p.data.isObject() || p.data.isString();
    }
    // Reached only for a type value outside the enum.
    return false;
}

std::optional<SocketPacket> fail(QString *error, const char *why)
{
    if (error)
        *error = QString::fromLatin1(why);
    return std::nullopt;
}

} // namespace

std::optional<SocketPacket> SocketPacket::decode(const QByteArray &utf8, QString *error)
{
    if (utf8.isEmpty())
        return fail(error, "empty packet");
    // A byte above 0x7F is a negative char here, so its digit is negative and it is rejected.
    const int digit = utf8.at(0) - '0';
    if (digit < 0 || digit > lastType)
        return fail(error, "unknown packet type");

    SocketPacket packet;
    packet.type = static_cast<Type>(digit);
    qsizetype i = 1;

    // Example: "51-[...]" gives type 5 with one attachment, and the cursor stops on '['.
    if (packet.type == Type::BinaryEvent || packet.type == Type::BinaryAck) {
        const qsizetype start = i;
        qint64 count = 0;
        while (i < utf8.size() && isDigit(utf8.at(i))) {
            count = count * 10 + (utf8.at(i) - '0');
            if (count > maxAttachments)
                return fail(error, "too many attachments");
            ++i;
        }
        // Requires at least one digit followed directly by '-'; "5-" and "51" both fail.
        if (i == start || i >= utf8.size() || utf8.at(i) != '-')
            return fail(error, "malformed attachment count");
        packet.attachments = int(count);
        ++i;
    }

    // A namespace runs from '/' to the first ','. Without a comma, the rest is namespace:
    // "0/admin" gives nsp "/admin" and no data.
    if (i < utf8.size() && utf8.at(i) == '/') {
        qsizetype end = utf8.indexOf(',', i);
        if (end < 0)
            end = utf8.size();
        packet.nsp = QString::fromUtf8(utf8.sliced(i, end - i));
        // Steps over the comma, or stays at the end when there was none.
        i = end < utf8.size() ? end + 1 : end;
    }

    if (i < utf8.size() && isDigit(utf8.at(i))) {
        qint64 id = 0;
        while (i < utf8.size() && isDigit(utf8.at(i))) {
            id = id * 10 + (utf8.at(i) - '0');
            // Bounded per digit, so the id stays within maxId and exact as a JSON number.
            if (id > maxId)
                return fail(error, "acknowledgement id out of range");
            ++i;
        }
        packet.id = id;
    }

    // Whatever follows the id is taken as the payload; no remaining bytes leaves data Undefined.
    if (i < utf8.size()) {
        auto value = parseJsonValue(utf8.sliced(i));
        if (!value)
            return fail(error, "invalid JSON payload");
        packet.data = *value;
    }

    if (!isValidPayload(packet))
        return fail(error, "payload does not fit the packet type");
    return packet;
}

QByteArray SocketPacket::encode() const
{
    QByteArray out;
    out.append(char('0' + static_cast<int>(type)));
    if (type == Type::BinaryEvent || type == Type::BinaryAck)
        out.append(QByteArray::number(attachments)).append('-');
    // Both "/" and an empty namespace are omitted, and decoding such output yields the default
    // "/".
    if (!nsp.isEmpty() && nsp != QLatin1String("/"))
        out.append(nsp.toUtf8()).append(',');
    if (id >= 0)
        out.append(QByteArray::number(id));
    if (data.isArray())
        out.append(QJsonDocument(data.toArray()).toJson(QJsonDocument::Compact));
    else if (data.isObject())
        out.append(QJsonDocument(data.toObject()).toJson(QJsonDocument::Compact));
    else if (!data.isUndefined()) {
        // A lone scalar: serialise it inside an array and strip the brackets.
        const QByteArray wrapped = QJsonDocument(QJsonArray{data}).toJson(QJsonDocument::Compact);
        // Example: the string "boom" serialises as ["boom"], and dropping the first and last byte
        // leaves "boom".
        out.append(wrapped.sliced(1, wrapped.size() - 2));
    }
    return out;
}
