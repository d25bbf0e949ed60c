// mcpbench [--stream-mb N] [--calls N] [--lists N]
//
// 1. Parsing: a stream of mixed events (replies of many sizes, endpoint
//    events, pings, comments, LF and CR LF lines, text beyond ASCII) fed in
//    16 KiB chunks to the parser alone and to the transport (which also
//    classifies each message and signals it). MB/s, best of three.
// 2. Latency: a server thread writes an event stamped with the steady clock;
//    the time until the transport's messageReceived signal, over loopback.
// 3. tools/list of the SDK's server with 500 tools, and 4. tools/call round
//    trips through MCPRemoteTool, both against tests/peers/mcp-sse-server.js.
#include "mcp/authenticatedmcptransport.h"
#include "mcp/mcpclient.h"
#include "mcp/mcpfutures.h"
#include "mcp/mcpremotetool.h"
#include "mcp/sseeventparser.h"
#include "platform/console.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

// The server thread and the main thread read this same steady clock, so their stamps can be
// subtracted.
qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Stats
{
    double median = 0, p99 = 0, min = 0, max = 0;
};

// Takes the list by value, so the caller's order is kept. Each quantile picks the element at
// q*(n-1), rounded. For 50 values the median is index 25 (the upper middle) and p99 is index 49,
// the maximum. An empty list gives all zeros.
Stats stats(QList<double> values)
{
    Stats s;
    if (values.isEmpty())
        return s;
    std::sort(values.begin(), values.end());
    auto at = [&](double q) { return values.at(qMin<qsizetype>(values.size() - 1, qsizetype(q * (values.size() - 1) + 0.5))); };
    s.median = at(0.5);
    s.p99 = at(0.99);
    s.min = values.first();
    s.max = values.last();
    return s;
}

// Runs this thread's event loop in 5 ms slices until the future finishes or the deadline passes.
// The future is not canceled on timeout; the result only says whether it finished.
template <typename T>
bool waitFor(const QFuture<T> &future, int timeoutMs = 60000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!future.isFinished() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return future.isFinished();
}

// Builds at least bytes of event-stream text and counts its replies in *messages. The fixed seed
// gives the same stream on every run. The loop stops once the size is reached, so the last event
// may run past it.
QByteArray mixedStream(qsizetype bytes, int *messages)
{
    QRandomGenerator random(42);
    QByteArray stream;
    stream.reserve(bytes + 64 * 1024);
    int id = 0;
    *messages = 0;
    const QByteArray words = "Grüße aus Köln, 東京の会議, pricing page, action item, follow up ";
    while (stream.size() < bytes) {
        // Of each 100 draws, 3 become endpoint events, 5 comments, 4 pings and 88 replies, and
        // only replies count as messages. One line ending in four is CR LF. bounded excludes its
        // upper bound, so reply kinds 12–79 draw 40–399 bytes, 80–96 draw 400–7999, and 97–99 draw
        // 8000–59999.
        const int kind = random.bounded(100);
        const QByteArray lineEnd = random.bounded(4) == 0 ? "\r\n" : "\n";
        if (kind < 3) {
            stream += "event: endpoint" + lineEnd + "data: /messages?sessionId=" + QByteArray::number(id) + lineEnd + lineEnd;
        } else if (kind < 8) {
            stream += ": keep-alive" + lineEnd + lineEnd;
        } else if (kind < 12) {
            stream += "event: ping" + lineEnd + "data: {}" + lineEnd + "id: " + QByteArray::number(id) + lineEnd + lineEnd;
        } else {
            // Replies from a few dozen bytes to tens of kilobytes.
            const int size = kind < 80 ? random.bounded(40, 400) : kind < 97 ? random.bounded(400, 8000) : random.bounded(8000, 60000);
            QByteArray text;
            while (text.size() < size)
                text += words;
            text.truncate(size);
            // Never cut a character in half.
            while (!text.isEmpty() && SseEventParser::completeUtf8Prefix(text) != text.size())
                text.chop(1);
            // fromUtf8 would turn a cut sequence into replacement characters, which is why the
            // trimming above comes first.
            const QByteArray json = QJsonDocument(QJsonObject{{"jsonrpc", "2.0"}, {"id", ++id},
                                                              {"result", QJsonObject{{"content", QString::fromUtf8(text)}}}})
                                        .toJson(QJsonDocument::Compact);
            stream += "event: message" + lineEnd + "data: " + json + lineEnd + lineEnd;
            ++*messages;
        }
    }
    return stream;
}

void benchParsing(qsizetype megabytes)
{
    int messages = 0;
    const QByteArray stream = mixedStream(megabytes * 1024 * 1024, &messages);
    const double mb = stream.size() / (1024.0 * 1024.0);
    constexpr qsizetype chunk = 16 * 1024;

    // Throughput is the best of three runs. A run whose count differs from the stream's is
    // reported on stderr but still counted.
    double bestParser = 0;
    for (int run = 0; run < 3; ++run) {
        int seen = 0;
        // Messages are counted on the parser's second callback; the first is ignored.
        SseEventParser parser({[](const QString &) {}, [&seen](const QByteArray &) { ++seen; }});
        QElapsedTimer clock;
        clock.start();
        // The last slice is shorter, and events straddle slice boundaries, so the count matches
        // only if partial events carry over between feeds.
        for (qsizetype at = 0; at < stream.size(); at += chunk)
            parser.feed(QByteArrayView(stream).sliced(at, qMin(chunk, stream.size() - at)));
        const double seconds = clock.nsecsElapsed() / 1e9;
        if (seen != messages)
            std::fprintf(stderr, "parser: %d of %d messages\n", seen, messages);
        bestParser = qMax(bestParser, mb / seconds);
    }

    QNetworkAccessManager network;
    double bestTransport = 0;
    for (int run = 0; run < 3; ++run) {
        // connect() is never called here. The bytes go straight to
        // appendToSseBufferAndProcessEvents, so this figure adds classification and the
        // messageReceived signal to the parsing.
        AuthenticatedMCPTransport transport(QUrl("http://127.0.0.1:1/sse"), std::nullopt, &network);
        int seen = 0;
        QObject::connect(&transport, &MCPTransport::messageReceived, [&seen](const QByteArray &) { ++seen; });
        QElapsedTimer clock;
        clock.start();
        for (qsizetype at = 0; at < stream.size(); at += chunk)
            transport.appendToSseBufferAndProcessEvents(QByteArrayView(stream).sliced(at, qMin(chunk, stream.size() - at)));
        const double seconds = clock.nsecsElapsed() / 1e9;
        if (seen != messages)
            std::fprintf(stderr, "transport: %d of %d messages\n", seen, messages);
        bestTransport = qMax(bestTransport, mb / seconds);
    }
    std::printf("Event-stream parsing, %.1f MB of mixed events (%d replies), 16 KiB chunks, best of 3:\n", mb, messages);
    std::printf("  parser alone:                  %8.1f MB/s\n", bestParser);
    std::printf("  transport (classify + signal): %8.1f MB/s\n", bestTransport);
}

// A loopback server on its own thread that stamps each event with the steady clock.
class StampingServer : public QObject
{
    Q_OBJECT
public:
    int events = 1000;
    int intervalMs = 2;

    // Must run on the server's thread. benchLatency calls it through a blocking queued call, so
    // port is set before the caller reads it. Port 0 lets the system choose a free port.
    void start()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        port = m_server.serverPort();
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            QTcpSocket *socket = m_server.nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
                m_request += socket->readAll();
                // Request bytes build up until the blank line that ends the HTTP headers.
                // m_sending makes only the first complete request start the stream.
                if (!m_request.contains("\r\n\r\n") || m_sending)
                    return;
                m_sending = true;
                // The reply opens with an endpoint event. A timer then sends one message event
                // every intervalMs, with params.t holding the nowNs send time, until events have
                // been sent.
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-cache\r\n"
                              "Connection: close\r\n\r\nevent: endpoint\ndata: /messages\n\n");
                socket->flush();
                // As a child of the server, the timer is deleted with it.
                auto *timer = new QTimer(this);
                connect(timer, &QTimer::timeout, this, [this, socket, timer] {
                    if (m_sent == events) {
                        timer->stop();
                        return;
                    }
                    ++m_sent;
                    socket->write("event: message\ndata: {\"jsonrpc\":\"2.0\",\"method\":\"notifications/message\","
                                  "\"params\":{\"t\":"
                                  + QByteArray::number(nowNs()) + "}}\n\n");
                    socket->flush();
                });
                timer->start(intervalMs);
            });
        });
    }

    quint16 port = 0;

private:
    QTcpServer m_server{this}; // a child: it moves to the server's thread with it
    QByteArray m_request;
    bool m_sending = false;
    int m_sent = 0;
};

// Measures, in microseconds, from the server stamping an event to messageReceived on this thread.
// That span includes the write, the loopback hop, parsing and the signal.
void benchLatency()
{
    QThread thread;
    auto *server = new StampingServer;
    server->moveToThread(&thread);
    // The server is deleted on its own thread once that thread's loop ends.
    QObject::connect(&thread, &QThread::finished, server, &QObject::deleteLater);
    thread.start();
    QMetaObject::invokeMethod(server, &StampingServer::start, Qt::BlockingQueuedConnection);

    QNetworkAccessManager network;
    AuthenticatedMCPTransport transport(QUrl(QStringLiteral("http://127.0.0.1:%1/sse").arg(server->port)), std::nullopt, &network);
    QList<double> latencies;
    QObject::connect(&transport, &MCPTransport::messageReceived, [&latencies](const QByteArray &message) {
        const qint64 sent = QJsonDocument::fromJson(message).object().value("params").toObject().value("t").toInteger();
        latencies.append((nowNs() - sent) / 1000.0);
    });
    // The connect result is not checked. If it fails, the wait below ends after 30 s with fewer
    // events.
    waitFor(transport.connect());
    QDeadlineTimer deadline(30000);
    while (latencies.size() < server->events && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // The thread is stopped and joined before the QThread on the stack is destroyed.
    transport.disconnect();
    thread.quit();
    thread.wait();
    const Stats s = stats(latencies);
    std::printf("Server event to messageReceived over loopback (%lld events, 2 ms apart):\n", qlonglong(latencies.size()));
    std::printf("  median %.0f us, p99 %.0f us, max %.0f us\n", s.median, s.p99, s.max);
}

struct Peer
{
    QProcess process;
    quint16 port = 0;

    // Starts the node server with PORT=0 plus each KEY=VALUE entry. section splits at the first
    // '=', so values may contain '='. It then polls stdout for up to 30 s for a LISTENING line:
    // "LISTENING 41234\n" gives port 41234.
    bool start(const QStringList &environment)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PORT", "0");
        for (const QString &entry : environment)
            env.insert(entry.section('=', 0, 0), entry.section('=', 1));
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(QStringLiteral(LUMENQUAY_PEERS_DIR));
        process.start(QStringLiteral("node"), {QStringLiteral("mcp-sse-server.js")});
        QDeadlineTimer deadline(30000);
        QByteArray out;
        while (!deadline.hasExpired()) {
            process.waitForReadyRead(100);
            out += process.readAllStandardOutput();
            const qsizetype at = out.indexOf("LISTENING ");
            if (at >= 0 && out.indexOf('\n', at) > 0) {
                port = out.mid(at + 10, out.indexOf('\n', at) - at - 10).toUShort();
                return true;
            }
        }
        return false;
    }
    // Kills the process and waits up to 3 s, whether or not start succeeded.
    ~Peer()
    {
        process.closeWriteChannel();
        process.kill();
        process.waitForFinished(3000);
    }
};

// Returns null if the connect future has not finished within waitFor's 60 s, or ends canceled.
std::shared_ptr<MCPClient> connectClient(QNetworkAccessManager &network, quint16 port)
{
    auto *transport = new AuthenticatedMCPTransport(QUrl(QStringLiteral("http://127.0.0.1:%1/sse").arg(port)), std::nullopt,
                                                    &network);
    auto client = std::make_shared<MCPClient>(QStringLiteral("Lumenquay"), QStringLiteral("1.0.22"), transport);
    const QFuture<void> connected = client->connect();
    if (!waitFor(connected) || connected.isCanceled())
        return nullptr;
    return client;
}

void benchToolsList(int runs)
{
    Peer peer;
    // TOOL_COUNT sizes the server's tool list. The printed count comes from the last reply, or is
    // -1 if that reply carried no result.
    if (!peer.start({"TOOL_COUNT=492"})) {
        std::printf("tools/list: the peer did not start\n");
        return;
    }
    QNetworkAccessManager network;
    const std::shared_ptr<MCPClient> client = connectClient(network, peer.port);
    if (!client) {
        std::printf("tools/list: could not connect\n");
        return;
    }
    QList<double> times;
    qsizetype count = 0;
    // The first three requests are left out of the statistics, so runs requests are timed in all.
    for (int i = 0; i < runs + 3; ++i) {
        QElapsedTimer clock;
        clock.start();
        const QFuture<MCPToolsPage> page = client->listTools();
        waitFor(page);
        if (i >= 3) // warm-up
            times.append(clock.nsecsElapsed() / 1e6);
        count = page.resultCount() ? page.result().tools.size() : -1;
    }
    const Stats s = stats(times);
    std::printf("tools/list of a server with %lld tools (%d runs): median %.2f ms, p99 %.2f ms, min %.2f ms\n",
                qlonglong(count), runs, s.median, s.p99, s.min);
}

void benchToolCalls(int calls)
{
    Peer peer;
    if (!peer.start({})) {
        std::printf("tools/call: the peer did not start\n");
        return;
    }
    // Console output is discarded during the calls; afterwards the sink is reset to empty.
    Console::setSink([](const QString &) {});
    QNetworkAccessManager network;
    const std::shared_ptr<MCPClient> client = connectClient(network, peer.port);
    if (!client) {
        std::printf("tools/call: could not connect\n");
        return;
    }
    MCPRemoteTool add(QStringLiteral("Bench"), QStringLiteral("add"), std::nullopt, client);
    QList<double> times;
    int failures = 0;
    // Twenty untimed calls come first. failures counts every call, warm-ups included, that has no
    // result or reports success false.
    for (int i = 0; i < calls + 20; ++i) {
        QElapsedTimer clock;
        clock.start();
        // Each call asks add for a = i and b = 1.
        const QFuture<LocalToolResult> run = add.execute({{"a", i}, {"b", 1}}, std::nullopt);
        waitFor(run);
        if (i >= 20)
            times.append(clock.nsecsElapsed() / 1e6);
        if (!run.resultCount() || !run.result().success)
            ++failures;
    }
    Console::setSink({});
    const Stats s = stats(times);
    std::printf("tools/call round trip through MCPRemoteTool on loopback (%d calls, %d failed): median %.2f ms, p99 %.2f ms\n",
                calls, failures, s.median, s.p99);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser options;
    options.addHelpOption();
    options.addOption({"stream-mb", "Size of the parsed stream in MB.", "N", "50"});
    options.addOption({"calls", "Tool calls to time.", "N", "1000"});
    options.addOption({"lists", "tools/list requests to time.", "N", "50"});
    options.process(app);
    // The mixed stream joins data lines across event types on purpose, which
    // the transport reports as messages that are not JSON: only the figures
    // are printed.
    QLoggingCategory::setFilterRules(QStringLiteral(
        "com.lumenquay.mcp.info=false\ncom.lumenquay.mcp.warning=false\ncom.lumenquay.mcp.critical=false"));

    // The benches run in order on this thread, and each tool bench starts and stops its own node
    // peer.
    benchParsing(options.value("stream-mb").toLongLong());
    benchLatency();
    benchToolsList(options.value("lists").toInt());
    benchToolCalls(options.value("calls").toInt());
    return 0;
}

#include "mcpbench.moc"
