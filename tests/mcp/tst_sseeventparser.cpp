/*
 * Tests SseEventParser by feeding it byte chunks and recording what its Sink hands out: endpoint
 * strings, message payloads, and both together in stream order. Each test builds a Recorder,
 * passes recorder.sink() to a parser and calls feed() one or more times. It then checks the
 * recorded lists against feed()'s ChunkOutcome and, where relevant, bufferedBytes(),
 * lastEventCount() and stopped(). The cases cover field and line-ending rules, cuts at every byte,
 * UTF-8 checks per chunk, the static completeUtf8Prefix() helper, and a size limit that stops the
 * parser for good.
 */
#include "mcp/sseeventparser.h"

#include <QTest>

namespace {

// The sink's lambdas capture this, so a Recorder must outlive any parser that was given its sink.
// The first handler receives endpoints and the second receives messages.
struct Recorder
{
    QList<QByteArray> messages;
    QStringList endpoints;
    // Both in stream order: "M:<message>" or "E:<endpoint>".
    QStringList order;

    SseEventParser::Sink sink()
    {
        return {[this](const QString &endpoint) {
                    endpoints.append(endpoint);
                    order.append(QStringLiteral("E:") + endpoint);
                },
                [this](const QByteArray &message) {
                    messages.append(message);
                    order.append(QStringLiteral("M:") + QString::fromUtf8(message));
                }};
    }
};

// Feeds the whole stream in one call and returns only the messages. An event still unfinished at
// the end is never delivered, as the "unfinished event waits" row expects.
QList<QByteArray> parseWhole(const QByteArray &stream)
{
    Recorder recorder;
    SseEventParser parser(recorder.sink());
    parser.feed(stream);
    return recorder.messages;
}

} // namespace

class TestSseEventParser : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row is one stream fed in a single chunk, together with the full list of messages it
    // must yield; an empty list means the message handler is never called.
    void events_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<QList<QByteArray>>("messages");

        const QByteArray reply = R"({"jsonrpc":"2.0","id":1,"result":{}})";
        QTest::newRow("one message") << "event: message\ndata: " + reply + "\n\n" << QList<QByteArray>{reply};
        QTest::newRow("no event line: nothing") << "data: " + reply + "\n\n" << QList<QByteArray>{};
        QTest::newRow("two data lines join with LF") << QByteArray("event: message\ndata: a\ndata: b\n\n")
                                                     << QList<QByteArray>{"a\nb"};
        QTest::newRow("no blank after the colon keeps the value") << QByteArray("event: message\ndata:x\n\n")
                                                                   << QList<QByteArray>{"x"};
        // "data:  x" has two blanks after the colon. Only one is removed, leaving " x".
        QTest::newRow("only one blank after the colon goes") << QByteArray("event: message\ndata:  x\n\n")
                                                             << QList<QByteArray>{" x"};
        QTest::newRow("CR LF lines read like LF lines")
            << QByteArray("event: message\r\ndata: a\r\ndata: b\r\n\r\n") << QList<QByteArray>{"a\nb"};
        // The stream holds a CR LF CR LF after "a" and a later LF LF after "b"; the expected pair
        // shows both values still come out as separate messages.
        QTest::newRow("LF LF wins over an earlier CR LF CR LF")
            << QByteArray("event: message\r\ndata: a\r\n\r\ndata: b\n\n") << QList<QByteArray>{"a", "b"};
        QTest::newRow("data under another type goes with the next message")
            << QByteArray("event: ping\ndata: x\nevent: message\ndata: y\n\n") << QList<QByteArray>{"x\ny"};
        QTest::newRow("each event line hands on what was collected")
            << QByteArray("event: message\ndata: a\nevent: message\ndata: b\n\n") << QList<QByteArray>{"a", "b"};
        QTest::newRow("comments, ids and retry change nothing")
            << QByteArray(": keep-alive\nid: 7\nretry: 1000\nevent: message\n: note\ndata: a\n\n")
            << QList<QByteArray>{"a"};
        QTest::newRow("endpoint events never reach the client")
            << QByteArray("event: endpoint\ndata: /messages\n\n") << QList<QByteArray>{};
        // Four line feeds are two empty events, and neither yields a message.
        QTest::newRow("four line feeds: two empty events") << QByteArray("\n\n\n\n") << QList<QByteArray>{};
        QTest::newRow("type trimmed of blanks and tabs") << QByteArray("event:\t message \ndata: a\n\n")
                                                         << QList<QByteArray>{"a"};
        QTest::newRow("type trimmed of a no-break space") << QByteArray("event: message\xc2\xa0\ndata: a\n\n")
                                                          << QList<QByteArray>{"a"};
        QTest::newRow("type is case-sensitive") << QByteArray("event: Message\ndata: a\n\n") << QList<QByteArray>{};
        QTest::newRow("field names are case-sensitive") << QByteArray("Event: message\ndata: a\n\n")
                                                        << QList<QByteArray>{};
        QTest::newRow("stray CRs around a line go") << QByteArray("\revent: message\r\r\ndata: a\r\r\n\n")
                                                    << QList<QByteArray>{"a"};
        QTest::newRow("an empty data line is a message") << QByteArray("event: message\ndata:\n\n")
                                                         << QList<QByteArray>{""};
        // No blank line follows the data line, so the event stays buffered and nothing is
        // delivered yet.
        QTest::newRow("unfinished event waits") << QByteArray("event: message\ndata: a\n") << QList<QByteArray>{};
    }

    void events()
    {
        QFETCH(QByteArray, stream);
        QFETCH(QList<QByteArray>, messages);
        QCOMPARE(parseWhole(stream), messages);
    }

    // Wherever the network cuts the stream, also inside a character, the
    // same messages come out, each once.
    void splitsAtEveryByte()
    {
        // The stream mixes an endpoint event, a CR LF message holding multi-byte characters, a
        // comment-only event, and a message with two data lines. It ends on a blank line, so
        // nothing is left buffered after it.
        const QByteArray stream = "event: endpoint\ndata: /messages?s=1\n\n"
                                  "event: message\r\ndata: {\"text\":\"Grüße, 東京 🚀\"}\r\n\r\n"
                                  ": comment\n\n"
                                  "event: message\ndata: a\ndata: ü\n\n";
        const QList<QByteArray> expected{"{\"text\":\"Grüße, 東京 🚀\"}", "a\nü"};
        QCOMPARE(parseWhole(stream), expected);

        // Every cut from 1 to size − 1 is tried, including cuts inside multi-byte characters. Both
        // halves must come back as appended, not dropped as not UTF-8, so an unfinished character
        // at a chunk's end has to wait for the next chunk.
        for (qsizetype cut = 1; cut < stream.size(); ++cut) {
            Recorder recorder;
            SseEventParser parser(recorder.sink());
            QCOMPARE(parser.feed(stream.first(cut)), SseEventParser::ChunkOutcome::appended);
            QCOMPARE(parser.feed(stream.sliced(cut)), SseEventParser::ChunkOutcome::appended);
            QVERIFY2(recorder.messages == expected, qPrintable(QStringLiteral("cut at %1").arg(cut)));
            QCOMPARE(recorder.endpoints, QStringList{"/messages?s=1"});
            // Each complete event is removed from the buffer once handled, so a stream that ends
            // on an event boundary leaves zero bytes.
            QCOMPARE(parser.bufferedBytes(), 0);
        }

        Recorder byteByByte;
        SseEventParser parser(byteByByte.sink());
        // The stream is fed one byte at a time through a one-byte view of the loop variable.
        for (char c : stream)
            QCOMPARE(parser.feed(QByteArrayView(&c, 1)), SseEventParser::ChunkOutcome::appended);
        QCOMPARE(byteByByte.messages, expected);
    }

    void eventsAreHandledOnceInStreamOrder()
    {
        Recorder recorder;
        SseEventParser parser(recorder.sink());
        // The chunk ends inside a field name. The two complete events are handled at once, in
        // order, and the partial "event: mess" is kept for the next chunk.
        parser.feed("event: message\ndata: one\n\nevent: endpoint\ndata: /m\n\nevent: mess");
        QCOMPARE(recorder.order, QStringList({"M:one", "E:/m"}));
        // lastEventCount() counts the events handled by the most recent feed() only: 2 here, then
        // 1 after the rest of the third event arrives.
        QCOMPARE(parser.lastEventCount(), 2);
        parser.feed("age\ndata: two\n\n");
        QCOMPARE(recorder.order, QStringList({"M:one", "E:/m", "M:two"}));
        QCOMPARE(parser.lastEventCount(), 1);
    }

    void endpointScan_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<QStringList>("endpoints");

        QTest::newRow("first data line counts") << QByteArray("event: endpoint\ndata: /a\ndata: /b\n\n")
                                                << QStringList{"/a"};
        QTest::newRow("data before the event line is not used")
            << QByteArray("data: /early\nevent: endpoint\ndata: /late\n\n") << QStringList{"/late"};
        QTest::newRow("trimmed of blanks and tabs") << QByteArray("event:endpoint\t\ndata: \t/a?x=1 \n\n")
                                                    << QStringList{"/a?x=1"};
        QTest::newRow("an empty line forgets the type") << QByteArray("event: endpoint\r\n\r\ndata: /a\n\n")
                                                        << QStringList{};
        QTest::newRow("read before the message of the same event")
            << QByteArray("event: endpoint\ndata: /a\nevent: message\ndata: x\n\n") << QStringList{"/a"};
        QTest::newRow("every endpoint event counts") << QByteArray("event: endpoint\ndata: /a\n\nevent: endpoint\ndata: /b\n\n")
                                                     << QStringList{"/a", "/b"};
    }

    void endpointScan()
    {
        QFETCH(QByteArray, stream);
        QFETCH(QStringList, endpoints);
        Recorder recorder;
        SseEventParser parser(recorder.sink());
        parser.feed(stream);
        QCOMPARE(recorder.endpoints, endpoints);
        // Wherever an endpoint is found in these rows, the first recorded call is an endpoint,
        // ahead of any message from the same stream.
        if (!endpoints.isEmpty())
            QVERIFY(recorder.order.first().startsWith(QStringLiteral("E:")));
    }

    void notUtf8ChunksAreDropped_data()
    {
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<QList<int>>("outcomes"); // 0 appended, 1 dropped
        QTest::addColumn<QList<QByteArray>>("messages");

        using Chunks = QList<QByteArray>;
        // The middle chunk is dropped whole and leaves no trace. "a" and "b" then join inside the
        // same data line as "ab".
        QTest::newRow("invalid chunk in between") << Chunks{"event: message\ndata: a", "\xff\xfe", "b\n\n"}
                                                  << QList<int>{0, 1, 0} << QList<QByteArray>{"ab"};
        QTest::newRow("overlong form") << Chunks{"event: message\ndata: \xc0\xaf\n\n"} << QList<int>{1}
                                       << QList<QByteArray>{};
        QTest::newRow("surrogate") << Chunks{"event: message\ndata: \xed\xa0\x80\n\n"} << QList<int>{1}
                                   << QList<QByteArray>{};
        QTest::newRow("above U+10FFFF") << Chunks{"event: message\ndata: \xf4\x90\x80\x80\n\n"} << QList<int>{1}
                                        << QList<QByteArray>{};
        QTest::newRow("character split over three chunks")
            << Chunks{"event: message\ndata: \xf0\x9f", "\x9a", "\x80\n\n"} << QList<int>{0, 0, 0}
            << QList<QByteArray>{"\xf0\x9f\x9a\x80"};
        // The trailing byte of the first chunk is held as an unfinished character. The next chunk
        // does not continue it, so the held byte is discarded, "b" is appended, and "ab" results.
        QTest::newRow("an unfinished character is given up, the next chunk stands")
            << Chunks{"event: message\ndata: a\xe6", "b\n\n"} << QList<int>{0, 0} << QList<QByteArray>{"ab"};
        QTest::newRow("a stray continuation byte drops its chunk")
            << Chunks{"event: message\ndata: a", "\x80", "b\n\n"} << QList<int>{0, 1, 0} << QList<QByteArray>{"ab"};
    }

    void notUtf8ChunksAreDropped()
    {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(QList<int>, outcomes);
        QFETCH(QList<QByteArray>, messages);
        Recorder recorder;
        SseEventParser parser(recorder.sink());
        for (qsizetype i = 0; i < chunks.size(); ++i) {
            const auto expected = outcomes.at(i) ? SseEventParser::ChunkOutcome::droppedNotUtf8
                                                 : SseEventParser::ChunkOutcome::appended;
            QCOMPARE(parser.feed(chunks.at(i)), expected);
        }
        QCOMPARE(recorder.messages, messages);
    }

    // completeUtf8Prefix() gives the length of the longest prefix that ends on a whole character,
    // or -1 when no bytes that follow could make the input valid. For example, "ab" plus two bytes
    // of an unfinished character gives 2, and empty input gives 0.
    void completeUtf8Prefix_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qsizetype>("prefix");
        QTest::newRow("ascii") << QByteArray("hello world, long enough for words") << qsizetype(34);
        QTest::newRow("empty") << QByteArray() << qsizetype(0);
        QTest::newRow("complete") << QByteArray("\xc3\xbc\xe6\x9d\xb1\xf0\x9f\x9a\x80") << qsizetype(9);
        QTest::newRow("tail of two") << QByteArray("ab\xe6\x9d") << qsizetype(2);
        QTest::newRow("tail of one") << QByteArray("abcdefgh\xf0") << qsizetype(8);
        QTest::newRow("bad second byte") << QByteArray("a\xe6\x41") << qsizetype(-1);
        QTest::newRow("overlong tail start") << QByteArray("a\xe0\x80") << qsizetype(-1);
        QTest::newRow("lone lead beyond range") << QByteArray("a\xf5") << qsizetype(-1);
    }

    void completeUtf8Prefix()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(qsizetype, prefix);
        QCOMPARE(SseEventParser::completeUtf8Prefix(bytes), prefix);
    }

    // An endless stream of events keeps the buffer small; an event that never
    // ends stops the parser once it passes the limit.
    void endlessStreamsAndOversizedEvents()
    {
        Recorder recorder;
        // The second constructor argument is the size limit, 4096 bytes here.
        SseEventParser parser(recorder.sink(), 4096);
        // Each event is 15 + 6 + 1000 + 2 = 1023 bytes and is fed as 700 bytes and then 323. 2000
        // of them total about 2 MB, far beyond the limit, yet the buffer never holds more than one
        // event.
        const QByteArray event = "event: message\ndata: " + QByteArray(1000, 'x') + "\n\n";
        for (int i = 0; i < 2000; ++i) {
            QCOMPARE(parser.feed(event.first(700)), SseEventParser::ChunkOutcome::appended);
            QCOMPARE(parser.feed(event.sliced(700)), SseEventParser::ChunkOutcome::appended);
            QVERIFY(parser.bufferedBytes() <= event.size());
        }
        QCOMPARE(recorder.messages.size(), 2000);

        // 15 + 6 + 4000 = 4021 unfinished bytes stay under 4096. The next 200 bytes bring it to
        // 4221, past the limit, so the parser reports overflow, clears its buffer and stops.
        QCOMPARE(parser.feed("event: message\ndata: " + QByteArray(4000, 'y')), SseEventParser::ChunkOutcome::appended);
        QCOMPARE(parser.feed(QByteArray(200, 'y')), SseEventParser::ChunkOutcome::overflow);
        QVERIFY(parser.stopped());
        QCOMPARE(parser.bufferedBytes(), 0);
        // Once stopped, every feed() returns stopped and delivers nothing, even when it ends the
        // old event and holds a complete new one.
        QCOMPARE(parser.feed("\n\nevent: message\ndata: z\n\n"), SseEventParser::ChunkOutcome::stopped);
        QCOMPARE(recorder.messages.size(), 2000);

        // A whole event larger than the limit within one chunk is still read.
        Recorder big;
        SseEventParser roomy(big.sink(), 4096);
        QCOMPARE(roomy.feed("event: message\ndata: " + QByteArray(10000, 'z') + "\n\n"),
                 SseEventParser::ChunkOutcome::appended);
        QCOMPARE(big.messages.value(0).size(), 10000);
    }

    // A long event that arrives in many small chunks is not searched from its
    // start again for every chunk.
    void longEventInSmallChunks()
    {
        Recorder recorder;
        SseEventParser parser(recorder.sink());
        // 4 MiB in 256-byte pieces makes 16384 feeds, so searching from the start of the event
        // each time would be very slow. The one-argument constructor's limit must also allow this
        // much unfinished data, since a single message comes out.
        const QByteArray body(4 * 1024 * 1024, 'a');
        parser.feed("event: message\r\ndata: ");
        for (qsizetype at = 0; at < body.size(); at += 256)
            parser.feed(QByteArrayView(body).sliced(at, 256));
        parser.feed("\r\n\r\n");
        QCOMPARE(recorder.messages.size(), 1);
        QCOMPARE(recorder.messages.first().size(), body.size());
    }
};

QTEST_GUILESS_MAIN(TestSseEventParser)
#include "tst_sseeventparser.moc"
