/*
 * Encodes and decodes Engine.IO packets. A text frame is one type digit followed by the data. A
 * polling payload joins records with 0x1e, and binary records are "b" followed by base64.
 */
#include "platform/socketio/enginepacket.h"

namespace {
constexpr char recordSeparator = '\x1e';
// The highest valid type digit, 6.
constexpr int lastType = static_cast<int>(EnginePacket::Type::Noop);
} // namespace

EnginePacket EnginePacket::text(Type type, const QByteArray &data)
{
    return EnginePacket{type, data, false};
}

EnginePacket EnginePacket::binaryMessage(const QByteArray &data)
{
    return EnginePacket{Type::Message, data, true};
}

std::optional<EnginePacket> EnginePacket::decodeText(const QByteArray &frame)
{
    if (frame.isEmpty())
        return std::nullopt;
    // For example, "4hello" gives a Message "hello", while "7x" or "xyz" is refused. Non-ASCII
    // lead bytes fall outside 0..6 whether char is signed or not.
    const int digit = frame.at(0) - '0';
    if (digit < 0 || digit > lastType)
        return std::nullopt;
    return EnginePacket{static_cast<Type>(digit), frame.mid(1), false};
}

QByteArray EnginePacket::encodeText() const
{
    QByteArray out;
    out.reserve(data.size() + 1);
    out.append(char('0' + static_cast<int>(type)));
    out.append(data);
    return out;
}

QByteArray EnginePacket::encodeForPayload() const
{
    if (binary)
        return QByteArrayLiteral("b") + data.toBase64();
    return encodeText();
}

std::optional<QList<EnginePacket>> EnginePacket::decodePayload(const QByteArray &payload)
{
    QList<EnginePacket> packets;
    qsizetype start = 0;
    // Using <= makes the piece after the last separator a record too. For example, "2\x1e4hi"
    // gives Ping then Message "hi". An empty body or a trailing separator leaves an empty record,
    // which decodeText refuses, so the whole payload fails.
    while (start <= payload.size()) {
        qsizetype end = payload.indexOf(recordSeparator, start);
        if (end < 0)
            end = payload.size();
        const QByteArray record = payload.sliced(start, end - start);
        if (record.startsWith('b')) {
            auto decoded = QByteArray::fromBase64Encoding(record.sliced(1), QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded)
                return std::nullopt;
            packets.append(binaryMessage(*decoded));
        } else {
            auto packet = decodeText(record);
            if (!packet)
                return std::nullopt;
            packets.append(*packet);
        }
        start = end + 1;
    }
    return packets;
}

QByteArray EnginePacket::encodePayload(const QList<EnginePacket> &packets)
{
    QByteArray out;
    for (qsizetype i = 0; i < packets.size(); ++i) {
        if (i > 0)
            out.append(recordSeparator);
        // Separators go only between records, so an empty list gives an empty body.
        out.append(packets.at(i).encodeForPayload());
    }
    return out;
}
