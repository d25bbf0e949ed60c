#include "mcp/sseeventparser.h"

#include "mcp/mcplog.h"

#include <QChar>
#include <cstring>
#include <optional>

namespace {

constexpr QByteArrayView eventField("event:");
constexpr QByteArrayView idField("id:");
constexpr QByteArrayView dataField("data:");

QString appendNote(const QString &text)
{
    return QStringLiteral("AuthenticatedMCPTransport: [appendToSseBufferAndProcessEvents] ") + text;
}

QString eventNote(const QString &text)
{
    return QStringLiteral("AuthenticatedMCPTransport: [handleCompleteSseEvent] ") + text;
}

// Characters (code points) of UTF-8 text: every byte that does not continue a
// character starts one.
qsizetype characters(QByteArrayView text)
{
    qsizetype count = 0;
    for (const char c : text)
        count += (uchar(c) & 0xC0) != 0x80;
    return count;
}

// Trims both ends by a predicate on characters; ASCII ends are trimmed
// without decoding.
template <typename Predicate>
QByteArrayView trimmed(QByteArrayView text, Predicate isBlank, QByteArray &storage)
{
    while (!text.isEmpty() && uchar(text.front()) < 0x80 && isBlank(QChar(text.front())))
        text = text.sliced(1);
    while (!text.isEmpty() && uchar(text.back()) < 0x80 && isBlank(QChar(text.back())))
        text.chop(1);
    if (text.isEmpty() || (uchar(text.front()) < 0x80 && uchar(text.back()) < 0x80))
        return text;
    // A character beyond ASCII at an end may be a blank of its own.
    QString decoded = QString::fromUtf8(text);
    qsizetype first = 0;
    qsizetype last = decoded.size();
    while (first < last && isBlank(decoded.at(first)))
        ++first;
    while (last > first && isBlank(decoded.at(last - 1)))
        --last;
    storage = decoded.sliced(first, last - first).toUtf8();
    return storage;
}

// White space and line ends: the separators, tab, U+000A to U+000D, U+0085,
// U+2028 and U+2029.
bool isWhitespaceOrNewline(QChar c)
{
    return c.isSpace();
}

// The space separators and tab.
bool isSpaceOrTab(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

// Calls f(line) for each line: a line ends at LF, and a CR right before the
// LF belongs to the line end. The text after the last LF is the last line.
template <typename F>
void forEachLine(QByteArrayView text, F f)
{
    qsizetype from = 0;
    for (;;) {
        const qsizetype lf = text.indexOf('\n', from);
        if (lf < 0) {
            f(text.sliced(from));
            return;
        }
        qsizetype end = lf;
        if (end > from && text.at(end - 1) == '\r')
            --end;
        f(text.sliced(from, end - from));
        from = lf + 1;
    }
}

} // namespace

SseEventParser::SseEventParser(Sink sink, qsizetype maxEventBytes)
    : m_sink(std::move(sink)), m_maxEventBytes(maxEventBytes)
{
}

qsizetype SseEventParser::completeUtf8Prefix(QByteArrayView bytes)
{
    const auto *s = reinterpret_cast<const uchar *>(bytes.data());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        // Runs of ASCII, eight bytes at a time.
        while (i + 8 <= n) {
            quint64 word;
            std::memcpy(&word, s + i, 8);
            if (word & 0x8080808080808080ULL)
                break;
            i += 8;
        }
        if (i >= n)
            break;
        const uchar lead = s[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        qsizetype length;
        uchar low = 0x80, high = 0xBF; // range of the second byte
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0)
                low = 0xA0; // no overlong forms
            else if (lead == 0xED)
                high = 0x9F; // no surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0)
                low = 0x90;
            else if (lead == 0xF4)
                high = 0x8F; // nothing above U+10FFFF
        } else {
            return -1;
        }
        for (qsizetype k = 1; k < length; ++k) {
            if (i + k >= n)
                return i; // the rest of this character is still to come
            const uchar c = s[i + k];
            const uchar min = k == 1 ? low : 0x80;
            const uchar max = k == 1 ? high : 0xBF;
            if (c < min || c > max)
                return -1;
        }
        i += length;
    }
    return n;
}

SseEventParser::ChunkOutcome SseEventParser::feed(QByteArrayView chunk)
{
    m_lastEventCount = 0;
    if (m_stopped)
        return ChunkOutcome::stopped;

    // A character split between chunks is put back together first.
    QByteArray joined;
    QByteArrayView bytes = chunk;
    if (!m_pendingUtf8.isEmpty()) {
        joined = m_pendingUtf8 + chunk.toByteArray();
        bytes = joined;
    }
    qsizetype complete = completeUtf8Prefix(bytes);
    if (complete < 0 && !m_pendingUtf8.isEmpty()) {
        // The kept start of a character was never finished: it goes, and the
        // chunk is judged on its own.
        m_pendingUtf8.clear();
        joined.clear();
        bytes = chunk;
        complete = completeUtf8Prefix(bytes);
    }
    if (complete < 0)
        return ChunkOutcome::droppedNotUtf8;

    if (m_start > 0 && m_start == m_buffer.size()) {
        m_buffer.clear();
        m_scannedLf = m_scannedCrLf = m_start = 0;
    }
    m_buffer.append(bytes.first(complete));
    m_pendingUtf8 = bytes.sliced(complete).toByteArray();

    // What is left after each cut, counted once and then taken down event by
    // event: many events in one chunk cost no more than one.
    qsizetype remainingCharacters = -1;
    for (;;) {
        qsizetype delimiterLength = 0;
        const qsizetype at = findDelimiter(delimiterLength);
        if (at < 0)
            break;
        const QByteArrayView event = QByteArrayView(m_buffer).sliced(m_start, at - m_start);
        m_start = at + delimiterLength;
        ++m_lastEventCount;
        if (lcMcp().isInfoEnabled()) {
            const qsizetype eventCharacters = characters(event);
            if (remainingCharacters < 0)
                remainingCharacters = characters(QByteArrayView(m_buffer).sliced(m_start));
            else
                remainingCharacters -= eventCharacters + delimiterLength;
            qCInfo(lcMcp).noquote() << appendNote(
                QStringLiteral("Extracted complete SSE event (content length %1). Remaining buffer: %2 chars.")
                    .arg(eventCharacters)
                    .arg(remainingCharacters));
        }
        handleEvent(event);
    }
    qCDebug(lcMcp).noquote() << appendNote(QStringLiteral("No complete event delimiter found in buffer. Waiting for more data."));
    qCDebug(lcMcp).noquote() << appendNote(QStringLiteral("Finished processing buffered SSE events for this data chunk."));

    // Drop what was consumed, without moving bytes on every event.
    if (m_start > 0 && (m_start == m_buffer.size() || m_start >= m_buffer.size() / 2)) {
        m_buffer.remove(0, m_start);
        m_scannedLf = qMax<qsizetype>(0, m_scannedLf - m_start);
        m_scannedCrLf = qMax<qsizetype>(0, m_scannedCrLf - m_start);
        m_start = 0;
    }
    if (m_buffer.size() - m_start + m_pendingUtf8.size() > m_maxEventBytes) {
        m_stopped = true;
        m_buffer.clear();
        m_pendingUtf8.clear();
        m_start = m_scannedLf = m_scannedCrLf = 0;
        return ChunkOutcome::overflow;
    }
    return ChunkOutcome::appended;
}

qsizetype SseEventParser::findDelimiter(qsizetype &delimiterLength)
{
    const QByteArrayView buffer(m_buffer);
    const qsizetype lf = buffer.indexOf(QByteArrayView("\n\n"), qMax(m_start, m_scannedLf));
    if (lf >= 0) {
        delimiterLength = 2;
        m_scannedLf = lf + 2;
        return lf;
    }
    m_scannedLf = qMax(m_start, buffer.size() - 1);
    // Only when no "\n\n" is left anywhere.
    const qsizetype crlf = buffer.indexOf(QByteArrayView("\r\n\r\n"), qMax(m_start, m_scannedCrLf));
    if (crlf >= 0) {
        delimiterLength = 4;
        m_scannedCrLf = crlf + 4;
        return crlf;
    }
    m_scannedCrLf = qMax(m_start, buffer.size() - 3);
    return -1;
}

void SseEventParser::handleEvent(QByteArrayView event)
{
    // The endpoint is read before anything of the event is handed on.
    if (event.contains(QByteArrayView("endpoint")))
        scanEndpoint(event);

    bool isMessage = false;
    QList<QByteArrayView> data;
    // Only ever noted: the dispatch lines name the event's last id.
    const bool dispatchNoted = lcMcp().isInfoEnabled();
    const bool noting = dispatchNoted || lcMcp().isDebugEnabled();
    std::optional<QByteArray> lastId;
    auto dispatch = [&](Dispatch how) {
        if (!isMessage || data.isEmpty())
            return;
        m_dispatch = how;
        QByteArray message;
        if (data.size() == 1) {
            message = data.front().toByteArray();
        } else {
            qsizetype size = data.size() - 1;
            for (QByteArrayView line : std::as_const(data))
                size += line.size();
            message.reserve(size);
            for (qsizetype i = 0; i < data.size(); ++i) {
                if (i > 0)
                    message.append('\n');
                message.append(data.at(i));
            }
        }
        data.clear();
        if (dispatchNoted) {
            // The message's length stands in for its text.
            const QString opening = how == Dispatch::fieldChange
                ? QStringLiteral("Field change. Processing accumulated")
                : how == Dispatch::emptyLine ? QStringLiteral("Empty line found. Processing accumulated")
                                             : QStringLiteral("End of event. Processing final accumulated");
            qCInfo(lcMcp).noquote() << eventNote(
                QStringLiteral("%1 'message' data: Event: message, ID: %2, Data: %3 bytes")
                    .arg(opening, lastId ? QString::fromUtf8(*lastId) : QStringLiteral("N/A"))
                    .arg(message.size()));
        }
        if (m_sink.message)
            m_sink.message(message);
    };

    forEachLine(event, [&](QByteArrayView line) {
        while (!line.isEmpty() && line.front() == '\r')
            line = line.sliced(1);
        while (!line.isEmpty() && line.back() == '\r')
            line.chop(1);
        if (line.startsWith(eventField)) {
            if (isMessage && !data.isEmpty()) {
                dispatch(Dispatch::fieldChange);
                lastId.reset();
            }
            QByteArray storage;
            const QByteArrayView type = trimmed(line.sliced(eventField.size()), isWhitespaceOrNewline, storage);
            isMessage = type == QByteArrayView("message");
            qCDebug(lcMcp).noquote() << eventNote(QStringLiteral("Found field event: ") + QString::fromUtf8(type));
        } else if (line.startsWith(dataField)) {
            QByteArrayView value = line.sliced(dataField.size());
            if (value.startsWith(' '))
                value = value.sliced(1);
            data.append(value);
        } else if (line.isEmpty()) {
            qCDebug(lcMcp).noquote()
                << eventNote(QStringLiteral("Encountered empty line within event. Current accumulated data lines: %1")
                                 .arg(data.size()));
            dispatch(Dispatch::emptyLine);
        } else if (line.startsWith(idField) && noting) {
            QByteArray storage;
            lastId = trimmed(line.sliced(idField.size()), isWhitespaceOrNewline, storage).toByteArray();
            qCDebug(lcMcp).noquote() << eventNote(QStringLiteral("Found field id: ") + QString::fromUtf8(*lastId));
        }
        // Comments, "retry:" and anything else change nothing here.
    });
    dispatch(Dispatch::endOfEvent);
}

void SseEventParser::scanEndpoint(QByteArrayView event)
{
    bool isEndpoint = false;
    forEachLine(event, [&](QByteArrayView line) {
        QByteArray storage;
        if (line.startsWith(eventField)) {
            isEndpoint = trimmed(line.sliced(eventField.size()), isSpaceOrTab, storage) == QByteArrayView("endpoint");
        } else if (line.startsWith(dataField)) {
            if (!isEndpoint)
                return;
            isEndpoint = false; // only the first data line counts
            if (m_sink.endpoint)
                m_sink.endpoint(QString::fromUtf8(trimmed(line.sliced(dataField.size()), isSpaceOrTab, storage)));
        } else if (line.isEmpty()) {
            isEndpoint = false;
        }
    });
}
