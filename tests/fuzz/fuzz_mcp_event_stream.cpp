// Feeds arbitrary bytes to the event-stream parser the way the network
// delivers them: whole, and cut into chunks whose sizes the input chooses.
// Every message handed on is UTF-8, and when no chunk was dropped the cut
// stream gives exactly what the whole one gives. (Not with "\r\n\r\n" in the
// stream: an event ends there only while no "\n\n" has arrived, so where the
// network cuts decides.)
#include "mcp/sseeventparser.h"

#include <cstdint>
#include <cstdlib>

namespace {

struct Run
{
    QList<QByteArray> messages;
    QStringList endpoints;
    bool dropped = false;
    bool overflow = false;
};

Run parse(const QByteArray &stream, const QList<qsizetype> &cuts, qsizetype limit)
{
    Run run;
    SseEventParser parser({[&run](const QString &endpoint) { run.endpoints.append(endpoint); },
                           [&run](const QByteArray &message) {
                               if (SseEventParser::completeUtf8Prefix(message) != message.size())
                                   std::abort();
                               run.messages.append(message);
                           }},
                          limit);
    qsizetype at = 0;
    for (qsizetype cut : cuts) {
        const qsizetype size = qMin(cut, stream.size() - at);
        switch (parser.feed(QByteArrayView(stream).sliced(at, size))) {
        case SseEventParser::ChunkOutcome::droppedNotUtf8: run.dropped = true; break;
        case SseEventParser::ChunkOutcome::overflow:
        case SseEventParser::ChunkOutcome::stopped: run.overflow = true; break;
        case SseEventParser::ChunkOutcome::appended: break;
        }
        at += size;
        if (at >= stream.size())
            break;
    }
    if (parser.bufferedBytes() > limit)
        std::abort();
    return run;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    // The first byte picks the chunk sizes, the rest is the stream.
    const uint8_t seed = data[0];
    const QByteArray stream(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const qsizetype limit = 64 + (seed & 0x3f) * 16;

    const Run whole = parse(stream, {stream.size()}, limit);
    QList<qsizetype> cuts;
    qsizetype covered = 0;
    for (int i = 0; covered < stream.size(); ++i) {
        const qsizetype cut = 1 + ((seed >> (i % 8)) + i * 7) % 13;
        cuts.append(cut);
        covered += cut;
    }
    const Run pieces = parse(stream, cuts, limit);
    if (!whole.dropped && !pieces.dropped && !whole.overflow && !pieces.overflow && !stream.contains("\r\n\r\n")
        && (whole.messages != pieces.messages || whole.endpoints != pieces.endpoints))
        std::abort();
    return 0;
}
