#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <functional>

// Cuts the body of a server-sent event stream into events and reads their
// fields the way the remote servers' transport needs them:
//
// - an event ends at the first "\n\n" of the buffer, or, only when there is
//   none, at the first "\r\n\r\n"; lines end at LF or CR LF;
// - the first "data:" line after "event: endpoint" announces where messages are
//   posted;
// - "data:" lines collected under the type "message" are one JSON-RPC message,
//   handed on when an "event:" line, an empty line or the end of the event
//   meets them. There is no default type: an event without "event: message"
//   hands on nothing.
//
// Chunks may split the stream anywhere, also inside a UTF-8 character: the
// incomplete tail waits for the rest. A chunk that is not UTF-8 is dropped
// whole. An unfinished event larger than the limit stops the parser for good.
//
// Its diagnostics (lengths, counts, field names and ids; never data) go to the
// transport's log category: each event cut and each message handed on at
// info, the rest at debug.
class SseEventParser
{
public:
    struct Sink {
        std::function<void(const QString &endpointData)> endpoint;
        std::function<void(const QByteArray &message)> message;
    };

    enum class ChunkOutcome { appended, droppedNotUtf8, overflow, stopped };
    // What handed the message on: an "event:" line, an empty line, or the
    // end of the event.
    enum class Dispatch { fieldChange, emptyLine, endOfEvent };

    static constexpr qsizetype defaultMaxEventBytes = 64 * 1024 * 1024;

    explicit SseEventParser(Sink sink, qsizetype maxEventBytes = defaultMaxEventBytes);

    ChunkOutcome feed(QByteArrayView chunk);

    // Bytes of the unfinished event (and of an incomplete character).
    qsizetype bufferedBytes() const { return m_buffer.size() - m_start + m_pendingUtf8.size(); }
    qsizetype maxEventBytes() const { return m_maxEventBytes; }
    // Events cut by the last feed().
    int lastEventCount() const { return m_lastEventCount; }
    bool stopped() const { return m_stopped; }
    // Inside the sink's message(): what handed that message on.
    Dispatch currentDispatch() const { return m_dispatch; }

    // The length of the longest prefix of bytes that is complete UTF-8, when
    // what follows it is the start of a character that more bytes may finish;
    // -1 when the bytes are not UTF-8.
    static qsizetype completeUtf8Prefix(QByteArrayView bytes);

private:
    void handleEvent(QByteArrayView event);
    void scanEndpoint(QByteArrayView event);
    qsizetype findDelimiter(qsizetype &delimiterLength);

    Sink m_sink;
    qsizetype m_maxEventBytes;
    QByteArray m_buffer;
    qsizetype m_start = 0;    // where the unfinished event begins
    qsizetype m_scannedLf = 0; // no "\n\n" begins before this offset
    qsizetype m_scannedCrLf = 0;
    QByteArray m_pendingUtf8;
    int m_lastEventCount = 0;
    Dispatch m_dispatch = Dispatch::endOfEvent;
    bool m_stopped = false;
};
