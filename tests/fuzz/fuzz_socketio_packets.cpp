// Feeds arbitrary bytes to the Engine.IO and Socket.IO parsers the way the
// network delivers them: as a long-polling body, as a WebSocket frame, and
// as the message inside. Whatever parses must encode and parse back to the
// same packet.
#include "platform/socketio/enginehandshake.h"
#include "platform/socketio/enginepacket.h"
#include "platform/socketio/socketpacket.h"

#include <cstdint>
#include <cstdlib>

namespace {

void checkSocketPacket(const QByteArray &bytes)
{
    const auto packet = SocketPacket::decode(bytes);
    if (!packet)
        return;
    const auto again = SocketPacket::decode(packet->encode());
    if (!again || !(*again == *packet))
        std::abort();
}

void checkEnginePacket(const EnginePacket &packet)
{
    if (packet.type == EnginePacket::Type::Open && !packet.binary)
        (void)EngineHandshake::fromJson(packet.data);
    if (packet.type == EnginePacket::Type::Message && !packet.binary)
        checkSocketPacket(packet.data);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));

    if (const auto packets = EnginePacket::decodePayload(input)) {
        const auto again = EnginePacket::decodePayload(EnginePacket::encodePayload(*packets));
        if (!again || *again != *packets)
            std::abort();
        for (const EnginePacket &packet : *packets)
            checkEnginePacket(packet);
    }
    if (const auto frame = EnginePacket::decodeText(input)) {
        if (EnginePacket::decodeText(frame->encodeText()) != frame)
            std::abort();
        checkEnginePacket(*frame);
    }
    checkSocketPacket(input);
    return 0;
}
